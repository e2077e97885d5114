// Play by hand: the undo stack of board snapshots with the move counter, the jump test of a
// dragged peg, the move itself and the judgement at the end of the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/Brett.h"

namespace einsiedler {

// Snapshots of Brett, each taken just before one move by hand; the newest is last.
struct ZugStapel {
    std::vector<Brettfeld> Knoten;
};

void StapelInit(ZugStapel& stapel);
bool StapelLeer(const ZugStapel& stapel);
void StapelPush(ZugStapel& stapel, const Brettfeld& brett);
// Copies the newest snapshot into `brett` and drops it; false (and nothing changed) when empty.
bool StapelPop(ZugStapel& stapel, Brettfeld& brett);

// A game by hand. ZugNummer always equals the number of snapshots: only the operations below
// change either.
struct Handspiel {
    ZugStapel Stapel;
    int ZugNummer = 0;
    // Grid column and row of the peg being dragged, and whether a drag is under way.
    int ZiehSpalte = 0;
    int ZiehZeile = 0;
    bool ZiehtGerade = false;
};

// "&Mensch": an empty stack and no moves; the board is not touched.
void SpielBeginnen(Handspiel& spiel);

// The cell the dragged peg came from.
int Ziehfeld(const Handspiel& spiel);

// A legal jump from `von` to `nach` (both inner cells): `nach` empty, the cell between them a
// peg, two cells apart in a row or a column. `von` must still hold its peg.
bool SprungErlaubt(const Brettfeld& brett, int von, int nach);

// Direction number 1 to 4 (left, down, right, up) of a jump, 0 for any other distance.
int SprungRichtung(int von, int nach);

struct Handzug {
    int Nummer = 0;
    int Von = 0;
    int Richtung = 0;
    int Nach = 0;
};

// Makes a legal jump: the snapshot before it is pushed and the counter goes up. The result
// names the move for the move list.
Handzug ZugMachen(Handspiel& spiel, Brettfeld& brett, int von, int nach);

// Takes the newest move back; false when there is none.
bool ZugZuruecknehmen(Handspiel& spiel, Brettfeld& brett);

enum class Spielende {
    Offen,           // more than one peg (or none) left
    AlleAbgeraeumt,  // one peg left, no target asked for
    ZielErreicht,    // one peg left, on the target
    ZielVerfehlt,    // one peg left, elsewhere
};

Spielende SpielendeBeurteilen(const Brettfeld& brett, bool aktiv, std::uint8_t ziel);

// The message for the end of a game after `zuege` moves; empty while the game is open.
std::string SpielendeText(Spielende ende, int zuege);

}  // namespace einsiedler
