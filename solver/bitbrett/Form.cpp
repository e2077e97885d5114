/*
 * Builds the bit-level description of a board for a search. The constructor numbers the holes,
 * lists the jumps between them, keeps the symmetries that fit the board and, where the bounding
 * box is small enough, adds a second layout in which all jumps of one direction are the same
 * shift. The stages depend on their order: the symmetries need the target's hole, and the jump
 * images need both the jumps and the symmetries.
 */
#include "solver/bitbrett/Form.h"

#include <algorithm>

namespace einsiedler::bitbrett {

namespace {

// The bounding box of the holes at the cells `feldVon`: the first and last row and column.
struct Lochrahmen {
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

// The symmetries of the square about the centre of the holes' bounding box that map holes to
// holes and the scan range to itself, as maps of hole indices, the identity first. `feldVon`
// gives each hole's cell, `loch` each cell's hole (-1 for none).
std::vector<std::vector<int>> LochSymmetrien(const Spielstand& s, const std::vector<int>& feldVon,
                                             const std::array<int, BrettZellen>& loch);

}  // namespace

Gitter GitterVon(const std::vector<int>& feldVon) {
    Gitter g;
    if (feldVon.empty()) return g;
    const auto [zeileMin, zeileMax, spalteMin, spalteMax] = Rahmen(feldVon);
    // One column wider than the box: the spare bit at each row's end is never a hole, so a
    // sideways jump cannot run over into the next row. Seven rows and columns give width 8 and 56
    // bits.
    const int breite = spalteMax - spalteMin + 2;
    if (breite * (zeileMax - zeileMin + 1) > 64) return g;
    for (int d = 1; d <= 4; ++d)
        g.verschiebung[d] = Richtung[d] == 1 || Richtung[d] == -1
                                ? Richtung[d]
                                : Richtung[d] / BrettBreite * breite;
    for (int feld : feldVon)
        g.bit.push_back((feld / BrettBreite - zeileMin) * breite + feld % BrettBreite - spalteMin);
    return g;
}

namespace {

std::vector<std::vector<int>> LochSymmetrien(const Spielstand& s, const std::vector<int>& feldVon,
                                             const std::array<int, BrettZellen>& loch) {
    const auto istBeweglich = [&](int feld) {
        return feld >= s.ErstesFeld && feld <= s.LetztesFeld;
    };
    const auto [zeileMin, zeileMax, spalteMin, spalteMax] = Rahmen(feldVon);
    const int loecher = static_cast<int>(feldVon.size());
    const int mz = zeileMin + zeileMax, ms = spalteMin + spalteMax;  // twice the centre
    std::vector<std::vector<int>> abbildungen;
    for (int t = 0; t < HoechstSymmetrien && loecher > 0; ++t) {
        std::vector<int> bild(loecher);
        bool gilt = true;
        for (int i = 0; i < loecher && gilt; ++i) {
            // Doubled coordinates keep a centre between two cells whole: with rows 1 to 4, mz is
            // 5, row 1 has dz -3, and its mirror image is row (3 + 5) / 2 = 4.
            int dz = 2 * (feldVon[i] / BrettBreite) - mz;
            int ds = 2 * (feldVon[i] % BrettBreite) - ms;
            if (t & 4) std::swap(dz, ds);
            if (t & 2) dz = -dz;
            if (t & 1) ds = -ds;
            const int z2 = dz + mz, s2 = ds + ms;
            // Swapping the axes when just one of mz and ms is odd gives odd sums, which hit no
            // cell. The range checks must pass before loch is indexed.
            gilt = z2 % 2 == 0 && s2 % 2 == 0 && z2 >= 0 && s2 >= 0 && s2 / 2 < BrettBreite &&
                   z2 / 2 < BrettBreite;
            if (!gilt) break;
            const int feld = (z2 / 2) * BrettBreite + s2 / 2;
            // Jumps start only inside the scan range, so a map that took a hole across its edge
            // would turn a jump into one that is not in the list.
            gilt = loch[feld] >= 0 && istBeweglich(feld) == istBeweglich(feldVon[i]);
            if (gilt) bild[i] = loch[feld];
        }
        if (gilt) abbildungen.push_back(std::move(bild));
    }
    return abbildungen;
}

}  // namespace

int LoecherZaehlen(const Spielstand& s) {
    int loecher = 0;
    JedesLoch(s, [&](int) { ++loecher; });
    return loecher;
}

template <typename B>
Form<B>::Form(const Spielstand& s, Symmetrien symmetrien) {
    loch.fill(-1);
    JedesLoch(s, [&](int feld) {
        loch[feld] = static_cast<int>(feldVon.size());
        feldVon.push_back(feld);
    });
    loecher = static_cast<int>(feldVon.size());
    const auto bit = [](int i) { return B{1} << i; };
    const auto istBeweglich = [&](int feld) {
        return feld >= s.ErstesFeld && feld <= s.LetztesFeld;
    };

    // Holes in rising cell order, the jumps of each in direction order: scanning the pegs by
    // rising bit and their jumps in turn is the order of the other searches.
    anfang.assign(loecher + 1, 0);
    landend.resize(loecher);
    for (int i = 0; i < loecher; ++i) {
        const int feld = feldVon[i];
        alle |= bit(i);
        if (s.Brett[feld] == Stein) start |= bit(i);
        // Set before the range test, so a hole outside the scan range gets an empty run: two jumps
        // from hole 0 and none from hole 1 give 0, 2, 2.
        anfang[i] = static_cast<int>(spruenge.size());
        if (!istBeweglich(feld)) continue;
        beweglich |= bit(i);
        for (int d = 1; d <= 4; ++d) {
            const int ueber = feld + Richtung[d];
            const int nach = ueber + Richtung[d];
            if (loch[ueber] < 0 || loch[nach] < 0) continue;
            landend[loch[nach]].push_back(static_cast<int>(spruenge.size()));
            // The 0 is gitterAlle, filled in below once the grid is known.
            spruenge.push_back({bit(i), bit(loch[ueber]), bit(loch[nach]),
                                static_cast<B>(bit(i) | bit(loch[ueber]) | bit(loch[nach])), 0,
                                static_cast<std::uint8_t>(feld), static_cast<std::uint8_t>(ueber),
                                static_cast<std::uint8_t>(nach), static_cast<std::uint8_t>(d),
                                static_cast<std::uint8_t>(i),
                                static_cast<std::uint8_t>(loch[ueber]),
                                static_cast<std::uint8_t>(loch[nach])});
        }
    }
    anfang[loecher] = static_cast<int>(spruenge.size());
    mitZiel = s.Ziel != 0;
    if (mitZiel && loch[s.Ziel] >= 0) {
        zielLoch = loch[s.Ziel];
        ziel = bit(zielLoch);
    }

    // Unless all maps are asked for, one that moves the target is dropped, since it would equate
    // positions with different goals. The identity always passes and stays first.
    if (loecher > 0)
        for (auto& bild : LochSymmetrien(s, feldVon, loch))
            if (symmetrien == Symmetrien::Alle || zielLoch < 0 || bild[zielLoch] == zielLoch)
                abbildungen.push_back(std::move(bild));
    if (abbildungen.empty()) abbildungen.push_back({});  // no holes: the empty identity
    g = static_cast<int>(abbildungen.size());
    bilder = ByteBilder<B>(abbildungen, loecher);
    // Stored as g words per jump, so with g = 8 the images of jump 3 start at word 24.
    for (const Sprung<B>& sp : spruenge)
        for (int k = 0; k < g; ++k)
            sprungBilder.push_back(Bild(k, sp.alle));

    const Gitter raster = GitterVon(feldVon);
    gitter = !raster.bit.empty();
    if (!gitter) return;
    zumGitter = ByteBilder<std::uint64_t>({raster.bit}, loecher);
    // the grid fits in 64 bits, so do the holes
    gitterLoecher = zumGitter.Bild(0, static_cast<std::uint64_t>(alle));
    gitterBeweglich = zumGitter.Bild(0, static_cast<std::uint64_t>(beweglich));
    gitterStart = zumGitter.Bild(0, static_cast<std::uint64_t>(start));
    verschiebung = raster.verschiebung;
    // Four slots per grid bit, one for each direction, with -1 for no jump: bit 10 and direction 3
    // use slot 10 * 4 + 3 - 1 = 42.
    sprungNr.assign(64 * 4, -1);
    for (std::size_t j = 0; j < spruenge.size(); ++j) {
        Sprung<B>& sp = spruenge[j];
        sp.gitterAlle = zumGitter.Bild(0, static_cast<std::uint64_t>(sp.alle));
        sprungNr[raster.bit[sp.vonLoch] * 4 + sp.richtung - 1] = static_cast<std::int16_t>(j);
    }
}

// The constructor's body is visible only here, so each key type in use needs its own
// instantiation.
template struct Form<std::uint64_t>;
template struct Form<Lochbits>;

}  // namespace einsiedler::bitbrett
