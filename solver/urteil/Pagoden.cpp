#include "solver/urteil/Pagoden.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "board/Brett.h"

namespace einsiedler::urteil {

std::optional<std::vector<std::int64_t>> PagodeRunden(const std::vector<double>& w,
                                                      const std::vector<Lochsprung>& spruenge,
                                                      bool negativ) {
    std::vector<std::int64_t> g(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (!(w[i] >= (negativ ? -1e6 : 0) && w[i] <= 1e6)) return std::nullopt;
        g[i] = std::llround(w[i] * static_cast<double>(PagodenEins));
    }
    for (int runde = 0;; ++runde) {
        bool gesenkt = false;
        for (const Lochsprung& sp : spruenge)
            if (g[sp.von] + g[sp.ueber] < g[sp.nach]) {
                g[sp.nach] = g[sp.von] + g[sp.ueber];
                gesenkt = true;
            }
        if (!gesenkt) break;
        if (runde == 1000) return std::nullopt;
    }
    for (const Lochsprung& sp : spruenge)
        if ((!negativ && (g[sp.von] < 0 || g[sp.ueber] < 0)) ||
            g[sp.von] + g[sp.ueber] < g[sp.nach] || g[sp.nach] < -(std::int64_t{1} << 52))
            return std::nullopt;
    return g;
}

bool Pagoden::Aufnehmen(const std::vector<double>& w, std::uint16_t zielBits,
                        const std::vector<Lochsprung>& spruenge, const std::vector<int>& zielListe,
                        bool negativ) {
    const auto gerundet = PagodeRunden(w, spruenge, negativ);
    if (!gerundet || anzahl >= HoechstPagoden) return false;
    const std::vector<std::int64_t>& g = *gerundet;
    std::int64_t kleinste = std::numeric_limits<std::int64_t>::max();
    for (std::size_t t = 0; t < zielListe.size(); ++t)
        if ((zielBits >> t) & 1) kleinste = std::min(kleinste, g[zielListe[t]]);
    if ((!negativ && kleinste <= 0) || kleinste == std::numeric_limits<std::int64_t>::max())
        return false;
    const int k = anzahl++;
    for (std::size_t i = 0; i < wert.size(); ++i)
        wert[i][k] = g[i];
    for (std::size_t j = 0; j < spruenge.size(); ++j) {
        const Lochsprung& sp = spruenge[j];
        aenderung[j][k] = g[sp.nach] - g[sp.von] - g[sp.ueber];
    }
    schwelle[k] = kleinste;
    ziele[k] = zielBits;
    return true;
}

Pagoden Pagoden::Conway(const std::vector<int>& feldVon, const std::vector<Lochsprung>& spruenge,
                        const std::vector<int>& zielListe, std::vector<int>& ordnung) {
    Pagoden p;
    const auto loecher = feldVon.size();
    p.wert.assign(loecher, {});
    p.aenderung.assign(spruenge.size(), {});
    const double s = (std::sqrt(5.0) - 1) / 2;  // s^2 + s = 1
    auto conway = [&](std::uint16_t zielBits) {
        std::vector<double> w(loecher);
        for (std::size_t i = 0; i < loecher; ++i) {
            int abstand = 99;
            for (std::size_t t = 0; t < zielListe.size(); ++t) {
                if (!((zielBits >> t) & 1)) continue;
                const int ziel = feldVon[zielListe[t]];
                abstand =
                    std::min(abstand, std::abs(feldVon[i] / BrettBreite - ziel / BrettBreite) +
                                          std::abs(feldVon[i] % BrettBreite - ziel % BrettBreite));
            }
            w[i] = std::pow(s, abstand);
        }
        p.Aufnehmen(w, zielBits, spruenge, zielListe);
    };
    conway(static_cast<std::uint16_t>((1u << zielListe.size()) - 1));
    ordnung.assign(zielListe.size(), 0);
    if (zielListe.size() > 1)
        for (std::size_t t = 0; t < zielListe.size(); ++t) {
            ordnung[t] = p.anzahl;
            conway(static_cast<std::uint16_t>(1u << t));
        }
    return p;
}

}  // namespace einsiedler::urteil
