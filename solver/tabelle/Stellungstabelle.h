// The tables of the fast search: each position explored to the end without a solution, with
// the tries it took, kept in a fixed budget of memory that is reserved at once and touched as
// the table grows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "solver/Zaehler.h"
#include "solver/bitbrett/Form.h"
#include "solver/bitbrett/Streuung.h"

namespace einsiedler {

// The table of explored positions: open addressing in buckets of one cache line inside a fixed
// budget of memory. It starts small and doubles in place up to the budget; once there, a new
// entry replaces the entry of its bucket with the fewest tries, so the entries that save the
// most work stay. An entry holds the key, eight bits of further facts (which cells a last peg
// can reach) and the count, if it fits: the few positions near the root with more are not
// kept, so a count is never cut short.
//
// A search works with a Griff, the key prepared once for the lookups and the store of one
// position. SollWachsen: the table is full enough to double; DarfWachsen: a full bucket is
// reason enough to double; Speichere with `verdraengen` false stores nothing into a full bucket
// and returns false. Ablegen below puts the three together into the rule the search stores by.
//
// A table reserves the address space of its budget, rounded down to a power of two, at once;
// when the system refuses it, the largest half of it that can be had, down to 1 MiB (a table
// of any size gives the same results). Throws Meldungsfehler when not even that can be had.
// BudgetBytes tells the budget taken. With `vorerstBytes` (not 0) it grows only to that part of
// its budget until Erweitern lets it have the whole: a table that races another engine for one
// budget takes the rest once the other has given its memory back.

// A table takes no more address space than this: a larger reservation is refused as the
// system would refuse it. Tests lower it to play a machine without memory; no limit otherwise.
extern std::size_t TabellenSpeicherHoechstens;

// Any board: 16-byte entries, four to a bucket, the key of at most 81 bits as it is.
class SchnellTabelle {
  public:
    // at least two buckets
    explicit SchnellTabelle(std::size_t speicherBytes, std::size_t vorerstBytes = 0);
    ~SchnellTabelle();
    SchnellTabelle(const SchnellTabelle&) = delete;
    SchnellTabelle& operator=(const SchnellTabelle&) = delete;

    static constexpr Zaehler128 GroessteZahl = (Zaehler128{1} << 39) - 1;

    struct Griff {
        Lochbits stellung;
        std::uint64_t streuwert;
    };
    Griff Greife(Lochbits stellung) const;
    bool Finde(const Griff& g, Zaehler128& versuche, std::uint8_t& merkmal) const;
    bool Speichere(const Griff& g, Zaehler128 versuche, std::uint8_t merkmal, bool verdraengen);
    void Vorladen(const Griff& g) const;
    bool SollWachsen() const {
        return m_bits < m_hoechstBits && m_anzahl >= (std::uint64_t{3} << m_bits);
    }
    bool DarfWachsen() const {
        return m_bits < m_hoechstBits && m_anzahl >= (std::uint64_t{2} << m_bits);
    }
    void Verdoppeln();  // nothing at the budget
    void Erweitern() { m_hoechstBits = m_ganzBits; }

    bool Finde(Lochbits stellung, Zaehler128& versuche, std::uint8_t& merkmal) const {
        return Finde(Greife(stellung), versuche, merkmal);
    }
    // A count of 0 is not kept (it marks an empty entry), nor one above GroessteZahl.
    void Speichere(Lochbits stellung, Zaehler128 versuche, std::uint8_t merkmal = 0);

    std::uint64_t Gespeichert() const { return m_anzahl; }
    std::size_t SpitzenBytes() const { return (std::size_t{1} << m_bits) * sizeof(Fach); }
    std::size_t BudgetBytes() const { return m_reserviert; }

  private:
    static constexpr int SchluesselObenBits = 17;  // key bits above 64: 81 holes at most
    static constexpr std::uint64_t SchluesselObenMaske =
        (std::uint64_t{1} << SchluesselObenBits) - 1;
    static constexpr int ZahlAb = SchluesselObenBits + 8;

    struct Eintrag {
        std::uint64_t unten;  // key bits 0..63
        std::uint64_t
            oben;  // key bits 64..80, the facts in bits 17..24, the count above; 0 = empty
    };
    struct alignas(64) Fach {
        Eintrag e[4];
    };

    std::size_t Index(std::uint64_t streuwert) const {
        return static_cast<std::size_t>(streuwert >> (64 - m_bits));
    }

    Fach* m_faecher = nullptr;
    std::size_t m_reserviert = 0;  // bytes of address space reserved for the table
    int m_bits = 0;                // log2 of the buckets in use
    int m_hoechstBits = 0;         // log2 of the buckets it may grow to now
    int m_ganzBits = 0;            // log2 of the buckets the budget allows
    std::uint64_t m_anzahl = 0;
};

// Boards of at most 44 holes: 8-byte entries, eight to a bucket, so twice the positions fit in
// the same memory and the caches. The key is first mixed by a bijection of its bits; the bucket
// index is the top of the mixed key, so only the rest is stored, and every bit the table
// doubles frees a bit for the count. An entry is one word, read and written whole, so several
// threads may share the table: every entry they see is a fact one of them stored. Verdoppeln
// alone needs the table to itself.
class KompakteTabelle {
  public:
    static constexpr int HoechstLoecher = 44;
    // at least two buckets
    KompakteTabelle(std::size_t speicherBytes, int loecher, std::size_t vorerstBytes = 0);
    ~KompakteTabelle();
    KompakteTabelle(const KompakteTabelle&) = delete;
    KompakteTabelle& operator=(const KompakteTabelle&) = delete;

    using Griff = std::uint64_t;  // the mixed key
    Griff Greife(Lochbits stellung) const;
    bool Finde(Griff g, Zaehler128& versuche, std::uint8_t& merkmal) const;
    bool Speichere(Griff g, Zaehler128 versuche, std::uint8_t merkmal, bool verdraengen);
    void Vorladen(Griff g) const;
    bool SollWachsen() const {
        return m_bits < m_hoechstBits && Gespeichert() >= (std::uint64_t{6} << m_bits);
    }
    bool DarfWachsen() const {
        return m_bits < m_hoechstBits && Gespeichert() >= (std::uint64_t{4} << m_bits);
    }
    void Verdoppeln();  // nothing at the budget
    void Erweitern() { m_hoechstBits = m_ganzBits; }
    // The largest count an entry holds at the table's present size.
    Zaehler128 GroessteZahl() const { return (Zaehler128{1} << (56 - RestBits())) - 1; }

    std::uint64_t Gespeichert() const { return m_anzahl.load(std::memory_order_relaxed); }
    std::size_t SpitzenBytes() const { return (std::size_t{8} << m_bits) * sizeof(std::uint64_t); }
    std::size_t BudgetBytes() const { return m_reserviert; }

  private:
    int RestBits() const { return m_breite - m_bits; }  // key bits kept in an entry

    // An entry, with r = RestBits(): the kept key bits in 0 .. r - 1, the facts in r .. r + 7,
    // the count above.
    std::uint64_t* m_woerter = nullptr;  // bucket i: m_woerter[8 i .. 8 i + 7]; 0 = empty
    std::size_t m_reserviert = 0;
    int m_breite = 0;  // bits of the mixed key
    bitbrett::Mischer m_mischer;
    int m_bits = 0;
    int m_hoechstBits = 0;
    int m_ganzBits = 0;
    // on a cache line of its own: the threads count into it, the lookups read the fields above
    alignas(64) std::atomic<std::uint64_t> m_anzahl{0};
    [[maybe_unused]] char m_abstand[56] = {};
};

// The lookups and the stores run in the search's innermost loop, so they are inline.

inline SchnellTabelle::Griff SchnellTabelle::Greife(Lochbits stellung) const {
    return {stellung, bitbrett::Streuen(stellung)};
}

inline void SchnellTabelle::Vorladen(const Griff& g) const {
    __builtin_prefetch(&m_faecher[Index(g.streuwert)]);
}

inline bool SchnellTabelle::Finde(const Griff& g, Zaehler128& versuche,
                                  std::uint8_t& merkmal) const {
    const auto unten = static_cast<std::uint64_t>(g.stellung);
    const auto oben = static_cast<std::uint64_t>(g.stellung >> 64);
    const Fach& fach = m_faecher[Index(g.streuwert)];
    for (const Eintrag& e : fach.e) {
        if (e.unten == unten && (e.oben & SchluesselObenMaske) == oben && e.oben != 0) {
            versuche = e.oben >> ZahlAb;
            merkmal = static_cast<std::uint8_t>(e.oben >> SchluesselObenBits);
            return true;
        }
    }
    return false;
}

inline bool SchnellTabelle::Speichere(const Griff& g, Zaehler128 versuche, std::uint8_t merkmal,
                                      bool verdraengen) {
    if (versuche == 0 || versuche > GroessteZahl) return true;
    const auto unten = static_cast<std::uint64_t>(g.stellung);
    const auto oben = static_cast<std::uint64_t>(g.stellung >> 64);
    const Eintrag neu{unten, oben | (std::uint64_t{merkmal} << SchluesselObenBits) |
                                 (static_cast<std::uint64_t>(versuche) << ZahlAb)};
    Fach& fach = m_faecher[Index(g.streuwert)];
    Eintrag* ziel = &fach.e[0];
    for (Eintrag& e : fach.e) {
        if (e.oben == 0) {
            e = neu;
            ++m_anzahl;
            return true;
        }
        if (e.unten == unten && (e.oben & SchluesselObenMaske) == oben) {
            e = neu;
            return true;
        }
        if ((e.oben >> ZahlAb) < (ziel->oben >> ZahlAb)) ziel = &e;
    }
    if (!verdraengen) return false;
    *ziel = neu;
    return true;
}

inline KompakteTabelle::Griff KompakteTabelle::Greife(Lochbits stellung) const {
    return m_mischer.Hin(static_cast<std::uint64_t>(stellung));
}

inline void KompakteTabelle::Vorladen(Griff g) const {
    __builtin_prefetch(&m_woerter[(g >> RestBits()) * 8]);
}

inline bool KompakteTabelle::Finde(Griff g, Zaehler128& versuche, std::uint8_t& merkmal) const {
    const int r = RestBits();
    const std::uint64_t rest = g & ((std::uint64_t{1} << r) - 1);
    std::uint64_t* fach = &m_woerter[(g >> r) * 8];
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t e =
            std::atomic_ref<std::uint64_t>(fach[i]).load(std::memory_order_relaxed);
        if (((e ^ rest) & ((std::uint64_t{1} << r) - 1)) == 0 && e != 0) {
            versuche = e >> (r + 8);
            merkmal = static_cast<std::uint8_t>(e >> r);
            return true;
        }
    }
    return false;
}

inline bool KompakteTabelle::Speichere(Griff g, Zaehler128 versuche, std::uint8_t merkmal,
                                       bool verdraengen) {
    if (versuche == 0 || versuche > GroessteZahl()) return true;
    const int r = RestBits();
    const std::uint64_t restMaske = (std::uint64_t{1} << r) - 1;
    const std::uint64_t rest = g & restMaske;
    const std::uint64_t neu =
        (static_cast<std::uint64_t>(versuche) << (r + 8)) | (std::uint64_t{merkmal} << r) | rest;
    std::uint64_t* fach = &m_woerter[(g >> r) * 8];
    int ziel = 0;
    std::uint64_t zielWort = ~std::uint64_t{0};
    for (int i = 0; i < 8; ++i) {
        std::atomic_ref<std::uint64_t> e(fach[i]);
        const std::uint64_t alt = e.load(std::memory_order_relaxed);
        if (alt == 0) {
            e.store(neu, std::memory_order_relaxed);
            m_anzahl.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        if (((alt ^ rest) & restMaske) == 0) {
            e.store(neu, std::memory_order_relaxed);
            return true;
        }
        // the count is the top of the word: the smaller word holds the smaller count
        if (alt < zielWort) {
            zielWort = alt;
            ziel = i;
        }
    }
    if (!verdraengen) return false;
    std::atomic_ref<std::uint64_t>(fach[ziel]).store(neu, std::memory_order_relaxed);
    return true;
}

// The one rule by which a table is filled: grow first once it is full enough, then store into a
// free entry or the position's own, then replace. A full bucket doubles the table once it is
// half full; below that, or at the budget, its entry with the fewest tries gives way.
// `verdoppeln` doubles the table (the search first stops the threads that share it).
template <typename Tabelle, typename Verdoppeln>
inline void Ablegen(Tabelle& t, const typename Tabelle::Griff& g, Zaehler128 versuche,
                    std::uint8_t merkmal, Verdoppeln&& verdoppeln) {
    if (t.SollWachsen()) verdoppeln();
    if (!t.Speichere(g, versuche, merkmal, !t.DarfWachsen())) {
        verdoppeln();
        t.Speichere(g, versuche, merkmal, true);
    }
}

// The same for a table that only one thread uses.
template <typename Tabelle>
inline void Ablegen(Tabelle& t, const typename Tabelle::Griff& g, Zaehler128 versuche,
                    std::uint8_t merkmal) {
    Ablegen(t, g, versuche, merkmal, [&t] { t.Verdoppeln(); });
}

}  // namespace einsiedler
