// A failure whose text is German and meant for the user as it stands. Any part of the game may
// throw it, the searches too; the window and the command-line solver show its text as it is.
#pragma once

#include <stdexcept>

namespace einsiedler {

class Meldungsfehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace einsiedler
