// Drawing a board shape on the grid: "&Neu" clears the board for a new drawing, each left click
// takes a cell into the shape or out of it, "&Fertig" turns the drawing into the template in
// force. While drawing, a hole is Leer in Brett and Stein in Schablone, so Schablone always holds
// the shape drawn so far. The flags EditModus and SchabloneFertig belong to the window.
#pragma once

#include "board/Brett.h"

namespace einsiedler {

// The board part of "&Neu": Brett and Schablone all Rand and no target. The bounds stay.
void NeueZeichnung(Spielstand& s);

// The edit click on an inner cell: Rand becomes an empty hole (Brett Leer, Schablone Stein),
// anything else leaves the shape (Rand in both). Cells of the border ring are never changed.
void SchablonenZelleUmschalten(Spielstand& s, int feld);

// The board part of "&Fertig": the holes of Brett become the template, which is laid out full
// or empty as a fresh position, and the scan bounds are derived. Ziel stays.
void ZeichnungFertigstellen(Spielstand& s, bool fuellen);

}  // namespace einsiedler
