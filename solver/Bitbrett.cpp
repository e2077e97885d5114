/*
 * Translates a position into the bit masks and tables of a search. Holes are numbered in rising
 * cell order, and jumps, start position and symmetries are all expressed in these numbers. If the
 * shape is small enough, a second numbering places the holes on a 64-bit grid where a step in a
 * direction is one fixed shift. The constructor builds in order of need: holes, jumps, grid,
 * symmetries, then the target's orbit.
 */
#include "solver/Bitbrett.h"

#include <algorithm>

namespace einsiedler::schnell {

namespace {

// The bounding box of the holes at the cells `feldVon`: the first and last row and column.
struct Lochrahmen {
    // The limits start inverted, so the first hole sets all four.
    int zeileMin = 99, zeileMax = -1, spalteMin = 99, spalteMax = -1;
};

Lochrahmen Rahmen(const std::vector<int>& feldVon) {
    Lochrahmen r;
    for (int feld : feldVon) {
        r.zeileMin = std::min(r.zeileMin, feld / BrettBreite);
        r.zeileMax = std::max(r.zeileMax, feld / BrettBreite);
        r.spalteMin = std::min(r.spalteMin, feld % BrettBreite);
        r.spalteMax = std::max(r.spalteMax, feld % BrettBreite);
    }
    return r;
}

}  // namespace

Gitter GitterVon(const std::vector<int>& feldVon) {
    Gitter g;
    if (feldVon.empty()) return g;
    const auto [zeileMin, zeileMax, spalteMin, spalteMax] = Rahmen(feldVon);
    // One spare column without holes separates the rows, so a sideways step off the edge cannot
    // land on a hole of the next row. A shape of 7 x 7 gets width 8 and needs 56 bits.
    const int breite = spalteMax - spalteMin + 2;
    // An empty `bit` tells the caller that there is no grid. A shape of 8 x 8 would need 9 * 8 =
    // 72 bits.
    if (breite * (zeileMax - zeileMin + 1) > 64) return g;
    // Sideways steps stay 1 or -1; a vertical step of 13 cells becomes one grid row, 8 bits at
    // width 8.
    for (int d = 1; d <= 4; ++d)
        g.verschiebung[d] = Richtung[d] == 1 || Richtung[d] == -1
                                ? Richtung[d]
                                : Richtung[d] / BrettBreite * breite;
    for (int feld : feldVon)
        g.bit.push_back((feld / BrettBreite - zeileMin) * breite + feld % BrettBreite - spalteMin);
    return g;
}

std::vector<std::vector<int>> LochSymmetrien(const Spielstand& s, const std::vector<int>& feldVon,
                                             const std::array<int, BrettZellen>& loch) {
    const auto istBeweglich = [&](int feld) {
        return feld >= s.ErstesFeld && feld <= s.LetztesFeld;
    };
    const auto [zeileMin, zeileMax, spalteMin, spalteMax] = Rahmen(feldVon);
    const int loecher = static_cast<int>(feldVon.size());
    const int mz = zeileMin + zeileMax, ms = spalteMin + spalteMax;  // twice the centre
    std::vector<std::vector<int>> abbildungen;
    // The three bits of t combine swapping the axes and mirroring rows and columns. t = 0 changes
    // nothing and always holds, so the first mapping is the identity.
    for (int t = 0; t < HoechstSymmetrien && loecher > 0; ++t) {
        std::vector<int> bild(loecher);
        bool gilt = true;
        for (int i = 0; i < loecher && gilt; ++i) {
            // Doubled coordinates keep the centre whole even when it lies between two cells.
            int dz = 2 * (feldVon[i] / BrettBreite) - mz;
            int ds = 2 * (feldVon[i] % BrettBreite) - ms;
            if (t & 4) std::swap(dz, ds);
            if (t & 2) dz = -dz;
            if (t & 1) ds = -ds;
            const int z2 = dz + mz, s2 = ds + ms;
            // An odd value means the image falls between cells. With mz = 12 and ms = 13, swapping
            // the axes gives an odd s2 for every hole.
            gilt = z2 % 2 == 0 && s2 % 2 == 0 && z2 >= 0 && s2 >= 0 && s2 / 2 < BrettBreite &&
                   z2 / 2 < BrettBreite;
            if (!gilt) break;
            const int feld = (z2 / 2) * BrettBreite + s2 / 2;
            // The image must also agree on whether jumps may start there, or mirrored positions
            // would not have mirrored jumps.
            gilt = loch[feld] >= 0 && istBeweglich(feld) == istBeweglich(feldVon[i]);
            if (gilt) bild[i] = loch[feld];
        }
        if (gilt) abbildungen.push_back(std::move(bild));
    }
    return abbildungen;
}

template <typename B>
Aufbau<B>::Aufbau(const Spielstand& s) {
    std::array<int, BrettZellen> loch;
    loch.fill(-1);
    Lochbits start = 0;
    JedesLoch(s, [&](int feld) {
        loch[feld] = static_cast<int>(feldVon.size());
        feldVon.push_back(feld);
        if (s.Brett[feld] == Stein) start |= Bit(loch[feld]);
    });
    loecher = static_cast<int>(feldVon.size());
    auto istBeweglich = [&](int feld) { return feld >= s.ErstesFeld && feld <= s.LetztesFeld; };

    // Holes in rising cell order, the jumps of each in direction order: scanning the pegs by
    // rising bit and their jumps in turn is the order of the other searches.
    std::vector<std::array<int, 3>> sprungLoecher;
    anfang.assign(loecher + 1, 0);
    for (int i = 0; i < loecher; ++i) {
        const int feld = feldVon[i];
        // The jumps of hole i run from anfang[i] up to, but not including, anfang[i + 1]. Setting
        // this before the skip gives an immovable hole an empty range, and the extra last entry
        // closes the range of the last hole.
        anfang[i] = static_cast<int>(spruenge.size());
        if (!istBeweglich(feld)) continue;
        beweglich |= Bit(i);
        JederSprungVon(feld, loch, [&](int d, int ueber, int nach) {
            spruenge.push_back({static_cast<B>(Bit(loch[ueber])), static_cast<B>(Bit(loch[nach])),
                                static_cast<B>(Bit(i) | Bit(loch[ueber]) | Bit(loch[nach])), 0,
                                static_cast<std::uint8_t>(feld), static_cast<std::uint8_t>(ueber),
                                static_cast<std::uint8_t>(nach), static_cast<std::uint8_t>(d)});
            sprungLoecher.push_back({i, loch[ueber], loch[nach]});
        });
    }
    anfang[loecher] = static_cast<int>(spruenge.size());

    const Gitter raster = GitterVon(feldVon);
    gitter = !raster.bit.empty();
    if (gitter) {
        verschiebung = raster.verschiebung;
        // Four entries per grid bit, one for each direction; -1 means no such jump. A start at bit
        // 10 in direction 3 uses entry 10 * 4 + 3 - 1 = 42.
        sprungNr.assign(64 * 4, -1);
        for (int i = 0; i < loecher; ++i) {
            const std::uint64_t b = std::uint64_t{1} << raster.bit[i];
            gitterLoecher |= b;
            if (istBeweglich(feldVon[i])) gitterBeweglich |= b;
            if (s.Brett[feldVon[i]] == Stein) gitterStart |= b;
        }
        for (std::size_t j = 0; j < spruenge.size(); ++j) {
            Sprung<B>& sp = spruenge[j];
            const auto& [von, ueber, nach] = sprungLoecher[j];
            sp.gitterAlle = (std::uint64_t{1} << raster.bit[von]) |
                            (std::uint64_t{1} << raster.bit[ueber]) |
                            (std::uint64_t{1} << raster.bit[nach]);
            sprungNr[raster.bit[von] * 4 + sp.richtung - 1] = static_cast<std::int16_t>(j);
        }
    }

    if (loecher > 0) abbildungen = LochSymmetrien(s, feldVon, loch);
    // A board without holes gets one empty mapping, so g is at least 1 and the loops over k still
    // run.
    if (abbildungen.empty()) abbildungen.push_back({});
    g = static_cast<int>(abbildungen.size());
    auto abbilden = [&](int k, Lochbits b) {
        Lochbits ergebnis = 0;
        for (int i = 0; i < loecher; ++i)
            if ((b >> i) & 1) ergebnis |= Bit(abbildungen[k][i]);
        return ergebnis;
    };
    // The g images of a jump stand together: image k of jump j is at j * g + k.
    for (const auto& l : sprungLoecher)
        for (int k = 0; k < g; ++k)
            sprungBilder.push_back(abbilden(k, Bit(l[0]) | Bit(l[1]) | Bit(l[2])));

    // The target's orbit: orbit[0] is the target itself.
    mitZiel = s.Ziel != 0;
    if (mitZiel && loch[s.Ziel] >= 0) {
        const int z = loch[s.Ziel];
        ziel = Bit(z);
        for (int k = 0; k < g; ++k) {
            const int o = abbildungen[k][z];
            // Several symmetries can send the target to the same hole, which is listed once; a
            // target in the centre of a symmetric board has an orbit of one.
            if (std::find(orbit.begin(), orbit.end(), o) == orbit.end()) orbit.push_back(o);
        }
        for (int o : orbit)
            orbitMaske |= Bit(o);
    }
    const int m = static_cast<int>(orbit.size());
    for (int k = 0; k < g; ++k) {
        // `menge` is a subset of the orbit, one bit per place. If symmetry k swaps places 0 and 1,
        // subset 1 becomes 2, so hin[k][1] = 2 and zurueck[k][2] = 1. Without a target only the
        // empty subset remains.
        for (int menge = 0; menge < (1 << m); ++menge) {
            int bild = 0;
            for (int i = 0; i < m; ++i) {
                if (!((menge >> i) & 1)) continue;
                const int o = abbildungen[k][orbit[i]];
                bild |= 1 << (std::find(orbit.begin(), orbit.end(), o) - orbit.begin());
            }
            hin[k][menge] = static_cast<std::uint8_t>(bild);
            zurueck[k][bild] = static_cast<std::uint8_t>(menge);
        }
    }

    zuege = s.ZugAnzahl;
    for (int k = 0; k < g; ++k)
        startBilder.push_back(abbilden(k, start));
}

// The constructor is defined in this source file, so other files can link only these two forms.
// The 64-bit jump masks have room for hole numbers 0 to 63.
template struct Aufbau<std::uint64_t>;
template struct Aufbau<Lochbits>;

}  // namespace einsiedler::schnell
