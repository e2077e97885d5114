// The register-level search: the same tree in the same order as Suche, with the same result,
// count, final board, move record and cursors, but nothing in its loop beyond the search
// itself: no message processing, no remainder; only another thread may watch its count and
// stop it.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/Brett.h"

namespace einsiedler {

// Preconditions as for Suche, plus SuchAnfang = ErstesFeld - 1. When `zwischenstand` is given,
// the search stores its try count there (relaxed) each time it steps back a level, so that
// another thread can show the progress of a long run. When `abbruch` is given, the search
// reads it (relaxed) at the same place and, once it is set, returns without a solution, the
// count so far in Versuche and the board, move record and cursors as they stand.
void SucheAsm(Spielstand& s, bool& geloest, std::atomic<std::uint64_t>* zwischenstand = nullptr,
              const std::atomic<bool>* abbruch = nullptr);

// The same on a board kept elsewhere: `brett` takes the part of s.Brett, which is not touched.
// The search reads no byte outside the 169 cells of `brett`.
void SucheAsm(Spielstand& s, Brettfeld& brett, bool& geloest,
              std::atomic<std::uint64_t>* zwischenstand = nullptr,
              const std::atomic<bool>* abbruch = nullptr);

}  // namespace einsiedler
