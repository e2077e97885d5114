// Template files *.fld: "." for a hole of the shape, "#" (or any other byte) for no hole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/Brett.h"

namespace einsiedler {

// Sets all 169 cells of the shape from a text of exactly 169 characters: "." gives Stein,
// every other byte Rand. A "." in the border ring gives Rand as well.
void SchabloneAusText(Brettfeld& schablone, std::string_view text);

// The 13 lines of 13 characters of the shape, without line ends.
std::vector<std::string> SchabloneAlsText(const Brettfeld& schablone);

// The template's name from a file name: the name without its folder, cut before its first ".";
// a name without "." gives the empty name. "Stellungen/Kreuz.fld" gives "Kreuz".
std::string SchablonenNameAus(std::string_view dateiname);

}  // namespace einsiedler
