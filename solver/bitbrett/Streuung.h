// The hash mixers of the engines' tables, and the doubling of a table of hashed buckets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace einsiedler::bitbrett {

// A key of up to 64 bits spread over all 64: the top bits depend on every bit of the key (the
// multiplication), and so do the low ones (the last shift).
inline std::uint64_t Streuen(std::uint64_t k) {
    k ^= k >> 31;
    k *= 0x9E3779B97F4A7C15ull;
    return k ^ (k >> 29);
}

// A key of up to 128 bits: multiply-shift twice, so that the top bits of the product depend on
// every bit of the key and the upper word cannot cancel the lower one for a simple relation
// between the two.
inline std::uint64_t Streuen(unsigned __int128 k) {
    const auto unten = static_cast<std::uint64_t>(k);
    const auto oben = static_cast<std::uint64_t>(k >> 64);
    return ((unten * 0xD6E8FEB86659FD93ull) ^ oben) * 0x9E3779B97F4A7C15ull;
}

// A bijection of the keys' n bits, so that the top bits choose a bucket evenly and only the rest
// of the key need be stored: odd multipliers and a shift to the right, each a bijection of the
// low n bits; after the last multiplication the top bits depend on every bit of the key.
class Mischer {
  public:
    explicit Mischer(int n)
        : m_maske(n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1),
          m_schieben((n + 1) / 2) {}
    std::uint64_t Hin(std::uint64_t x) const {
        x = (x * A) & m_maske;
        x ^= x >> m_schieben;
        return (x * B) & m_maske;
    }
    std::uint64_t Zurueck(std::uint64_t y) const {
        y = (y * Inverse(B)) & m_maske;
        y ^= y >> m_schieben;  // twice the shift covers all bits: this undoes it
        return (y * Inverse(A)) & m_maske;
    }

  private:
    static constexpr std::uint64_t A = 0x9E3779B97F4A7C15ull, B = 0xD6E8FEB86659FD93ull;
    static constexpr std::uint64_t Inverse(std::uint64_t a) {
        std::uint64_t x = a;  // Newton's step doubles the correct low bits each time
        for (int i = 0; i < 6; ++i)
            x *= 2 - a * x;
        return x;
    }
    std::uint64_t m_maske;
    int m_schieben;
};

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

}  // namespace einsiedler::bitbrett
