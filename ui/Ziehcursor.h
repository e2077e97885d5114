// The pointer shown while a dragged peg is over a cell that takes it: 32 x 32, hot spot at the
// top left, a small arrow and a black disc with a white rim for the peg.
#pragma once

#include <QCursor>
#include <QPixmap>

namespace einsiedler {

// The cursor from the program's resources, or drawn here when the picture is missing.
QCursor Ziehcursor();

// The drawn picture: transparent, black and white only.
QPixmap ZiehcursorBild();

}  // namespace einsiedler
