// The cell classes: a necessary condition for a solution that costs nothing to test. Split the
// cells into three classes by (row + column) mod 3 and into three more by (row - column) mod 3. A
// jump covers three consecutive cells of a row or column, one of each class in both splits, and
// changes the peg count of each of the three cells by one: it flips the parity of all six class
// counts. So after k jumps the six parities are the start's, each flipped k times; a start whose
// parities after ZugAnzahl jumps differ from those of a single peg on every goal cell cannot end
// there, however the search goes.
#pragma once

#include <cstdint>

#include "board/Brett.h"

namespace einsiedler {

// The six parities as bits 0 to 2 (row + column) and 3 to 5 (row - column), by class.
std::uint8_t ZellklassenParitaeten(const Brettfeld& brett);

// The parities of a single peg on `feld`: one bit of each kind, those of its two classes.
std::uint8_t ZellklassenEinesSteins(int feld);

// The parities of the pegs on `brett` after `zuege` jumps, whichever they are.
std::uint8_t ZellklassenNach(const Brettfeld& brett, int zuege);

// False when no sequence of ZugAnzahl jumps can leave a single peg on the target (with a target)
// or on any hole (without one). True says nothing more than that the cell classes allow it. A
// target that is no hole of the board is never reached.
bool ZellklassenErlaubenLoesung(const Spielstand& s);

}  // namespace einsiedler
