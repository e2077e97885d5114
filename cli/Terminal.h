// What the terminal programs share: their exit status and their lines on standard error.
#pragma once

#include <iostream>
#include <string_view>

#include "files/Datei.h"

namespace einsiedler::terminal {

constexpr int MitLoesung = 0;
constexpr int OhneLoesung = 1;
constexpr int Fehler = 2;

// One line on standard error. Names of files and arguments in it come from the user: their
// control bytes are shown escaped, so that a crafted name cannot steer the terminal.
inline void Melden(std::string_view text) {
    std::cerr << SteuerzeichenMaskiert(text) << '\n';
}

// The refusal of --platte where the environment names no cache folder.
inline constexpr std::string_view OhnePlattenordner =
    "Für --platte fehlt ein Ordner: weder XDG_CACHE_HOME noch HOME nennen einen absoluten Pfad.";

}  // namespace einsiedler::terminal
