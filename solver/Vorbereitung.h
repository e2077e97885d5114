// What a solve does to the state before either search runs: clears the move record and the
// search cursors, counts the pegs into ZugAnzahl, keeps the position in Startstellung and sets
// the try counter and the cursor start.
#pragma once

#include "board/Brett.h"

namespace einsiedler {

// Returns false for a board without pegs; then only the record and cursors are cleared and
// ZugAnzahl is 0, and no search may run.
bool SucheVorbereiten(Spielstand& s);

}  // namespace einsiedler
