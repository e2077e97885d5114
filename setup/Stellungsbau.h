// Laying out a position on the template in force: the whole board full or empty, single pegs
// set and taken by clicks, and the target chosen through "aktiv" or a right click. Whether
// "aktiv" is checked is the window's menu state; it is passed in.
#pragma once

#include <cstdint>

#include "board/Brett.h"

namespace einsiedler {

// The board part of "&füllen" and "&leeren": no target, every hole full or empty.
void BrettBelegen(Spielstand& s, bool fuellen);

// The target after "aktiv" was turned to `aktiv`: the centre when it is a hole of the template,
// else the old target; none when unchecked.
void ZielNachAktiv(Spielstand& s, bool aktiv);

// The left click in solver mode: a hole changes between Leer and Stein; other cells stay.
void SteinUmschalten(Spielstand& s, int feld);

// The right click in solver mode with "aktiv" checked: the target moves to this hole.
void ZielSetzen(Spielstand& s, int feld);

}  // namespace einsiedler
