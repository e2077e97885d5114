/*
 * Changes the pegs and the target of a position in place, while the template's holes stay as they
 * are.
 */
#include "setup/Stellungsbau.h"

namespace einsiedler {

void BrettBelegen(Spielstand& s, bool fuellen) {
    // 0 can stand for "no target" because cell 0 lies in the border ring, which ZielSetzen
    // refuses.
    s.Ziel = 0;
    SchabloneAufBrett(s, fuellen);
}

void ZielNachAktiv(Spielstand& s, bool aktiv) {
    if (!aktiv) {
        s.Ziel = 0;
    } else if (s.Schablone[Mittelfeld] == Stein) {
        s.Ziel = Mittelfeld;
    }
}

void SteinUmschalten(Spielstand& s, int feld) {
    if (!IstInnenfeld(feld)) return;
    if (s.Brett[feld] == Leer) {
        s.Brett[feld] = Stein;
    } else if (s.Brett[feld] == Stein) {
        s.Brett[feld] = Leer;
    }
}

void ZielSetzen(Spielstand& s, int feld) {
    if (!IstInnenfeld(feld) || s.Brett[feld] == Rand) return;
    s.Ziel = static_cast<std::uint8_t>(feld);
}

}  // namespace einsiedler
