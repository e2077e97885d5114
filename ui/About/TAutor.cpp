#include "About/TAutor.h"

namespace einsiedler {

TAutor::TAutor(QWidget* eltern) : QDialog(eltern) { setWindowTitle(QStringLiteral("Der Autor")); }

}  // namespace einsiedler
