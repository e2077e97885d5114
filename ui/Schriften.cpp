#include "Schriften.h"

#include <QFontDatabase>

namespace einsiedler {

void SchriftenEinrichten() {
    // Liberation Sans, Mono and Serif share the metrics of Arial, Courier New and Times New
    // Roman; DejaVu follows where Liberation is not installed.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"), QStringList{QStringLiteral("Liberation Mono"),
                                                               QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
}

QFont Schrift(const QString& familie, int pixel, bool fett) {
    QFont schrift(familie);
    schrift.setPixelSize(pixel);
    schrift.setBold(fett);
    return schrift;
}

}  // namespace einsiedler
