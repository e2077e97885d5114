// The fast search: the same tree, order, first solution and count of tries as the register-level
// search, without walking a subtree twice. The tries below a position depend on the position
// alone (its level follows from its peg count; Ziel, the bounds and ZugAnzahl stay fixed), so a
// position explored to the end without a solution is kept in a table with the tries it took;
// meeting it again adds that number instead of searching it. Positions are bitboards with one
// bit per hole of the board, so at most 81 bits. The parts: solver/tabelle (the search, its table
// and its helper threads) over the bitboard kit in solver/bitbrett. Where the table cannot hold
// the tree, the count by layers (solver/schichten) answers instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "board/Brett.h"
#include "solver/Zaehler.h"
#include "solver/maschine/Maschine.h"
#include "solver/schichten/Schichtzaehlung.h"

namespace einsiedler {

struct SchnellOptionen {
    std::size_t speicherBytes = StandardSpeicher();  // budget of the table
    // Threads sharing the table: the search itself and helpers that explore its next moves
    // ahead of it. The result does not depend on them, only the speed. Boards of more than
    // 44 holes are searched by one thread.
    int faeden = StandardFaeden();
    const std::atomic<bool>* abbruch = nullptr;  // checked about every millisecond
    // Called on the searching thread about four times a second with the tries so far and the
    // positions stored.
    std::function<void(Zaehler128 versuche, std::uint64_t gespeichert)> fortschritt;
    // Called on the searching thread once the table is reserved, with the memory it may grow
    // to: the budget rounded down to a power of two, or less when the system gives no more.
    std::function<void(std::size_t bytes)> tabelle;
    // With `vorerstBytes` (not 0) the table grows only to that part of its budget until
    // *freigabe is set; then to the whole. The race below sets both.
    std::size_t vorerstBytes = 0;
    const std::atomic<bool>* freigabe = nullptr;

    // Where the table cannot hold the tree (large boards, or no solution by the classes), the
    // tries are counted by layers instead (solver/schichten) within this budget, the whole
    // memory of the search. Where the table races the layers, they share it: the table grows
    // to its own budget but at most half of this one, the layers take the rest (the table
    // searches alone where that rest is below 64 MiB). When the layers run out of their part,
    // the table goes on alone and may grow to the whole, unless the verdict (solver/urteil)
    // says there is no solution, which the table would have to walk the whole tree to find:
    // then the layers count alone with the whole budget. Where the layers count alone and run
    // out of it, the search throws Meldungsfehler with the memory they would need.
    bool schichten = true;
    std::size_t schichtBytes = SchichtSpeicher();
    // Where the count by layers puts layers beyond its budget (SchichtOptionen::plattenOrdner);
    // empty: they stay in memory.
    std::filesystem::path plattenOrdner;
    // Its sentence when it runs out names the terminal's options (--speicher, --platte); the
    // window's search, which has none, leaves them out.
    bool optionenNennen = true;
    // The stage of the layer count for a progress line (StandText, StandZeilen), about four
    // times a second, and null when the count has ended without the answer ...
    std::function<void(const SchichtStand* stand)> stufe;
    // ... and once a note when the layers, out of memory beside the racing table, leave the
    // search to it or count again alone.
    std::function<void(const std::string& hinweis)> hinweis;
};

struct SchnellErgebnis {
    Zaehler128 versuche = 0;        // the exact count of tries
    std::uint64_t gespeichert = 0;  // positions in the table at the end (helpers racing for
                                    // an entry may count one twice)
    std::size_t spitzenBytes = 0;   // the largest size the table reached (or the layers)
    bool abgebrochen = false;
    bool geschichtet = false;  // counted by layers
};

// The layer count pays for this position (see SchnellOptionen::schichten).
bool SchichtenLohnen(const Spielstand& s);

// Preconditions as for SucheAsm; the bounds must satisfy ErstesFeld <= LetztesFeld and every
// cell outside the inner 9 x 9 must be Rand. On a solution it writes Brett, the move record and
// the cursors of levels 1 to ZugAnzahl as SucheAsm does; without one, or after an abort, Brett
// is unchanged and the record and cursors are left alone (their values have no meaning then).
// Versuche gets the low 64 bits of the count (what the wrapping 64-bit counter of the other
// searches would hold); the exact count is in the result. When the budget cannot be had, the
// table takes the largest half of it the system gives, down to 1 MiB, and helpers the system
// gives no thread for are left out: neither changes the result. Throws Meldungsfehler when not
// even the smallest table can be had, and when the count by layers runs out of its budget.
SchnellErgebnis SucheSchnell(Spielstand& s, bool& geloest, const SchnellOptionen& optionen = {});

}  // namespace einsiedler
