// The verdict with a table of solvable positions in front of the judge: where the table covers
// the position, the verdict and the hint are lookups (the hint looks up each child in the order
// of the searches); elsewhere the judge searches as without a table.
#pragma once

#include <atomic>
#include <optional>

#include "board/Brett.h"
#include "solver/loesbar/Loesungstabelle.h"
#include "solver/urteil/Urteil.h"

namespace einsiedler {

// The verdict from the table alone; nothing where it does not cover `s` (another board, or a
// position neither in it nor known to arise from its start). `abstammend`: `s` arises from the
// table's start by legal moves.
std::optional<UrteilErgebnis> TabellenUrteil(const Loesungstabelle& tabelle, const Spielstand& s,
                                             bool abstammend, bool mitTipp);

// The table's verdict where it has one, else the judge's. `tabelle` may be null.
UrteilErgebnis UrteilenMitTabelle(const Loesungstabelle* tabelle, bool abstammend, Richter& richter,
                                  const Spielstand& s, bool mitTipp = false,
                                  const std::atomic<bool>* abbruch = nullptr);

}  // namespace einsiedler
