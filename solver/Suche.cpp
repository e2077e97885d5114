// The portable search: a depth-first walk over the levels 1 to ZugAnzahl whose whole state is
// the level and the per-level cursors, so it needs no stack and no allocation. Every direction
// step lets pending window messages through while the try count is a multiple of 1000 and
// looks at the abort flag, which a handler run in that processing may set.
#include "solver/Suche.h"

namespace einsiedler {

void Suche(Spielstand& s, bool& geloest, const bool& abbruch,
           const NachrichtenVerarbeitung& nachrichtenVerarbeiten) {
    auto& brett = s.Brett;
    auto zuruecknehmen = [&](std::uint8_t ebene) {
        Zurueckspringen(brett, s.SuchFeld[ebene], s.Ueber[ebene], s.Nach[ebene]);
    };

    geloest = false;
    std::uint8_t ebene = 1;
    bool gezogen = true;
    for (;;) {
        // A new level starts one cell before the first playable one.
        if (gezogen) s.SuchFeld[ebene] = static_cast<std::uint8_t>(s.ErstesFeld - 1);

        // Cell step: the next peg of this level, or back to the level above, whose cell then
        // holds its peg again and goes on with its next direction.
        do {
            if (s.SuchFeld[ebene] == s.LetztesFeld) {
                --ebene;
                if (ebene > 0) zuruecknehmen(ebene);
            } else {
                ++s.SuchFeld[ebene];
                s.SuchRichtung[ebene] = 0;
            }
        } while (ebene != 0 && brett[s.SuchFeld[ebene]] != Stein);
        if (ebene == 0) return;

        gezogen = false;
        bool erschoepft = false;
        bool gefunden = false;
        do {
            if (s.Versuche % 1000 == 0 && nachrichtenVerarbeiten) nachrichtenVerarbeiten();
            if (abbruch) return;

            if (s.SuchRichtung[ebene] >= 4) {
                erschoepft = true;
            } else {
                const std::uint8_t d = ++s.SuchRichtung[ebene];
                const std::uint8_t von = s.SuchFeld[ebene];
                s.Ueber[ebene] = static_cast<std::uint8_t>(von + Richtung[d]);
                s.Nach[ebene] = static_cast<std::uint8_t>(s.Ueber[ebene] + Richtung[d]);
                if (brett[s.Ueber[ebene]] == Stein && brett[s.Nach[ebene]] == Leer) {
                    Springen(brett, von, s.Ueber[ebene], s.Nach[ebene]);
                    ++s.Versuche;
                    s.Von[ebene] = von;
                    s.Wie[ebene] = d;
                    gezogen = true;
                }
            }

            if (gezogen) {
                if (ebene < s.ZugAnzahl) {
                    ++ebene;
                } else if (s.Ziel != 0 && brett[s.Ziel] != Stein) {
                    // The last peg missed the target: the same cell tries its next direction.
                    gezogen = false;
                    zuruecknehmen(ebene);
                } else {
                    gefunden = true;
                }
            }
        } while (!gezogen && !erschoepft);

        if (gefunden) {
            geloest = true;
            return;
        }
    }
}

}  // namespace einsiedler
