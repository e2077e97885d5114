// The table of positions every counting search runs: the plain search, the register-level
// search, the table search and the count by layers must give the same answer, count and record
// on each. Each case says how long it is, and so which searches can take it.
#pragma once

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/Vorbereitung.h"
#include "solver/Zellklassen.h"
#include "tests/kern/Vergleich.h"

namespace einsiedler::vergleich {

enum class Laenge {
    Kurz,    // the plain searches finish it at once
    Mittel,  // millions of tries: too many for the portable search, not for the others
    Lang,    // the table search finishes it, the plain searches would not
    Riesig,  // only the count by layers finishes it, alone or inside the fast search; its answer
             // and count are known
};

struct Zaehlfall {
    std::string name;
    Spielstand s;  // prepared for a search
    Laenge laenge = Laenge::Kurz;
    std::optional<bool> geloest = std::nullopt;  // where the case is known to be solvable or not
    const char* versuche = nullptr;              // the exact count of tries, where it is known
    // What the cell classes say, where the case is about them.
    std::optional<bool> klassenErlauben = std::nullopt;
    // A board of many pegs where the fast search counts by layers, alone or racing its table.
    bool schichtenLohnen = false;
};

// `s` with the target `ziel` (0 for none).
inline Spielstand MitZiel(Spielstand s, std::uint8_t ziel) {
    s.Ziel = ziel;
    return s;
}

// A solvable position on the English template: `rueck` moves played backwards from the peg
// EnglischZufall(1, seed, false) puts down, which is the target when `mitZiel` is set, the
// moves drawn by a generator of their own from `seed`.
inline Spielstand EnglischVomZufallsstein(int rueck, unsigned seed, bool mitZiel) {
    Spielstand s = EnglischZufall(1, seed, false);
    int ende = 0;
    for (int feld : Loecher(s))
        if (s.Brett[feld] == Stein) ende = feld;
    s.Brett[ende] = Leer;
    std::mt19937 zufall(seed);
    return VonStein(s, ende, rueck, zufall, mitZiel);
}

// The French template with `rueck` moves played backwards from a single peg at grid column x,
// row y, which is the target when `mitZiel` is set: solvable.
// `s` with the first target on its template's holes that the cell classes rule out, so that a
// search counts its whole tree (no target at all where every hole is allowed).
inline Spielstand MitZielOhneLoesung(Spielstand s) {
    for (int feld = 0; feld < BrettZellen && ZellklassenErlaubenLoesung(s); ++feld)
        if (s.Schablone[feld] == Stein) s.Ziel = static_cast<std::uint8_t>(feld);
    return s;
}

inline Spielstand FranzoesischVonStein(int rueck, unsigned seed, int x, int y, bool mitZiel) {
    std::mt19937 zufall(seed);
    return VonStein(stellungen::Vorlage("Franzoesisch", false), GitterZelle(x, y), rueck, zufall,
                    mitZiel);
}

inline std::vector<Zaehlfall> Zaehlfaelle() {
    using namespace stellungen;
    std::vector<Zaehlfall> f;
    auto kurz = [&](std::string name, Spielstand s) {
        f.push_back({.name = std::move(name), .s = std::move(s)});
    };

    // Small shapes: solved and unsolved, with and without target, symmetric and odd ones.
    for (Fall& fall : KleineFormen())
        kurz(fall.name, fall.s);
    kurz("WinkelOhneZiel", Stellung({"OO###", "OO###", "OO.OO", "OOOOO"}));
    kurz("Haken", Stellung({"OOO.#", "O#OOO", "OOO.O", "##OOO"}, 4, 3));
    // the target off both diagonals of a shape symmetric in both
    kurz("RauteZielAussen", Stellung({"##O##", "#OOO#", "OO.OO", "#OOO#", "##O##"}, 0, 2));
    // Pegs outside the scan range are jumped over and landed on, but never moved.
    {
        Spielstand s = Stellung({"OO.O", "O.OO", "OOOO", ".OOO"});
        s.ErstesFeld = GitterZelle(0, 1);
        s.LetztesFeld = GitterZelle(2, 2);
        kurz("EngeGrenzen", s);
    }

    // Known answers on small shapes and on the English board of 33 holes. Cells 56 to 59 are
    // holes, pegs on 57 and 58; "Unten" reaches down to the last row of the grid, cell 140.
    const Spielstand zwei = stellungen::Stellung(Ausschnitt({".OO."}, 2, 2));
    const Spielstand fuenf =
        stellungen::Stellung(Ausschnitt({".....", ".....", "...OO", "..O.O", "...O."}, 2, 2));
    const Spielstand unten =
        stellungen::Stellung(Ausschnitt({"......O..", "...OO.O.O", "..OO.O.OO"}, 0, 6));
    const Spielstand mitteLeer = VollBisAuf("Englisch", Mittelfeld, false);
    auto bekannt = [&](std::string name, const Spielstand& s, std::uint8_t ziel, bool geloest,
                       const char* versuche = nullptr,
                       std::optional<bool> klassenErlauben = std::nullopt) {
        f.push_back({.name = std::move(name),
                     .s = MitZiel(s, ziel),
                     .geloest = geloest,
                     .versuche = versuche,
                     .klassenErlauben = klassenErlauben});
    };
    bekannt("ZweiSteine56", zwei, 0, true);
    bekannt("ZweiSteine56Ziel", zwei, 56, true);
    bekannt("ZweiSteine56ZielVerfehlt", zwei, 57, false);
    bekannt("FuenfAufQuadrat", fuenf, 0, true);
    bekannt("FuenfAufQuadratZiel", fuenf, Mittelfeld, false);
    // The English start with the centre empty: with the centre as target a solution behind
    // failed siblings.
    bekannt("EnglischMitteLeer", mitteLeer, 0, true, "20278", true);
    bekannt("EnglischMitteLeerZiel", mitteLeer, Mittelfeld, true, "20279", true);
    bekannt("EnglischObenLeer", VollBisAuf("Englisch", 45, false), 0, true);
    bekannt("EnglischLinksVonMitteLeerZiel", VollBisAuf("Englisch", 83, false), 83, true);
    bekannt("EnglischKreuzZiel", AufVorlage("Englisch", EnglischKreuz9), Mittelfeld, true);
    bekannt("EnglischPlus", AufVorlage("Englisch", EnglischPlus), 0, false);
    bekannt("EnglischBlock", AufVorlage("Englisch", EnglischBlock), 0, false);
    bekannt("EnglischBlockZiel", AufVorlage("Englisch", EnglischBlock), Mittelfeld, false);
    bekannt("EnglischObereHaelfte", AufVorlage("Englisch", EnglischObereHaelfte), 0, false);
    // A peg on the last hole (124) when levels step back.
    bekannt("EnglischXMitUntererSpitze", AufVorlage("Englisch", EnglischXMitUntererSpitze), 0,
            false);
    bekannt("UntenOhneZiel", unten, 0, true);
    bekannt("UntenZiel140", unten, 140, false);

    // Random pegs on the English board, and solvable positions played backwards from one peg.
    for (unsigned seed = 1; seed <= 8; ++seed)
        kurz("Englisch12_" + std::to_string(seed), EnglischZufall(12, seed, seed % 2));
    for (unsigned seed = 1; seed <= 10; ++seed)
        kurz("Englisch13_" + std::to_string(seed), EnglischZufall(13, seed, seed % 2));
    for (unsigned seed : {1, 2, 3, 4, 5, 6, 8, 9, 12}) {
        const int rueck = 10 + static_cast<int>(seed);
        const std::string n = std::to_string(rueck);
        kurz("Rueckwaerts" + n, EnglischRueckwaerts(rueck, seed, false));
        if (seed == 9 || seed == 12) continue;  // with the target too long for the plain search
        kurz("RueckwaertsZiel" + n, EnglischRueckwaerts(rueck, seed, true));
    }
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const int rueck = 10 + static_cast<int>(seed);
        const std::string n = std::to_string(rueck);
        kurz("VomZufallsstein" + n, EnglischVomZufallsstein(rueck, seed, false));
        kurz("VomZufallssteinZiel" + n, EnglischVomZufallsstein(rueck, seed, true));
    }

    // The English board with one vacancy, the hole as target or not: long enough for helpers.
    for (auto [x, y, mitZiel] :
         {std::tuple{4, 3, false}, {2, 3, true}, {2, 5, true}, {7, 3, true}}) {
        f.push_back({.name = "EnglischLeer" + std::to_string(x) + std::to_string(y) +
                             (mitZiel ? "Ziel" : ""),
                     .s = VollBisAuf("Englisch", GitterZelle(x, y), mitZiel),
                     .laenge = Laenge::Lang});
    }
    // The French board of 37 holes, where the fast search counts by layers, alone or racing its
    // table; the last with a target the classes rule out.
    const Spielstand ohne = MitZielOhneLoesung(FranzoesischVonStein(20, 7, 4, 4, false));
    for (auto& [name, s, klassenErlauben] :
         {std::tuple{"FranzoesischMitZiel", FranzoesischVonStein(20, 3, 4, 4, true), true},
          {"FranzoesischOhneZiel", FranzoesischVonStein(21, 5, 4, 3, false), true},
          {"FranzoesischKlassenSagenNein", ohne, false}}) {
        f.push_back({.name = name,
                     .s = s,
                     .laenge = Laenge::Lang,
                     .geloest = klassenErlauben,
                     .klassenErlauben = klassenErlauben,
                     .schichtenLohnen = true});
    }
    // The English centre start with a corner as target: no solution, decided by the classes, and
    // the whole tree counted.
    f.push_back({.name = "EnglischMitteLeerZielEcke",
                 .s = MitZiel(mitteLeer, GitterZelle(3, 1)),
                 .laenge = Laenge::Riesig,
                 .geloest = false,
                 .versuche = "1192305835925385277580",
                 .klassenErlauben = false,
                 .schichtenLohnen = true});

    for (Zaehlfall& fall : f)
        for (const char* name :
             {"Block4x4", "Block4x4Ziel", "Englisch13_5", "VomZufallssteinZiel16"})
            if (fall.name == name) fall.laenge = Laenge::Mittel;
    for (Zaehlfall& fall : f)
        if (!SucheVorbereiten(fall.s)) throw std::logic_error(fall.name + " hat keinen Stein");
    return f;
}

}  // namespace einsiedler::vergleich
