/*
 * Resets a Spielstand and derives from Schablone both the starting position and the bounds of the
 * scan, so Schablone must be filled before either is derived.
 */
#include "board/Brett.h"

#include <algorithm>

namespace einsiedler {

void Spielstand::StartZustand() {
    Brett.fill(Rand);
    Schablone.fill(Rand);
    Startstellung.fill(Rand);
    Ziel = ErstesFeld = LetztesFeld = 0;
    Fuellwert = Leer;
    for (Zugfeld* feld : {&Von, &Ueber, &Nach, &Wie, &SuchFeld, &SuchRichtung})
        feld->fill(0);
    SuchAnfang = 0;
    ZugAnzahl = 0;
    Versuche = 0;
    Geloest = false;
}

void SchabloneAufBrett(Spielstand& s, bool fuellen) {
    s.Brett = s.Schablone;
    s.Fuellwert = fuellen ? Stein : Leer;
    for (int i = 0; i < BrettZellen; ++i) {
        // The copy already brought Rand to the cells outside the shape, so only holes are
        // overwritten.
        if (s.Schablone[i] == Stein) s.Brett[i] = s.Fuellwert;
    }
}

void GrenzenBestimmen(Spielstand& s) {
    const auto erstes = std::find(s.Schablone.begin(), s.Schablone.end(), Stein);
    if (erstes == s.Schablone.end()) return;
    const auto letztes = std::find(s.Schablone.rbegin(), s.Schablone.rend(), Stein);
    s.ErstesFeld = static_cast<std::uint8_t>(erstes - s.Schablone.begin());
    // The reverse offset counts down from cell 168: a last hole at 140 is found at offset 28, and
    // 169 - 1 - 28 gives 140.
    s.LetztesFeld = static_cast<std::uint8_t>(BrettZellen - 1 - (letztes - s.Schablone.rbegin()));
}

int SteineZaehlen(const Brettfeld& brett) {
    return static_cast<int>(std::count(brett.begin(), brett.end(), Stein));
}

}  // namespace einsiedler
