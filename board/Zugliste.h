// The text form of moves in the move display: a header line and one line per move, each the
// concatenation of four right-aligned fields. The solver's report and play by hand share them.
#pragma once

#include <string>

namespace einsiedler {

// "Zug   Von    Wie    Nach": fields of width 3, 6, 7 and 8 (24 characters).
std::string KopfZeile();

// Move number, start cell, direction name and landing cell in fields of width 3, 6, 8 and 6
// (23 characters for numbers that fit). Fields grow, never cut, for wider numbers.
std::string ZugZeile(int nummer, int von, int richtung, int nach);

}  // namespace einsiedler
