// The images of a position under the symmetries of its board, and the key of a child from the
// images of its parent. A search carries a position with all its images; a jump flips three bits
// in each, so a child's images cost one XOR apiece, and its key, the same for every image, is
// the smallest of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace einsiedler::bitbrett {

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
    // The images of x under all maps, bilder[k] for k < Anzahl().
    void AlleBilder(B x, B* bilder) const {
        for (int k = 0; k < m_anzahl; ++k)
            bilder[k] = Bild(k, x);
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

// The images of the child that a jump reaches: each of the parent's `g` images with the bits
// that the jump flips in that image (`sprungBilder`, g words for the jump).
template <typename B>
[[gnu::always_inline]] inline void KindBilder(const B* eltern, const B* sprungBilder, int g,
                                              B* kind) {
    for (int k = 0; k < g; ++k)
        kind[k] = eltern[k] ^ sprungBilder[k];
}

// The key of a position: the smallest of its `g` images.
template <typename B>
[[gnu::always_inline]] inline B Kleinstes(const B* bilder, int g) {
    B kleinstes = bilder[0];
    for (int k = 1; k < g; ++k)
        kleinstes = std::min(kleinstes, bilder[k]);
    return kleinstes;
}

// The key of the child straight from the parent's images, without keeping the child's; `bild`
// gets the image that gave it (the first of equal ones). With a constant `g` the loop unrolls.
template <typename B>
[[gnu::always_inline]] inline B KindSchluessel(const B* eltern, const B* sprungBilder, int g,
                                               int& bild) {
    B kleinstes = eltern[0] ^ sprungBilder[0];
    bild = 0;
    for (int k = 1; k < g; ++k) {
        const B b = eltern[k] ^ sprungBilder[k];
        if (b < kleinstes) {
            kleinstes = b;
            bild = k;
        }
    }
    return kleinstes;
}

template <typename B>
[[gnu::always_inline]] inline B KindSchluessel(const B* eltern, const B* sprungBilder, int g) {
    B kleinstes = eltern[0] ^ sprungBilder[0];
    for (int k = 1; k < g; ++k)
        kleinstes = std::min(kleinstes, static_cast<B>(eltern[k] ^ sprungBilder[k]));
    return kleinstes;
}

}  // namespace einsiedler::bitbrett
