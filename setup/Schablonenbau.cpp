#include "setup/Schablonenbau.h"

namespace einsiedler {

void NeueZeichnung(Spielstand& s) {
    s.Brett.fill(Rand);
    s.Schablone = s.Brett;
    s.Ziel = 0;
}

void SchablonenZelleUmschalten(Spielstand& s, int feld) {
    if (!IstInnenfeld(feld)) return;
    if (s.Brett[feld] == Rand) {
        s.Brett[feld] = Leer;
        s.Schablone[feld] = Stein;
    } else {
        s.Brett[feld] = Rand;
        s.Schablone[feld] = Rand;
    }
}

void ZeichnungFertigstellen(Spielstand& s, bool fuellen) {
    s.Schablone = s.Brett;
    // Brett holds Leer or Stein in the holes; in the template every hole is Stein.
    for (auto& zelle : s.Schablone) {
        if (zelle == Leer) zelle = Stein;
    }
    SchabloneAufBrett(s, fuellen);
    GrenzenBestimmen(s);
}

}  // namespace einsiedler
