/*
 * Builds the icon from images embedded as Qt resources.
 */
#include "Symbol.h"

#include <QString>

namespace einsiedler {

QIcon ProgrammSymbol() {
    QIcon symbol;
    symbol.addFile(QStringLiteral(":/bilder/symbol.png"));
    // Adds to the first; Qt picks whichever size fits.
    symbol.addFile(QStringLiteral(":/bilder/symbol256.png"));
    return symbol;
}

}  // namespace einsiedler
