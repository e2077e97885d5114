// The fast variant's search with the table of explored positions, for the part that chooses the
// engine of a position.
#pragma once

#include "board/Brett.h"
#include "solver/SucheSchnell.h"

namespace einsiedler {

SchnellErgebnis TabellenSuche(Spielstand& s, bool& geloest, const SchnellOptionen& optionen);

}  // namespace einsiedler
