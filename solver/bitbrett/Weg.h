// A solution found on bitboards, written back into the game state.
#pragma once

#include <cstdint>

#include "board/Brett.h"

namespace einsiedler::bitbrett {

struct Zug {
    std::uint8_t von, ueber, nach, richtung;
};

// Plays the moves of levels 1 to ZugAnzahl on Brett and writes them into the move record and
// the cursors as the register-level search leaves them. `zug(stufe)` gives the move of a level.
template <typename ZugAuf>
void WegEintragen(Spielstand& s, ZugAuf&& zug) {
    for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
        const Zug z = zug(stufe);
        s.Von[stufe] = s.SuchFeld[stufe] = z.von;
        s.Ueber[stufe] = z.ueber;
        s.Nach[stufe] = z.nach;
        s.Wie[stufe] = s.SuchRichtung[stufe] = z.richtung;
        Springen(s.Brett, z.von, z.ueber, z.nach);
    }
}

}  // namespace einsiedler::bitbrett
