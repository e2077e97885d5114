/*
 * Pads the fields of each line with snprintf in a local buffer and returns a copy.
 */
#include "board/Zugliste.h"

#include <cstdio>
#include <string>

#include "board/Brett.h"

namespace einsiedler {

std::string KopfZeile() {
    char zeile[64];
    std::snprintf(zeile, sizeof zeile, "%3s%6s%7s%8s", "Zug", "Von", "Wie", "Nach");
    return zeile;
}

std::string ZugZeile(int nummer, int von, int richtung, int nach) {
    // A direction outside 1 to 4 leaves the field blank; the std::string supplies the terminator
    // %s needs.
    const std::string name(richtung >= 1 && richtung <= 4 ? RichtungsName[richtung] : "");
    char zeile[96];
    std::snprintf(zeile, sizeof zeile, "%3d%6d%8s%6d", nummer, von, name.c_str(), nach);
    return zeile;
}

}  // namespace einsiedler
