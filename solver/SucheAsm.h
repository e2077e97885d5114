// The register-level search: the same tree in the same order as Suche, with the same result,
// count, final board, move record and cursors, but nothing in its loop beyond the search
// itself: no message processing, no abort test, no remainder.
#pragma once

#include "board/Brett.h"

namespace einsiedler {

// Preconditions as for Suche, plus SuchAnfang = ErstesFeld - 1.
void SucheAsm(Spielstand& s, bool& geloest);

}  // namespace einsiedler
