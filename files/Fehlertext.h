// The one place where a failure becomes the German text the user reads: the window shows it in
// an error box, the command-line solver on standard error. Whatever a worker thread threw ends
// up here.
#pragma once

#include <exception>
#include <string>

#include "board/Meldungsfehler.h"

namespace einsiedler {

// The German text for `fehler`: the own text of a DateiFehler or Meldungsfehler, a German
// sentence for running out of memory and for a refusal of the system (a thread that cannot be
// started, a file system error), and for anything else a German sentence with what it said.
std::string FehlerText(std::exception_ptr fehler);

}  // namespace einsiedler
