#include "solver/Vorbereitung.h"

#include <algorithm>

namespace einsiedler {

bool SucheVorbereiten(Spielstand& s) {
    // Entry 0 of the per-level arrays is never used and stays as it is.
    for (Zugfeld* feld : {&s.Von, &s.Ueber, &s.Nach, &s.Wie, &s.SuchFeld, &s.SuchRichtung})
        std::fill(feld->begin() + 1, feld->end(), std::uint8_t{0});

    const int steine = SteineZaehlen(s.Brett);
    s.ZugAnzahl = static_cast<std::uint8_t>(steine);
    if (steine == 0) return false;

    s.ZugAnzahl = static_cast<std::uint8_t>(steine - 1);
    s.Startstellung = s.Brett;
    s.Versuche = 0;
    s.SuchAnfang = static_cast<std::uint8_t>(s.ErstesFeld - 1);
    return true;
}

}  // namespace einsiedler
