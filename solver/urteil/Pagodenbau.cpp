#include "solver/urteil/Pagodenbau.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace einsiedler::urteil {

namespace {

constexpr double Eps = 1e-9;

}  // namespace

// Whether the pegs can be turned into one peg on the goal hole by jumps played in fractions:
// y[j] >= 0 units of each jump such that every hole gives exactly what it holds beyond the
// goal's peg (the jumps from it and over it take, those onto it give). The first phase of the
// simplex method decides it, with one artificial variable per hole. When the artificial ones
// cannot all leave, the prices of the holes at its optimum, read off the objective row below
// the artificial columns, are Farkas' certificate: a weight, of either sign, that no jump
// raises and under which the pegs weigh less than one peg on the goal.
std::optional<std::vector<double>> PagodeGegen(int loecher, const std::vector<Lochsprung>& spruenge,
                                               const std::vector<bool>& steine, int zielLoch) {
    if (zielLoch < 0 || zielLoch >= loecher) return std::nullopt;
    const int m = loecher;
    const int sprungSpalten = static_cast<int>(spruenge.size());
    const int kunst = sprungSpalten;  // first artificial column
    const int n = kunst + m;          // columns without the right-hand side
    const int breite = n + 1;
    std::vector<double> t(static_cast<std::size_t>(m) * breite, 0.0);
    std::vector<double> z(static_cast<std::size_t>(breite), 0.0);
    std::vector<int> basis(static_cast<std::size_t>(m));
    auto feld = [&](int zeile, int spalte) -> double& {
        return t[static_cast<std::size_t>(zeile) * breite + spalte];
    };
    for (int j = 0; j < sprungSpalten; ++j) {
        const Lochsprung& sp = spruenge[static_cast<std::size_t>(j)];
        feld(sp.von, j) += 1;
        feld(sp.ueber, j) += 1;
        feld(sp.nach, j) -= 1;
    }
    // row i: what hole i gives = its peg, less the goal's peg; rows with a negative right-hand
    // side are negated so that the artificial variables start feasible
    std::vector<double> vorzeichen(static_cast<std::size_t>(m), 1.0);
    for (int i = 0; i < m; ++i) {
        double rechts = steine[static_cast<std::size_t>(i)] ? 1 : 0;
        if (i == zielLoch) rechts -= 1;
        if (rechts < 0) {
            vorzeichen[static_cast<std::size_t>(i)] = -1;
            for (int j = 0; j < sprungSpalten; ++j)
                feld(i, j) = -feld(i, j);
            rechts = -rechts;
        }
        feld(i, kunst + i) = 1;
        feld(i, n) = rechts;
        basis[static_cast<std::size_t>(i)] = kunst + i;
    }
    // minimise the sum of the artificial variables: reduced costs 1 - (column sum) for them 0
    for (int k = 0; k < n; ++k) {
        double summe = 0;
        for (int i = 0; i < m; ++i)
            summe += feld(i, k);
        z[static_cast<std::size_t>(k)] = (k >= kunst ? 1.0 : 0.0) - summe;
    }
    {
        double summe = 0;
        for (int i = 0; i < m; ++i)
            summe += feld(i, n);
        z[static_cast<std::size_t>(n)] = -summe;  // minus the objective's value
    }

    // Dantzig's rule first, Bland's (which cannot cycle) once the steps grow many.
    const int dantzigSchritte = 20 * (m + n);
    for (int schritt = 0;; ++schritt) {
        if (schritt > 100 * (m + n)) return std::nullopt;  // never seen; no verdict then
        const bool bland = schritt >= dantzigSchritte;
        int ein = -1;
        double best = -Eps;
        for (int k = 0; k < n; ++k)
            if (z[static_cast<std::size_t>(k)] < best) {
                ein = k;
                if (bland) break;
                best = z[static_cast<std::size_t>(k)];
            }
        if (ein < 0) break;
        int aus = -1;
        double quote = 0;
        for (int i = 0; i < m; ++i) {
            const double a = feld(i, ein);
            if (a <= Eps) continue;
            const double q = feld(i, n) / a;
            if (aus < 0 || q < quote - Eps ||
                (q <= quote + Eps &&
                 basis[static_cast<std::size_t>(i)] < basis[static_cast<std::size_t>(aus)])) {
                aus = i;
                quote = q;
            }
        }
        if (aus < 0) return std::nullopt;  // unbounded: cannot happen, the sum is at least 0
        const double p = feld(aus, ein);
        for (int k = 0; k < breite; ++k)
            feld(aus, k) /= p;
        for (int i = 0; i < m; ++i) {
            if (i == aus) continue;
            const double f = feld(i, ein);
            if (f == 0) continue;
            for (int k = 0; k < breite; ++k)
                feld(i, k) -= f * feld(aus, k);
        }
        const double f = z[static_cast<std::size_t>(ein)];
        for (int k = 0; k < breite; ++k)
            z[static_cast<std::size_t>(k)] -= f * feld(aus, k);
        basis[static_cast<std::size_t>(aus)] = ein;
    }
    if (-z[static_cast<std::size_t>(n)] < 1e-6) return std::nullopt;  // the pegs can, in fractions
    // the prices pi (1 - reduced cost of an artificial column), back to the unnegated rows; the
    // weight is minus the price: pi takes from no jump's column, so minus pi is raised by none
    std::vector<double> w(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        w[static_cast<std::size_t>(i)] = -(1.0 - z[static_cast<std::size_t>(kunst + i)]) *
                                         vorzeichen[static_cast<std::size_t>(i)];
    return w;
}

std::optional<std::vector<double>> PagodeSchliesstAus(int loecher,
                                                      const std::vector<Lochsprung>& spruenge,
                                                      const std::vector<bool>& steine,
                                                      int zielLoch) {
    auto w = PagodeGegen(loecher, spruenge, steine, zielLoch);
    if (!w) return std::nullopt;
    const auto g = PagodeRunden(*w, spruenge, true);
    if (!g) return std::nullopt;
    std::int64_t summe = 0;
    for (int i = 0; i < loecher; ++i)
        if (steine[static_cast<std::size_t>(i)]) summe += (*g)[static_cast<std::size_t>(i)];
    if (summe >= (*g)[static_cast<std::size_t>(zielLoch)]) return std::nullopt;
    return w;
}

}  // namespace einsiedler::urteil
