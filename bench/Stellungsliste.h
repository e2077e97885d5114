// The positions of the benchmarks and the tests, written as the text of a position file (*.sol):
// "#" no hole, "." empty hole, "O" peg, "\xD6" peg on the target, "\xF6" empty target. They are
// read through the game's own load steps, so each is exactly what a file with that text gives.
// Positions on a sample board are checked against its template file in Schablonen/.
//
// Needs EINSIEDLER_QUELLEN, the source folder that holds Schablonen/.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/Brett.h"
#include "files/Dateibefehle.h"

namespace einsiedler::stellungen {

// A whole position text from a piece of one: rows of file characters, the first character of
// the first row in grid column x and row y; every other cell "#".
inline std::string Ausschnitt(std::initializer_list<std::string_view> zeilen, int x = 0,
                              int y = 0) {
    std::string text(BrettZellen, '#');
    for (std::string_view zeile : zeilen) {
        if (y >= GitterSeite || x + static_cast<int>(zeile.size()) > GitterSeite)
            throw std::out_of_range("Ausschnitt reicht über das Gitter");
        for (std::size_t i = 0; i < zeile.size(); ++i)
            text[GitterZelle(x + static_cast<int>(i), y)] = zeile[i];
        ++y;
    }
    return text;
}

// The position of the text on the template of the text `schablone`, laid out as the load
// commands do. A refusal is thrown with its German text.
inline Spielstand Stellung(std::string_view text, std::string_view schablone) {
    Spielstand s;
    bool aktiv = false;
    if (const auto ablehnung = SchabloneUebernehmen(s, aktiv, schablone, false))
        throw std::invalid_argument(ablehnung->Text);
    if (const auto ablehnung = StellungUebernehmen(s, aktiv, text))
        throw std::invalid_argument(ablehnung->Text);
    return s;
}

// The position of the text on its own holes, as the command-line solver reads a position file
// without a template.
inline Spielstand Stellung(std::string_view text) {
    return Stellung(text, SchabloneDerStellung(text));
}

inline std::string VorlagenDatei(std::string_view name) {
    return std::string(EINSIEDLER_QUELLEN "/Schablonen/") + std::string(name) + ".fld";
}

// The lines of the sample template file Schablonen/<name>.fld without their line ends, read
// without the game's reader, for the tests of that reader.
inline std::vector<std::string> VorlagenZeilen(std::string_view name) {
    std::ifstream ein(VorlagenDatei(name), std::ios::binary);
    std::vector<std::string> zeilen;
    for (std::string zeile; std::getline(ein, zeile);) {
        if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
        zeilen.push_back(zeile);
    }
    if (zeilen.size() != BrettBreite) throw std::invalid_argument(VorlagenDatei(name));
    return zeilen;
}

// The sample template Schablonen/<name>.fld, laid out full or empty.
inline Spielstand Vorlage(std::string_view name, bool fuellen) {
    Spielstand s;
    const std::string datei = VorlagenDatei(name);
    bool aktiv = false;
    if (const auto ablehnung = SchabloneLaden(s, aktiv, datei, fuellen))
        throw std::invalid_argument(datei + ": " + ablehnung->Text);
    return s;
}

// The position of the text on the sample template Schablonen/<name>.fld.
inline Spielstand AufVorlage(std::string_view name, std::string_view text) {
    Spielstand s = Vorlage(name, false);
    bool aktiv = false;
    if (const auto ablehnung = StellungUebernehmen(s, aktiv, text))
        throw std::invalid_argument(std::string(name) + ": " + ablehnung->Text);
    return s;
}

// The full sample board with only the hole `loch` empty, which is the target when `mitZiel`.
inline Spielstand VollBisAuf(std::string_view name, int loch, bool mitZiel) {
    Spielstand s = Vorlage(name, true);
    if (s.Schablone.at(static_cast<std::size_t>(loch)) != Stein)
        throw std::invalid_argument("kein Loch der Schablone");
    s.Brett[loch] = Leer;
    s.Ziel = mitZiel ? static_cast<std::uint8_t>(loch) : 0;
    return s;
}

// ---- Positions on the English board of 33 holes -------------------------------------------

inline constexpr std::string_view EnglischKreuz13 =  // no solution
    "#############"
    "#############"
    "#############"
    "#####...#####"
    "#####.O.#####"
    "###..OOO..###"
    "###.OOOOO.###"
    "###..OOO..###"
    "#####.O.#####"
    "#####...#####"
    "#############"
    "#############"
    "#############";

inline constexpr std::string_view EnglischKreuz9 =
    "#############"
    "#############"
    "#############"
    "#####...#####"
    "#####.O.#####"
    "###...O...###"
    "###.OOOOO.###"
    "###...O...###"
    "#####.O.#####"
    "#####...#####"
    "#############"
    "#############"
    "#############";

inline constexpr std::string_view EnglischPlus =
    "#############"
    "#############"
    "#############"
    "#####...#####"
    "#####...#####"
    "###...O...###"
    "###..OOO..###"
    "###...O...###"
    "#####...#####"
    "#####...#####"
    "#############"
    "#############"
    "#############";

inline constexpr std::string_view EnglischBlock =  // 3 x 3 pegs in the middle
    "#############"
    "#############"
    "#############"
    "#####...#####"
    "#####...#####"
    "###..OOO..###"
    "###..OOO..###"
    "###..OOO..###"
    "#####...#####"
    "#####...#####"
    "#############"
    "#############"
    "#############";

inline constexpr std::string_view EnglischObereHaelfte =
    "#############"
    "#############"
    "#############"
    "#####OOO#####"
    "#####OOO#####"
    "###..OOO..###"
    "###..OOO..###"
    "###.......###"
    "#####...#####"
    "#####...#####"
    "#############"
    "#############"
    "#############";

inline constexpr std::string_view EnglischObereVierReihen =
    "#############"
    "#############"
    "#############"
    "#####OOO#####"
    "#####OOO#####"
    "###OOOOOOO###"
    "###OOOOOOO###"
    "###.......###"
    "#####...#####"
    "#####...#####"
    "#############"
    "#############"
    "#############";

// An X of pegs and one on the last hole, 124.
inline constexpr std::string_view EnglischXMitUntererSpitze =
    "#############"
    "#############"
    "#############"
    "#####...#####"
    "#####...#####"
    "###..O.O..###"
    "###..OOO..###"
    "###..O.O..###"
    "#####...#####"
    "#####..O#####"
    "#############"
    "#############"
    "#############";

// ---- The benchmark's list ----------------------------------------------------------------

struct Messstellung {
    const char* name;
    Spielstand s;
};

// The English start with another hole empty, and two part-filled boards: the list that every
// search runs in the benchmark. The sum of their tries is 64954853.
inline std::vector<Messstellung> Messliste() {
    return {
        {"Loch 46 leer", VollBisAuf("Englisch", 46, false)},
        {"Loch 58 leer, Ziel 58", VollBisAuf("Englisch", 58, true)},
        {"Loch 68 leer, Ziel 68", VollBisAuf("Englisch", 68, true)},
        {"Loch 82 leer, Ziel 82", VollBisAuf("Englisch", 82, true)},
        {"Kreuz aus 13 (ohne Loesung)", AufVorlage("Englisch", EnglischKreuz13)},
        {"Obere vier Reihen", AufVorlage("Englisch", EnglischObereVierReihen)},
    };
}

}  // namespace einsiedler::stellungen
