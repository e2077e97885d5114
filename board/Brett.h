// The board model: three boards of 13 x 13 cells, the cell codes, the cell numbering, the four
// jump directions, the making and taking back of a jump, and the scalars that every other part
// of the game works on.
//
// A cell's number is row * 13 + column. Only the inner 9 x 9 cells (rows and columns 2 to 10)
// can ever be holes; the two outer rows and columns on every side are a border ring that always
// holds Rand. So from any inner cell both the jumped-over and the landing cell of every direction
// exist and lie in the same row or column, and a jump is tested with two cell reads.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace einsiedler {

inline constexpr int BrettZellen = 169;
inline constexpr int BrettBreite = 13;
inline constexpr int GitterSeite = 9;  // the grid shows 9 x 9 inner cells

// Cell codes. In Schablone, Stein marks a hole of the shape.
inline constexpr std::uint8_t Leer = 0;
inline constexpr std::uint8_t Stein = 1;
inline constexpr std::uint8_t Rand = 255;

inline constexpr std::uint8_t Mittelfeld = 84;

using Brettfeld = std::array<std::uint8_t, BrettZellen>;

// A jump from `von` over `ueber` to `nach`, made and taken back in place: the one place where a
// move changes the cells of a board. The searches call them in their innermost loops, so they
// check nothing; the caller knows that the jump is legal (or, taking it back, that it was made).
inline void Springen(std::uint8_t* brett, unsigned von, unsigned ueber, unsigned nach) {
    brett[nach] = Stein;
    brett[von] = Leer;
    brett[ueber] = Leer;
}
inline void Zurueckspringen(std::uint8_t* brett, unsigned von, unsigned ueber, unsigned nach) {
    brett[von] = Stein;
    brett[ueber] = Stein;
    brett[nach] = Leer;
}
inline void Springen(Brettfeld& brett, unsigned von, unsigned ueber, unsigned nach) {
    Springen(brett.data(), von, ueber, nach);
}
inline void Zurueckspringen(Brettfeld& brett, unsigned von, unsigned ueber, unsigned nach) {
    Zurueckspringen(brett.data(), von, ueber, nach);
}

// Per-move and per-level arrays (move record, search cursors) have the shape of a board;
// they count from 1, entry 0 is never used.
using Zugfeld = std::array<std::uint8_t, BrettZellen>;

// Directions 1 to 4: left, down, right, up. Entry 0 is not used.
inline constexpr std::array<std::int8_t, 5> Richtung{0, -1, 13, 1, -13};
inline constexpr std::array<std::string_view, 5> RichtungsName{"", "Links", "Runter", "Rechts",
                                                               "Hoch"};

// The cell shown in grid column x and grid row y (both 0 to 8).
constexpr std::uint8_t GitterZelle(int x, int y) {
    return static_cast<std::uint8_t>(y * BrettBreite + x + 28);
}

// True for the 81 cells of rows and columns 2 to 10.
constexpr bool IstInnenfeld(int feld) {
    const int zeile = feld / BrettBreite;
    const int spalte = feld % BrettBreite;
    return feld >= 0 && feld < BrettZellen && zeile >= 2 && zeile <= 10 && spalte >= 2 &&
           spalte <= 10;
}

// The whole state of play: one instance per program, owned by whoever drives the game (the
// main window, the command-line solver, a test). Plain data, copied and compared as a whole.
struct Spielstand {
    Brettfeld Brett;          // the current position
    Brettfeld Schablone;      // the board shape: Stein for each hole, Rand elsewhere
    Brettfeld Startstellung;  // copy of Brett taken when a solve starts

    std::uint8_t Ziel = 0;         // target cell, 0 for none
    std::uint8_t ErstesFeld = 0;   // lowest hole of the shape: first cell the searches scan
    std::uint8_t LetztesFeld = 0;  // highest hole of the shape: last cell the searches scan
    std::uint8_t Fuellwert = Leer;

    // Move record: entry L is the move made at level L.
    Zugfeld Von{}, Ueber{}, Nach{}, Wie{};
    // Search cursors: the cell and the last direction tried at each level.
    Zugfeld SuchFeld{}, SuchRichtung{};
    std::uint8_t SuchAnfang = 0;  // ErstesFeld - 1, the cell cursor's start at every level

    std::uint8_t ZugAnzahl = 0;  // moves a solution needs: pegs - 1
    std::uint64_t Versuche = 0;  // moves applied by the last search
    bool Geloest = false;        // the last search found a solution

    Spielstand() { StartZustand(); }

    // The state at program start: every board all Rand, all scalars and records zero.
    void StartZustand();
};

// Lays the shape out as a fresh position: Rand outside, and in every hole Stein when
// `fuellen` is set, else Leer. Ziel, the bounds and everything else stay as they are.
void SchabloneAufBrett(Spielstand& s, bool fuellen);

// Derives ErstesFeld and LetztesFeld from Schablone; a shape without holes keeps both.
void GrenzenBestimmen(Spielstand& s);

// Number of cells of the board that hold Stein (all 169 are counted).
int SteineZaehlen(const Brettfeld& brett);

}  // namespace einsiedler
