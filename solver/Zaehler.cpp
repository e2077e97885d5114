#include "solver/Zaehler.h"

#include <algorithm>

namespace einsiedler {

std::string Dezimal(Zaehler128 wert) {
    std::string ziffern;
    do {
        ziffern.push_back(static_cast<char>('0' + static_cast<int>(wert % 10)));
        wert /= 10;
    } while (wert != 0);
    std::reverse(ziffern.begin(), ziffern.end());
    return ziffern;
}

}  // namespace einsiedler
