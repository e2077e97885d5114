/*
 * Rules out positions by parity: a jump flips one cell in each of the three diagonal classes of
 * either slant, so the number of moves fixes where a single last peg can stand.
 */
#include "solver/Klassen.h"

namespace einsiedler {

namespace {

std::uint8_t FeldParitaet(int feld) {
    const int zeile = feld / BrettBreite;
    const int spalte = feld % BrettBreite;
    const int summe = (zeile + spalte) % 3;
    // The added multiple of 3 keeps the dividend from going negative: row 2, column 4 gives -2,
    // hence class 1.
    const int differenz = (zeile - spalte + 3 * BrettBreite) % 3;
    return static_cast<std::uint8_t>((1u << summe) | (8u << differenz));
}

}  // namespace

std::uint8_t KlassenParitaeten(const Brettfeld& brett) {
    std::uint8_t p = 0;
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (brett[feld] == Stein) p ^= FeldParitaet(feld);
    return p;
}

bool KlassenErlaubenLoesung(const Spielstand& s) {
    std::uint8_t ende = KlassenParitaeten(s.Brett);
    // Each move flips all six parities, so an even number cancels out.
    if (s.ZugAnzahl % 2 == 1) ende ^= 0x3F;
    if (s.Ziel != 0) {
        if (!IstInnenfeld(s.Ziel) || (s.Brett[s.Ziel] != Leer && s.Brett[s.Ziel] != Stein))
            return false;
        return FeldParitaet(s.Ziel) == ende;
    }
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein) &&
            FeldParitaet(feld) == ende)
            return true;
    return false;
}

}  // namespace einsiedler
