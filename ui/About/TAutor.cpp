/*
 * Builds the whole dialog in its constructor: window setup first, then the picture label.
 */
#include "About/TAutor.h"

#include "Hilfefenster.h"

namespace einsiedler {

TAutor::TAutor(QWidget* eltern) : QDialog(eltern) {
    HilfefensterEinrichten(*this, QStringLiteral("Der Autor"), QSize(186, 189));
    Image1 = BildAnlegen(this, QStringLiteral("Image1"), QPoint(16, 16),
                         QStringLiteral(":/bilder/Autor.png"), QStringLiteral("Einsiedler"));
    // Set on the label alone, so the dialog around it keeps its own pointer.
    Image1->setCursor(Qt::PointingHandCursor);
}

}  // namespace einsiedler
