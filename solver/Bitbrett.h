// The bitboard geometry of a board shape for the fast search: its holes numbered in cell order,
// a position as one bit per hole, every jump as the bits it flips, the grid on which the jumps
// of all pegs are found by shifts, and the symmetries of the shape with the orbit of the target.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/Brett.h"

namespace einsiedler {

__extension__ typedef unsigned __int128 Lochbits;  // bit i: hole i holds a peg

namespace schnell {

constexpr int HoechstSymmetrien = 8;  // those of the square

// The symmetries of the square about the centre of the holes' bounding box that map holes to
// holes and the scan range to itself, as maps of hole indices, the identity first. `feldVon`
// gives each hole's cell, `loch` each cell's hole (-1 for none).
std::vector<std::vector<int>> LochSymmetrien(const Spielstand& s, const std::vector<int>& feldVon,
                                             const std::array<int, BrettZellen>& loch);
// Where the holes' bounding box, one column wider, fits in 64 bits, the moves can be found on a
// grid of it: a move in one direction is a shift, and the extra column, never a hole, stops moves
// from wrapping into the next row. The grid numbers the holes row by row as the holes' own
// numbering does, so a set of holes and its grid bits compare alike.
struct Gitter {
    std::vector<int> bit;               // [hole]: its bit on the grid; empty where none fits
    std::array<int, 5> verschiebung{};  // per direction, in grid bits
};
Gitter GitterVon(const std::vector<int>& feldVon);

// Each legal move has its own empty landing hole and direction, and its own peg and direction:
// at most 4 * min(pegs, empty holes) <= 4 * 40 moves on 81 holes.
constexpr int HoechstKinder = 160;

// B: the bitboard, 64 bits where the board has no more holes, else 128.
template <typename B>
struct Sprung {
    B ueber;                   // bit of the jumped-over hole
    B nach;                    // bit of the landing hole
    B alle;                    // the three bits a move flips
    std::uint64_t gitterAlle;  // the same on the grid (see Aufbau)
    std::uint8_t von, ueberFeld, nachFeld, richtung;
};

// What the search knows of the board, the same for every thread.
template <typename B>
struct Aufbau {
    std::vector<Sprung<B>> spruenge;
    std::vector<int> anfang;  // jumps of hole i: spruenge[anfang[i] .. anfang[i + 1])
    int loecher = 0;
    int g = 1;                    // number of symmetries
    std::vector<B> sprungBilder;  // [j * g + k]: the bits jump j flips in image k
    std::vector<B> startBilder;   // [k]: image k of the start
    B beweglich = 0;              // holes between ErstesFeld and LetztesFeld
    B ziel = 0;                   // 0 with a target that is no hole: never reached
    bool mitZiel = false;
    std::vector<int> orbit;  // hole indices
    B orbitMaske = 0;
    std::array<std::array<std::uint8_t, 256>, HoechstSymmetrien> hin{}, zurueck{};
    int zuege = 0;
    // The moves found on the grid where it fits (see Gitter).
    bool gitter = false;
    std::uint64_t gitterStart = 0, gitterLoecher = 0, gitterBeweglich = 0;
    std::array<int, 5> verschiebung{};   // per direction, in grid bits
    std::vector<std::int16_t> sprungNr;  // [bit * 4 + direction - 1]: jump index, -1 none
    std::vector<int> feldVon;            // [hole]: its cell
    // The symmetries as maps of hole indices, the identity first: [k][hole] is its image.
    std::vector<std::vector<int>> abbildungen;

    explicit Aufbau(const Spielstand& s);

    // The cells of the target's orbit that hold a peg, as a set over orbit.
    std::uint8_t OrbitMenge(B stellung) const {
        std::uint8_t menge = 0;
        for (std::size_t i = 0; i < orbit.size(); ++i)
            if ((stellung >> orbit[i]) & 1) menge |= static_cast<std::uint8_t>(1u << i);
        return menge;
    }
};

inline Lochbits Bit(int i) {
    return Lochbits{1} << i;
}

// The holes of the board: the cells inside the 9 x 9 that are empty or hold a peg.
template <typename Tue>
void JedesLoch(const Spielstand& s, Tue&& tue) {
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein)) tue(feld);
}

// The jumps from the hole `feld` over a hole to a hole, in direction order: tue(d, ueber, nach)
// with the direction and the cells. `loch` gives each cell's hole (-1 for none).
template <typename Tue>
void JederSprungVon(int feld, const std::array<int, BrettZellen>& loch, Tue&& tue) {
    for (int d = 1; d <= 4; ++d) {
        const int ueber = feld + Richtung[d];
        const int nach = ueber + Richtung[d];
        if (loch[ueber] >= 0 && loch[nach] >= 0) tue(d, ueber, nach);
    }
}

// Doubles a table of hashed buckets in place, `alt` of them before: old bucket i splits into
// new buckets 2i and 2i + 1 by the next bit of the hash. Working from the top down, both have
// been emptied before they are filled. `leer(e)` tells an empty entry, `neuerIndex(e)` gives
// an entry's new bucket.
template <typename Fach, typename Leer, typename NeuerIndex>
void FaecherTeilen(Fach* faecher, std::size_t alt, Leer&& leer, NeuerIndex&& neuerIndex) {
    for (std::size_t i = alt; i-- > 0;) {
        const Fach inhalt = faecher[i];
        faecher[i] = Fach{};
        int belegt[2] = {0, 0};
        for (const auto& e : inhalt.e) {
            if (leer(e)) continue;
            const std::size_t j = neuerIndex(e);
            faecher[j].e[belegt[j - 2 * i]++] = e;
        }
    }
}

// The images of keys under maps of the holes, looked up a byte of the key at a time: entry
// [k * bytes + n][value] holds the bits of image k of the holes 8n .. 8n + 7 set in value.
template <typename B>
class ByteBilder {
  public:
    ByteBilder() = default;
    // abbildungen[k][hole]: the image of the hole under map k, the identity first.
    ByteBilder(const std::vector<std::vector<int>>& abbildungen, int loecher)
        : m_bytes((loecher + 7) / 8), m_anzahl(static_cast<int>(abbildungen.size())) {
        m_tafeln.assign(static_cast<std::size_t>(m_anzahl) * m_bytes, {});
        for (int k = 0; k < m_anzahl; ++k)
            for (int n = 0; n < m_bytes; ++n)
                for (int wert = 0; wert < 256; ++wert) {
                    B bild = 0;
                    for (int i = 0; i < 8; ++i)
                        if ((wert >> i) & 1 && 8 * n + i < loecher)
                            bild |= B{1} << abbildungen[k][8 * n + i];
                    m_tafeln[static_cast<std::size_t>(k) * m_bytes + n][wert] = bild;
                }
    }
    int Anzahl() const { return m_anzahl; }
    B Bild(int k, B x) const {
        const std::array<B, 256>* tafel = &m_tafeln[static_cast<std::size_t>(k) * m_bytes];
        B bild = 0;
        for (int n = 0; x != 0; ++n, x >>= 8)
            bild |= tafel[n][static_cast<std::uint8_t>(x)];
        return bild;
    }
    // The images of x under the first G maps, in one pass over its bytes: a fixed number of
    // steps, each loading G independent words.
    template <int G>
    void Bilder(B x, std::array<B, G>& bilder) const {
        bilder.fill(0);
        for (int n = 0; n < m_bytes; ++n) {
            const auto wert = static_cast<std::uint8_t>(x >> (8 * n));
            for (int k = 0; k < G; ++k)
                bilder[k] |= m_tafeln[static_cast<std::size_t>(k) * m_bytes + n][wert];
        }
    }
    // The smallest of the images: the same key for every image of a position.
    B Kanonisch(B x) const {
        B kleinstes = x;
        for (int k = 1; k < m_anzahl; ++k)
            kleinstes = std::min(kleinstes, Bild(k, x));
        return kleinstes;
    }

  private:
    int m_bytes = 0, m_anzahl = 0;
    std::vector<std::array<B, 256>> m_tafeln;
};

extern template struct Aufbau<std::uint64_t>;
extern template struct Aufbau<Lochbits>;

}  // namespace schnell
}  // namespace einsiedler
