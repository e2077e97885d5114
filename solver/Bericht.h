// The report a solve writes into the move display, line by line:
//   0  "Rechenzeit=" seconds " Sek."
//   1  "Versuche: " count
//   2  empty line, then the header and one move line per move     (solution found)
//      or "Es gibt keine Lösung!!" / "Die Suche wurde abgebrochen!!"  (none, aborted)
// The demo replay relies on the first move standing on line 4.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/Brett.h"
#include "solver/Zaehler.h"

namespace einsiedler {

// Texts are UTF-8. `dezimalzeichen` is the decimal separator of the user's locale.
std::vector<std::string> BerichtZeilen(const Spielstand& s, double sekunden, Zaehler128 versuche,
                                       bool abgebrochen, std::string_view dezimalzeichen = ".");

}  // namespace einsiedler
