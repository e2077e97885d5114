// Shared by the tests that run two searches on one table of positions and compare them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/Brett.h"

namespace einsiedler::vergleich {

struct Fall {
    std::string name;
    Spielstand s;
};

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

// A solvable position on the board of `s`, which holds no peg: `rueck` moves played backwards
// from one peg on a hole drawn from `seed`, which is the target when `mitZiel` is set.
inline Spielstand VonEinemStein(Spielstand s, int rueck, unsigned seed, bool mitZiel) {
    const std::vector<int> loecher = Loecher(s);
    std::mt19937 zufall(seed);
    const int ende = loecher[zufall() % loecher.size()];
    s.Brett[ende] = Stein;
    if (mitZiel) s.Ziel = static_cast<std::uint8_t>(ende);
    RueckwaertsSpielen(s, loecher, rueck, zufall);
    return s;
}

}  // namespace einsiedler::vergleich
