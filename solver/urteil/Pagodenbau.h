// Pagoda weights made for a position: the weight that rules out a position most surely is the
// solution of a small linear program over the jumps of the board. Conway's weights serve every
// position alike; these are found where a search meets positions that Conway's weights let
// through, and then serve the positions like them.
#pragma once

#include <optional>
#include <vector>

#include "solver/urteil/Pagoden.h"

namespace einsiedler::urteil {

// Among all pagoda weights that are not negative and give the goal hole `zielLoch` the weight
// 1, the one under which the pegs `steine` ([hole]) weigh least: the linear program "minimise
// the weight of the pegs subject to w[nach] <= w[von] + w[ueber] for every jump". Its value is
// below 1 exactly when some pagoda weight rules the position out (for the goal hole). Gives the
// weights when they do (value below 1 by a margin), nothing otherwise. Solved in floating
// point: the caller rounds and checks the weights exactly before it trusts them.
std::optional<std::vector<double>> PagodeGegen(int loecher, const std::vector<Lochsprung>& spruenge,
                                               const std::vector<bool>& steine, int zielLoch);

// The weights of PagodeGegen when they still rule the position out once rounded to fixed point
// (PagodeRunden, either sign) and checked exactly: the pegs weigh less than one peg on the goal
// hole and no jump raises the weight. Only then is the position lost for that hole.
std::optional<std::vector<double>> PagodeSchliesstAus(int loecher,
                                                      const std::vector<Lochsprung>& spruenge,
                                                      const std::vector<bool>& steine,
                                                      int zielLoch);

}  // namespace einsiedler::urteil
