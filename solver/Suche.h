// The portable depth-first search. It tries, at every level, the cells from ErstesFeld to
// LetztesFeld in rising order and at each peg the directions left, down, right, up; the first
// solution in that order is returned. It counts every applied move in Versuche, lets pending
// window messages through whenever that count is a multiple of 1000, and returns at once when
// `abbruch` has been set (by a handler run inside that message processing).
#pragma once

#include <functional>

#include "board/Brett.h"

namespace einsiedler {

using NachrichtenVerarbeitung = std::function<void()>;

// Preconditions: ZugAnzahl = pegs - 1 with at least one peg, Versuche = 0, the move record and
// cursors cleared. On a solution `geloest` is set, the record holds it and Brett the final
// position; without one every move is taken back; after an abort nothing more is changed.
void Suche(Spielstand& s, bool& geloest, const bool& abbruch,
           const NachrichtenVerarbeitung& nachrichtenVerarbeiten);

}  // namespace einsiedler
