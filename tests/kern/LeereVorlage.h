// Templates for the tests of the template and position editors.
#pragma once

#include <algorithm>
#include <initializer_list>

#include "board/Brett.h"
#include "setup/Schablonenbau.h"

namespace einsiedler::vorlage {

inline bool AllesRand(const Brettfeld& b) {
    return std::all_of(b.begin(), b.end(), [](auto v) { return v == Rand; });
}

// A ready template: the cells given are holes, laid out empty.
inline Spielstand Vorlage(std::initializer_list<int> loecher) {
    Spielstand s;
    for (int feld : loecher)
        s.Schablone[feld] = Stein;
    SchabloneAufBrett(s, false);
    GrenzenBestimmen(s);
    return s;
}

}  // namespace einsiedler::vorlage
