// The program icon, drawn at build time in two sizes (resources/BilderMalen.cpp). The main
// window sets it for the whole application; the help windows set it themselves as well.
#pragma once

#include <QIcon>

namespace einsiedler {

QIcon ProgrammSymbol();

}  // namespace einsiedler
