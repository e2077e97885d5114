// The reversed problem of a start with one vacancy. Played backwards on the board with pegs and
// holes swapped, a jump from a over b to c is the jump from c over b to a; so the full board
// without cell v reaches one peg on cell t exactly when the full board without t reaches one peg
// on v. The search of the reversed problem walks the same games from their other end, where
// the pagoda weights and the table cut another part of the tree: either answer decides both.
#pragma once

#include <vector>

#include "board/Brett.h"

namespace einsiedler::urteil {

// The reversed problems of `s` when every hole but one holds a peg and every hole may move
// (between ErstesFeld and LetztesFeld): for each cell t on which the cell classes let the last
// peg stand (only Ziel, with a target), the full board without t with the vacancy of `s` as the
// target. `s` reaches its goal exactly when one of them is solvable. Of cells that a symmetry
// keeping the vacancy maps onto each other only the first is listed, and a reversed problem that
// a symmetry maps onto `s` itself is left out. Empty for every other position.
std::vector<Spielstand> Gegenproben(const Spielstand& s);

}  // namespace einsiedler::urteil
