/*
 * Writes a 128-bit count as decimal text, by repeated division by ten.
 */
#include "solver/Zaehler.h"

#include <algorithm>

namespace einsiedler {

std::string Dezimal(Zaehler128 wert) {
    std::string ziffern;
    // The body runs once even for zero, which gives the digit 0.
    do {
        ziffern.push_back(static_cast<char>('0' + static_cast<int>(wert % 10)));
        wert /= 10;
    } while (wert != 0);
    std::reverse(ziffern.begin(), ziffern.end());
    return ziffern;
}

std::string Gruppiert(Zaehler128 wert, std::string_view trenner) {
    const std::string ziffern = Dezimal(wert);
    std::string text;
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        // 1234567 gets separators before indices 1 and 4.
        if (i > 0 && (ziffern.size() - i) % 3 == 0) text += trenner;
        text += ziffern[i];
    }
    return text;
}

}  // namespace einsiedler
