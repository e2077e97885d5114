#include "Regeln/TRegelnBox.h"

namespace einsiedler {

TRegelnBox::TRegelnBox(QWidget* eltern) : QDialog(eltern) { setWindowTitle(QStringLiteral("Spielregeln")); }

}  // namespace einsiedler
