// Reading the report's lines back in the window tests.
#pragma once

#include <QLocale>
#include <QString>

namespace einsiedler {

// The seconds of a line "Rechenzeit=" seconds " Sek.", written with the locale's decimal point.
inline double RechenzeitSekunden(const QString& zeile) {
    return QString(zeile)
        .remove("Rechenzeit=")
        .remove(" Sek.")
        .replace(QLocale().decimalPoint(), ".")
        .toDouble();
}

}  // namespace einsiedler
