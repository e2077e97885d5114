/*
 * Folds a board's pegs into six parity bits, carries them past the remaining jumps and compares
 * the result with the bits of a single peg on a possible goal cell.
 */
#include "solver/Zellklassen.h"

namespace einsiedler {

std::uint8_t ZellklassenEinesSteins(int feld) {
    const int zeile = feld / BrettBreite;
    const int spalte = feld % BrettBreite;
    const int summe = (zeile + spalte) % 3;
    // Adding 3 * BrettBreite keeps the dividend positive, as a negative remainder would be an
    // invalid shift: row 2, column 4 gives sum class 0 and difference class 1, so 0x11.
    const int differenz = (zeile - spalte + 3 * BrettBreite) % 3;
    return static_cast<std::uint8_t>((1u << summe) | (8u << differenz));
}

std::uint8_t ZellklassenParitaeten(const Brettfeld& brett) {
    std::uint8_t p = 0;
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (brett[feld] == Stein) p ^= ZellklassenEinesSteins(feld);
    return p;
}

std::uint8_t ZellklassenNach(const Brettfeld& brett, int zuege) {
    const std::uint8_t p = ZellklassenParitaeten(brett);
    // Even flips cancel out; an odd number turns 0x11 into 0x2E.
    return zuege % 2 == 1 ? p ^ 0x3F : p;
}

bool ZellklassenErlaubenLoesung(const Spielstand& s) {
    const std::uint8_t ende = ZellklassenNach(s.Brett, s.ZugAnzahl);
    if (s.Ziel != 0) {
        if (!IstInnenfeld(s.Ziel) || (s.Brett[s.Ziel] != Leer && s.Brett[s.Ziel] != Stein))
            return false;
        return ZellklassenEinesSteins(s.Ziel) == ende;
    }
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein) &&
            ZellklassenEinesSteins(feld) == ende)
            return true;
    return false;
}

}  // namespace einsiedler
