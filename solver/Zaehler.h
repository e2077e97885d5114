// The try counter of the fast search can pass 2^64 on large boards; it counts in 128 bits.
#pragma once

#include <string>
#include <string_view>

namespace einsiedler {

__extension__ typedef unsigned __int128 Zaehler128;

// The exact decimal digits of a 128-bit count, no grouping.
std::string Dezimal(Zaehler128 wert);
// The same digits in groups of three from the right, `trenner` between the groups.
std::string Gruppiert(Zaehler128 wert, std::string_view trenner);

}  // namespace einsiedler
