#include "Info/TInfoBox.h"

namespace einsiedler {

TInfoBox::TInfoBox(QWidget* eltern) : QDialog(eltern) { setWindowTitle(QStringLiteral("Info")); }

}  // namespace einsiedler
