// The fast search: the same tree, order, first solution and count of tries as the register-level
// search, without walking a subtree twice. The tries below a position depend on the position
// alone (its level follows from its peg count; Ziel, the bounds and ZugAnzahl stay fixed), so a
// position explored to the end without a solution is kept in a table with the tries it took;
// meeting it again adds that number instead of searching it. Positions are bitboards with one
// bit per hole of the board, so at most 81 bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "board/Brett.h"
#include "solver/Zaehler.h"

namespace einsiedler {

__extension__ typedef unsigned __int128 Lochbits;  // bit i: hole i holds a peg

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
// and returns false.

// Any board: 16-byte entries, four to a bucket, the key of at most 81 bits as it is.
class SchnellTabelle {
public:
    explicit SchnellTabelle(std::size_t speicherBytes);  // at least two buckets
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
    bool SollWachsen() const { return bits_ < hoechstBits_ && anzahl_ >= (std::uint64_t{3} << bits_); }
    bool DarfWachsen() const { return bits_ < hoechstBits_ && anzahl_ >= (std::uint64_t{2} << bits_); }
    void Verdoppeln();  // nothing at the budget

    bool Finde(Lochbits stellung, Zaehler128& versuche, std::uint8_t& merkmal) const {
        return Finde(Greife(stellung), versuche, merkmal);
    }
    // A count of 0 is not kept (it marks an empty entry), nor one above GroessteZahl.
    void Speichere(Lochbits stellung, Zaehler128 versuche, std::uint8_t merkmal = 0);

    std::uint64_t Gespeichert() const { return anzahl_; }
    std::size_t SpitzenBytes() const { return (std::size_t{1} << bits_) * sizeof(Fach); }

private:
    struct Eintrag {
        std::uint64_t unten;  // key bits 0..63
        std::uint64_t oben;   // key bits 64..80, the facts in bits 17..24, the count above; 0 = empty
    };
    struct alignas(64) Fach {
        Eintrag e[4];
    };

    std::size_t Index(std::uint64_t streuwert) const {
        return static_cast<std::size_t>(streuwert >> (64 - bits_));
    }

    Fach* faecher_ = nullptr;
    std::size_t reserviert_ = 0;  // bytes of address space reserved for the table
    int bits_ = 0;                // log2 of the buckets in use
    int hoechstBits_ = 0;         // log2 of the buckets the budget allows
    std::uint64_t anzahl_ = 0;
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
    KompakteTabelle(std::size_t speicherBytes, int loecher);  // at least two buckets
    ~KompakteTabelle();
    KompakteTabelle(const KompakteTabelle&) = delete;
    KompakteTabelle& operator=(const KompakteTabelle&) = delete;

    using Griff = std::uint64_t;  // the mixed key
    Griff Greife(Lochbits stellung) const;
    bool Finde(Griff g, Zaehler128& versuche, std::uint8_t& merkmal) const;
    bool Speichere(Griff g, Zaehler128 versuche, std::uint8_t merkmal, bool verdraengen);
    void Vorladen(Griff g) const;
    bool SollWachsen() const { return bits_ < hoechstBits_ && Gespeichert() >= (std::uint64_t{6} << bits_); }
    bool DarfWachsen() const { return bits_ < hoechstBits_ && Gespeichert() >= (std::uint64_t{4} << bits_); }
    void Verdoppeln();  // nothing at the budget
    // The largest count an entry holds at the table's present size.
    Zaehler128 GroessteZahl() const { return (Zaehler128{1} << (56 - RestBits())) - 1; }

    std::uint64_t Gespeichert() const { return anzahl_.load(std::memory_order_relaxed); }
    std::size_t SpitzenBytes() const { return (std::size_t{8} << bits_) * sizeof(std::uint64_t); }

private:
    int RestBits() const { return breite_ - bits_; }  // key bits kept in an entry

    std::uint64_t* woerter_ = nullptr;  // bucket i: woerter_[8 i .. 8 i + 7]; 0 = empty
    std::size_t reserviert_ = 0;
    int breite_ = 0;  // bits of the mixed key
    int bits_ = 0;
    int hoechstBits_ = 0;
    // on a cache line of its own: the threads count into it, the lookups read the fields above
    alignas(64) std::atomic<std::uint64_t> anzahl_{0};
    char abstand_[56] = {};
};

// A quarter of the physical memory, at most 4 GiB.
std::size_t StandardSpeicher();
// The processors this thread may run on, at most 8.
int StandardFaeden();

struct SchnellOptionen {
    std::size_t speicherBytes = StandardSpeicher();  // budget of the table
    // Threads sharing the table: the search itself and helpers that explore its next moves
    // ahead of it. The result does not depend on them, only the speed. Boards of more than
    // KompakteTabelle::HoechstLoecher holes are searched by one thread.
    int faeden = StandardFaeden();
    const std::atomic<bool>* abbruch = nullptr;     // checked about every millisecond
    // Called on the searching thread about four times a second with the tries so far and the
    // positions stored.
    std::function<void(Zaehler128 versuche, std::uint64_t gespeichert)> fortschritt;
};

struct SchnellErgebnis {
    Zaehler128 versuche = 0;         // the exact count of tries
    std::uint64_t gespeichert = 0;   // positions in the table at the end (helpers racing for
                                     // an entry may count one twice)
    std::size_t spitzenBytes = 0;    // the largest size the table reached
    bool abgebrochen = false;
};

// Preconditions as for SucheAsm; the bounds must satisfy ErstesFeld <= LetztesFeld and every
// cell outside the inner 9 x 9 must be Rand. On a solution it writes Brett, the move record and
// the cursors of levels 1 to ZugAnzahl as SucheAsm does; without one, or after an abort, Brett
// is unchanged and the record and cursors are left alone (their values have no meaning then).
// Versuche gets the low 64 bits of the count (what the wrapping 64-bit counter of the other
// searches would hold); the exact count is in the result.
SchnellErgebnis SucheSchnell(Spielstand& s, bool& geloest, const SchnellOptionen& optionen = {});

}  // namespace einsiedler
