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

// The table of explored positions: open addressing in buckets of four entries of 16 bytes (one
// cache line) inside a fixed budget of memory. It starts small and doubles in place up to the
// budget; once there, a new entry replaces the entry of its bucket with the fewest tries, so
// the entries that save the most work stay. An entry holds a key of at most 81 bits, eight bits
// of further facts (which cells a last peg can reach) and the count, if it is below 2^39: the
// few positions near the root with more are not kept, so a count is never cut short.
class SchnellTabelle {
public:
    explicit SchnellTabelle(std::size_t speicherBytes);  // at least two buckets
    ~SchnellTabelle();
    SchnellTabelle(const SchnellTabelle&) = delete;
    SchnellTabelle& operator=(const SchnellTabelle&) = delete;

    static constexpr Zaehler128 GroessteZahl = (Zaehler128{1} << 39) - 1;

    bool Finde(Lochbits stellung, Zaehler128& versuche, std::uint8_t& merkmal) const;
    // A count of 0 is not kept (it marks an empty entry), nor one above GroessteZahl.
    void Speichere(Lochbits stellung, Zaehler128 versuche, std::uint8_t merkmal = 0);
    // Asks for the bucket's cache lines ahead of a Finde.
    void Vorladen(Lochbits stellung) const;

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

    std::size_t Index(Lochbits stellung) const;
    void Verdoppeln();

    Fach* faecher_ = nullptr;
    std::size_t reserviert_ = 0;  // bytes of address space reserved for the table
    int bits_ = 0;                // log2 of the buckets in use
    int hoechstBits_ = 0;         // log2 of the buckets the budget allows
    std::uint64_t anzahl_ = 0;
};

// A quarter of the physical memory, at most 4 GiB.
std::size_t StandardSpeicher();

struct SchnellOptionen {
    std::size_t speicherBytes = StandardSpeicher();  // budget of the table
    const std::atomic<bool>* abbruch = nullptr;     // checked about every millisecond
    // Called on the searching thread about four times a second with the tries so far and the
    // positions stored.
    std::function<void(Zaehler128 versuche, std::uint64_t gespeichert)> fortschritt;
};

struct SchnellErgebnis {
    Zaehler128 versuche = 0;         // the exact count of tries
    std::uint64_t gespeichert = 0;   // positions in the table at the end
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
