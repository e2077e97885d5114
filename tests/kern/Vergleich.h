// Positions built for the tests that run several searches on one table and compare them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"

namespace einsiedler::vergleich {

// The fast search's answer: the reference the verdict and the tables must agree with.
inline bool Geloest(Spielstand s) {
    if (!SucheVorbereiten(s)) return false;
    bool geloest = false;
    SchnellOptionen optionen;
    optionen.speicherBytes = std::size_t{64} << 20;
    optionen.faeden = 1;
    SucheSchnell(s, geloest, optionen);
    return geloest;
}

struct Fall {
    std::string name;
    Spielstand s;
};

// Plays the recorded moves from Startstellung; every one must be legal.
inline Brettfeld Nachspielen(const Spielstand& s) {
    Brettfeld b = s.Startstellung;
    for (int i = 1; i <= s.ZugAnzahl; ++i) {
        EXPECT_EQ(s.Ueber[i], s.Von[i] + Richtung[s.Wie[i]]) << i;
        EXPECT_EQ(s.Nach[i], s.Ueber[i] + Richtung[s.Wie[i]]) << i;
        EXPECT_EQ(b[s.Von[i]], Stein) << i;
        EXPECT_EQ(b[s.Ueber[i]], Stein) << i;
        EXPECT_EQ(b[s.Nach[i]], Leer) << i;
        Springen(b, s.Von[i], s.Ueber[i], s.Nach[i]);
    }
    return b;
}

// The holes of the position's shape, in cell order.
inline std::vector<int> Loecher(const Spielstand& s) {
    std::vector<int> loecher;
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (s.Schablone[feld] == Stein) loecher.push_back(feld);
    return loecher;
}

// Puts `steine` pegs on holes of `s`, which holds none, drawn from `seed`.
inline void SteineVerteilen(Spielstand& s, int steine, unsigned seed) {
    std::vector<int> loecher = Loecher(s);
    std::mt19937 zufall(seed);
    std::shuffle(loecher.begin(), loecher.end(), zufall);
    for (int i = 0; i < steine; ++i)
        s.Brett[loecher[i]] = Stein;
}

// Plays up to `rueck` moves backwards on `s`, each drawn by `zufall` among those that land on
// one of `loecher` (in their order, then by direction); stops early when none is left. Every
// position on the way can be played forwards to the one it began with.
inline void RueckwaertsSpielen(Spielstand& s, const std::vector<int>& loecher, int rueck,
                               std::mt19937& zufall) {
    for (int i = 0; i < rueck; ++i) {
        std::vector<std::pair<int, int>> rueckzuege;  // landing cell and direction
        for (int nach : loecher)
            for (int d = 1; d <= 4; ++d)
                if (s.Brett[nach] == Stein && s.Brett[nach - Richtung[d]] == Leer &&
                    s.Brett[nach - 2 * Richtung[d]] == Leer)
                    rueckzuege.push_back({nach, d});
        if (rueckzuege.empty()) break;
        const auto [nach, d] = rueckzuege[zufall() % rueckzuege.size()];
        Zurueckspringen(s.Brett, nach - 2 * Richtung[d], nach - Richtung[d], nach);
    }
}

// `rueck` moves played backwards by `zufall` from one peg on the hole `ende` of `s`, which holds
// no peg; `ende` is the target when `mitZiel` is set.
inline Spielstand VonStein(Spielstand s, int ende, int rueck, std::mt19937& zufall, bool mitZiel) {
    s.Brett[ende] = Stein;
    if (mitZiel) s.Ziel = static_cast<std::uint8_t>(ende);
    RueckwaertsSpielen(s, Loecher(s), rueck, zufall);
    return s;
}

// A solvable position on the board of `s`, which holds no peg: `rueck` moves played backwards
// from one peg on a hole drawn from `seed`, which is the target when `mitZiel` is set.
inline Spielstand VonEinemStein(Spielstand s, int rueck, unsigned seed, bool mitZiel) {
    const std::vector<int> loecher = Loecher(s);
    std::mt19937 zufall(seed);
    const int ende = loecher[zufall() % loecher.size()];
    return VonStein(std::move(s), ende, rueck, zufall, mitZiel);
}

// The English template (grid columns and rows 1 to 7) with `steine` pegs drawn from `seed`,
// the centre the target or none.
inline Spielstand EnglischZufall(int steine, unsigned seed, bool mitZiel) {
    Spielstand s = stellungen::Vorlage("Englisch", false);
    SteineVerteilen(s, steine, seed);
    s.Ziel = mitZiel ? Mittelfeld : 0;
    return s;
}

// A solvable position on the English template: `rueck` moves played backwards from one peg on
// a hole drawn from `seed`, which is the target when `mitZiel` is set.
inline Spielstand EnglischRueckwaerts(int rueck, unsigned seed, bool mitZiel) {
    return VonEinemStein(EnglischZufall(0, seed, false), rueck, seed, mitZiel);
}

// A piece of a position file's text, its top left at grid column 0, row 0, on its own holes,
// with the target at grid column zielX, row zielY (a cell that need not be a hole); not yet
// prepared for a search.
inline Spielstand Stellung(std::initializer_list<std::string_view> zeilen, int zielX = -1,
                           int zielY = -1) {
    Spielstand s = stellungen::Stellung(stellungen::Ausschnitt(zeilen));
    if (zielX >= 0) s.Ziel = GitterZelle(zielX, zielY);
    return s;
}

// The small shapes every comparison runs: solved and unsolved, with and without target,
// symmetric and odd ones; not yet prepared for a search.
inline std::vector<Fall> KleineFormen() {
    std::vector<Fall> f;
    f.push_back({"ZweiSteine", Stellung({"##.OO."})});
    f.push_back({"ZweiSteineZielLinks", Stellung({"##.OO."}, 2, 0)});
    f.push_back({"EinStein", Stellung({".O."})});
    f.push_back({"ZielKeinLoch", Stellung({".OO."}, 5, 5)});
    f.push_back({"Block3x3", Stellung({"OOO", "O.O", "OOO"})});
    f.push_back({"Block3x3Ziel", Stellung({"OOO", "O.O", "OOO"}, 1, 1)});
    f.push_back({"Block4x4", Stellung({"OOOO", "O.OO", "OOOO", "OOOO"})});
    f.push_back({"Block4x4Ziel", Stellung({"OOOO", "O.OO", "OOOO", "OOOO"}, 1, 1)});
    f.push_back({"Block4x4EckeZiel", Stellung({".OOO", "OOOO", "OOOO", "OOOO"}, 3, 3)});
    f.push_back({"Kreuz", Stellung({"#O#", "O.O", "OOO", "#O#"})});
    // no symmetry at all, the target off the diagonal
    f.push_back({"Winkel", Stellung({"OO###", "OO###", "OO.OO", "OOOOO"}, 0, 0)});
    f.push_back({"Reihe", Stellung({"OO.OO.O.O"})});
    f.push_back(
        {"Rand9x9", Stellung({"OO.######", "#########", "#########", "#########", "########O",
                              "########O", "########.", "#########", "O.OO#####"})});
    // diagonal corners of a 5 x 5 square: symmetric in both diagonals only
    f.push_back({"Raute", Stellung({"##O##", "#OOO#", "OO.OO", "#OOO#", "##O##"}, 2, 2)});
    f.push_back({"RauteOhneZiel", Stellung({"##O##", "#OOO#", "OO.OO", "#OOO#", "##O##"})});
    return f;
}

}  // namespace einsiedler::vergleich
