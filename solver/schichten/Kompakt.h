// The compact form of a finished bucket of a layer: its classes sorted by rest, in pieces of a
// fixed number of classes, each piece a byte string of the rests' differences and the counts,
// both as base-128 numbers of seven bits a byte (the high bit set: more bytes follow). A piece
// starts its differences from 0, so that each can be read alone, from memory or from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "solver/Zaehler.h"

namespace einsiedler::schichten {

// Classes of one piece: the count hands a layer's work out in pieces of this size.
constexpr std::uint32_t StueckKlassen = 1 << 14;

// Bytes of a base-128 number of up to 96 bits.
constexpr int HoechstZahlBytes = 14;

inline std::uint8_t* ZahlSchreiben(std::uint8_t* p, Zaehler128 v) {
    while (v >= 0x80) {
        *p++ = static_cast<std::uint8_t>(v) | 0x80;
        v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
}

// The number at p, or nullptr when it runs past `ende` or beyond 96 bits.
inline const std::uint8_t* ZahlLesen(const std::uint8_t* p, const std::uint8_t* ende,
                                     Zaehler128& v) {
    v = 0;
    for (int verschiebung = 0; verschiebung < 7 * HoechstZahlBytes; verschiebung += 7) {
        if (p == ende) return nullptr;
        const std::uint8_t b = *p++;
        v |= static_cast<Zaehler128>(b & 0x7F) << verschiebung;
        if ((b & 0x80) == 0) return (v >> 96) == 0 ? p : nullptr;
    }
    return nullptr;
}

// A piece's check sum, 64 bits over its bytes: a piece read back from a file that differs in
// any byte from what was written is caught with all but certainty.
inline std::uint64_t Pruefsumme(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

// The bytes of a base-128 number.
inline std::size_t ZahlBytes(Zaehler128 v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

// The classes k = 0 .. n - 1, `klasse(k)` giving (rest, count) sorted by rest with every rest at
// least 1, in pieces. KompaktBytes gives their size; KompaktSchreiben writes them to `aus` and
// the start of each piece, counted from `basis`, to `anfaenge`, and after the last one its end.
template <typename Klasse>
std::size_t KompaktBytes(Klasse&& klasse, std::size_t n) {
    std::size_t bytes = 0;
    std::uint32_t vorher = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const auto [rest, zahl] = klasse(k);
        bytes += ZahlBytes(rest - (k % StueckKlassen == 0 ? 0 : vorher)) + ZahlBytes(zahl);
        vorher = rest;
    }
    return bytes;
}
template <typename Klasse>
void KompaktSchreiben(Klasse&& klasse, std::size_t n, std::uint8_t* aus, std::uint64_t basis,
                      std::vector<std::uint64_t>& anfaenge) {
    std::uint8_t* p = aus;
    std::uint32_t vorher = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k % StueckKlassen == 0) {
            anfaenge.push_back(basis + static_cast<std::uint64_t>(p - aus));
            vorher = 0;
        }
        const auto [rest, zahl] = klasse(k);
        p = ZahlSchreiben(p, rest - vorher);
        p = ZahlSchreiben(p, zahl);
        vorher = rest;
    }
    anfaenge.push_back(basis + static_cast<std::uint64_t>(p - aus));
}

// Reads a piece of n classes from bytes [p, ende) into `aus` as (rest, count) pairs; false when
// the bytes are not n classes with rising rests that end exactly at `ende`.
template <typename Klasse>
bool KompaktLesen(const std::uint8_t* p, const std::uint8_t* ende, std::uint32_t n,
                  std::vector<Klasse>& aus) {
    aus.resize(n);
    std::uint64_t rest = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        Zaehler128 d, zahl;
        p = ZahlLesen(p, ende, d);
        if (p == nullptr || d == 0) return false;
        rest += static_cast<std::uint64_t>(d);
        if (d >> 32 != 0 || rest >> 31 != 0) return false;
        p = ZahlLesen(p, ende, zahl);
        if (p == nullptr) return false;
        aus[k] = Klasse::Aus(static_cast<std::uint32_t>(rest), zahl);
    }
    return p == ende;
}

}  // namespace einsiedler::schichten
