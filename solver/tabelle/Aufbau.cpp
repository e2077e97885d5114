/*
 * Extends the base form in an order that matters: first the images of the start, then the target's
 * orbit, and last the tables, whose sets are numbered by place in that orbit.
 */
#include "solver/tabelle/Aufbau.h"

#include <algorithm>

namespace einsiedler::tabelle {

template <typename B>
Aufbau<B>::Aufbau(const Spielstand& s) : bitbrett::Form<B>(s, bitbrett::Symmetrien::Alle) {
    const int g = this->g;
    startBilder.resize(g);
    this->bilder.AlleBilder(this->start, startBilder.data());

    // The target's orbit: orbit[0] is the target itself.
    if (this->zielLoch >= 0) {
        for (int k = 0; k < g; ++k) {
            const int o = this->abbildungen[k][this->zielLoch];
            if (std::find(orbit.begin(), orbit.end(), o) == orbit.end()) orbit.push_back(o);
        }
        for (int o : orbit)
            orbitMaske |= B{1} << o;
    }
    const int m = static_cast<int>(orbit.size());
    for (int k = 0; k < g; ++k) {
        // A set is a bit mask over orbit, so 256 entries cover at most eight cells. If symmetry k
        // swaps two orbit cells, menge 1 gives bild 2: hin[k][1] = 2, zurueck[k][2] = 1. Without a
        // target only the empty set is mapped.
        for (int menge = 0; menge < (1 << m); ++menge) {
            int bild = 0;
            for (int i = 0; i < m; ++i) {
                if (!((menge >> i) & 1)) continue;
                const int o = this->abbildungen[k][orbit[i]];
                bild |= 1 << (std::find(orbit.begin(), orbit.end(), o) - orbit.begin());
            }
            hin[k][menge] = static_cast<std::uint8_t>(bild);
            zurueck[k][bild] = static_cast<std::uint8_t>(menge);
        }
    }
    zuege = s.ZugAnzahl;
}

template struct Aufbau<std::uint64_t>;
template struct Aufbau<Lochbits>;

}  // namespace einsiedler::tabelle
