// The compact form of a finished bucket of a layer: its classes sorted by rest, in pieces of a
// fixed number of classes, each piece a byte string of the rests' differences in a Rice code and
// the counts as base-128 numbers of seven bits a byte (the high bit set: more bytes follow). Each
// piece can be read alone, from memory or from a file.
#pragma once

#include <algorithm>
#include <cmath>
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

// A piece's rests after its first go as differences in a Rice code: with the piece's parameter
// b, the difference d is d >> b in ones, a zero and its low b bits; a difference of 32 or more
// times 2^b is 32 ones, a zero and its 32 bits. So a rest takes about b + 2 bits, where the mean
// difference is near 2^b, against two bytes in base 128.
constexpr std::uint32_t RiceGrenze = 32;

// The most bytes a piece of StueckKlassen classes can take: its byte b, its first rest and the
// bytes of its bits as base-128 numbers, each further rest at its longest code, each count at
// its most bytes.
constexpr std::size_t HoechstStueckBytes =
    1 + 2 * HoechstZahlBytes + (std::size_t{StueckKlassen} * (RiceGrenze + 1 + 32) + 7) / 8 +
    std::size_t{StueckKlassen} * HoechstZahlBytes;

// The piece of classes anfang .. anfang + n - 1: one byte b, the first rest, the bytes of the
// differences' bits, those bits, then the counts; its size, and when `aus` is not null written
// there.
template <typename Klasse>
std::size_t StueckSchreiben(Klasse&& klasse, std::size_t anfang, std::size_t n, std::uint8_t* aus) {
    const std::uint32_t erster = klasse(anfang).first;
    const std::uint32_t letzter = klasse(anfang + n - 1).first;
    const std::uint32_t mittel = n > 1 ? (letzter - erster) / static_cast<std::uint32_t>(n - 1) : 1;
    const int b = mittel > 1 ? 31 - __builtin_clz(mittel) : 0;
    std::uint64_t bits = 0;
    std::uint32_t vorher = erster;
    for (std::size_t k = anfang + 1; k < anfang + n; ++k) {
        const std::uint32_t rest = klasse(k).first, d = rest - vorher;
        bits += (d >> b) < RiceGrenze ? (d >> b) + 1 + b : RiceGrenze + 1 + 32;
        vorher = rest;
    }
    const std::size_t bitBytes = static_cast<std::size_t>((bits + 7) / 8);
    std::size_t groesse = 1 + ZahlBytes(erster) + ZahlBytes(bitBytes) + bitBytes;
    for (std::size_t k = anfang; k < anfang + n; ++k)
        groesse += ZahlBytes(klasse(k).second);
    if (aus == nullptr) return groesse;

    std::uint8_t* p = aus;
    *p++ = static_cast<std::uint8_t>(b);
    p = ZahlSchreiben(p, erster);
    p = ZahlSchreiben(p, bitBytes);
    std::uint64_t puffer = 0;  // bits not yet written, from bit 0 on
    int voll = 0;
    const auto schieben = [&](std::uint64_t wert, int anzahl) {  // anzahl <= 32
        puffer |= wert << voll;
        voll += anzahl;
        while (voll >= 8) {
            *p++ = static_cast<std::uint8_t>(puffer);
            puffer >>= 8;
            voll -= 8;
        }
    };
    vorher = erster;
    for (std::size_t k = anfang + 1; k < anfang + n; ++k) {
        const std::uint32_t rest = klasse(k).first, d = rest - vorher;
        vorher = rest;
        const std::uint32_t q = d >> b;
        if (q < RiceGrenze) {
            for (std::uint32_t eins = q; eins > 0;) {
                const std::uint32_t jetzt = std::min<std::uint32_t>(eins, 24);
                schieben((std::uint64_t{1} << jetzt) - 1, static_cast<int>(jetzt));
                eins -= jetzt;
            }
            schieben(0, 1);
            if (b > 0) schieben(d & ((std::uint32_t{1} << b) - 1), b);
        } else {
            schieben((std::uint64_t{1} << 24) - 1, 24);
            schieben((std::uint64_t{1} << (RiceGrenze - 24)) - 1, RiceGrenze - 24);
            schieben(0, 1);
            schieben(d, 32);
        }
    }
    if (voll > 0) *p++ = static_cast<std::uint8_t>(puffer);
    for (std::size_t k = anfang; k < anfang + n; ++k)
        p = ZahlSchreiben(p, klasse(k).second);
    return groesse;
}

// The bytes the compact form takes for the rests of a bucket of `klassen` classes whose rests
// lie at random among `spanne` values, on average: each piece's byte b, its first rest and the
// bytes of its bits, and for each further rest b + 1 bits and the ones of d >> b. The
// differences d of rests at random are near geometric with mean m = spanne / klassen, so that
// d >> b has the mean r / ((1 - 1 / m)(1 - r)) with r = (1 - 1 / m)^(2^b). (The rare
// differences of 32 or more times 2^b, which take 65 bits, are left out.)
inline double RestBytesImMittel(double klassen, double spanne) {
    if (klassen < 1) return 0;
    const double stuecke = std::ceil(klassen / StueckKlassen);
    const double m = std::max(spanne / klassen, 1.0);
    // as StueckSchreiben chooses b from the whole mean difference
    const auto ganz = static_cast<std::uint32_t>(std::min(m, 4294967295.0));
    const int b = ganz > 1 ? 31 - __builtin_clz(ganz) : 0;
    double einsen = 1;  // m == 1: every difference is 1
    if (m > 1) {
        const double q = 1 - 1 / m, r = std::pow(q, std::ldexp(1.0, b));
        einsen = r / (q * (1 - r));
    }
    const double ersterBytes = std::ceil(std::log2(spanne + 1) / 7);
    const double bits = (klassen - stuecke) * (b + 1 + einsen);
    return stuecke * (1 + ersterBytes + 3) + bits / 8;
}

// The classes k = 0 .. n - 1, `klasse(k)` giving (rest, count) sorted by rest with every rest at
// least 1, in pieces. KompaktBytes gives their size; KompaktSchreiben writes them to `aus` and
// the start of each piece, counted from `basis`, to `anfaenge`, and after the last one its end.
template <typename Klasse>
std::size_t KompaktBytes(Klasse&& klasse, std::size_t n) {
    std::size_t bytes = 0;
    for (std::size_t anfang = 0; anfang < n; anfang += StueckKlassen)
        bytes += StueckSchreiben(klasse, anfang, std::min<std::size_t>(StueckKlassen, n - anfang),
                                 nullptr);
    return bytes;
}
template <typename Klasse>
void KompaktSchreiben(Klasse&& klasse, std::size_t n, std::uint8_t* aus, std::uint64_t basis,
                      std::vector<std::uint64_t>& anfaenge) {
    std::uint64_t ort = basis;
    for (std::size_t anfang = 0; anfang < n; anfang += StueckKlassen) {
        anfaenge.push_back(ort);
        ort += StueckSchreiben(klasse, anfang, std::min<std::size_t>(StueckKlassen, n - anfang),
                               aus + (ort - basis));
    }
    anfaenge.push_back(ort);
}

// Reads a piece of n classes from bytes [p, ende) into `aus` as (rest, count) pairs; false when
// the bytes are not n classes with rising rests that end exactly at `ende`.
template <typename Klasse>
bool KompaktLesen(const std::uint8_t* p, const std::uint8_t* ende, std::uint32_t n,
                  std::vector<Klasse>& aus) {
    aus.resize(n);
    if (n == 0) return p == ende;
    if (p == ende) return false;
    const int b = *p++;
    Zaehler128 erster, bitBytes;
    if (b > 31 || (p = ZahlLesen(p, ende, erster)) == nullptr ||
        (p = ZahlLesen(p, ende, bitBytes)) == nullptr || erster == 0 || erster >> 31 != 0 ||
        bitBytes > static_cast<Zaehler128>(ende - p))
        return false;
    const std::uint8_t* bitEnde = p + static_cast<std::size_t>(bitBytes);
    // the bits from `p` on, read a byte at a time into a window of up to 64
    std::uint64_t fenster = 0;
    int im = 0;
    const auto fuellen = [&] {
        while (im <= 56 && p != bitEnde) {
            fenster |= std::uint64_t{*p++} << im;
            im += 8;
        }
    };
    const auto nehmen = [&](int anzahl) -> std::uint64_t {  // anzahl <= 32, im >= anzahl
        const std::uint64_t wert = anzahl == 0 ? 0 : fenster & ((std::uint64_t{1} << anzahl) - 1);
        fenster >>= anzahl;
        im -= anzahl;
        return wert;
    };
    std::uint64_t rest = static_cast<std::uint64_t>(erster);
    aus[0] = Klasse::Aus(static_cast<std::uint32_t>(rest), 0);
    for (std::uint32_t k = 1; k < n; ++k) {
        fuellen();
        // the ones before the zero, at most RiceGrenze of them
        if (~fenster == 0) return false;
        const int einsen = __builtin_ctzll(~fenster);
        if (einsen > static_cast<int>(RiceGrenze) || einsen >= im) return false;
        nehmen(einsen + 1);
        std::uint64_t d;
        if (einsen < static_cast<int>(RiceGrenze)) {
            fuellen();
            if (im < b) return false;
            d = (static_cast<std::uint64_t>(einsen) << b) | nehmen(b);
        } else {
            fuellen();
            if (im < 32) return false;
            d = nehmen(32);
        }
        rest += d;
        if (d == 0 || rest >> 31 != 0) return false;
        aus[k] = Klasse::Aus(static_cast<std::uint32_t>(rest), 0);
    }
    // what is left of the bits is the last byte's padding
    if (p != bitEnde || im >= 8 || fenster != 0) return false;
    for (std::uint32_t k = 0; k < n; ++k) {
        Zaehler128 zahl;
        if ((p = ZahlLesen(p, ende, zahl)) == nullptr) return false;
        aus[k] = Klasse::Aus(aus[k].rest, zahl);
    }
    return p == ende;
}

}  // namespace einsiedler::schichten
