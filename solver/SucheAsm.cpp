// The register-level search. The level, the cursor cell and the direction of the current level
// live in registers; the cursors of a level reach SuchFeld and SuchRichtung whenever the search
// leaves that level (deeper or back), and are read again when it returns to it. The four
// direction tests are unrolled, so taking a move back resumes at the test after it.
#include "solver/SucheAsm.h"

namespace einsiedler {

void SucheAsm(Spielstand& s, bool& geloest) {
    std::uint8_t* const __restrict brett = s.Brett.data();
    std::uint8_t* const __restrict suchFeld = s.SuchFeld.data();
    std::uint8_t* const __restrict suchRichtung = s.SuchRichtung.data();
    std::uint8_t* const __restrict von = s.Von.data();
    std::uint8_t* const __restrict ueber = s.Ueber.data();
    std::uint8_t* const __restrict nach = s.Nach.data();
    std::uint8_t* const __restrict wie = s.Wie.data();
    const unsigned zugAnzahl = s.ZugAnzahl;
    const unsigned ziel = s.Ziel;
    const unsigned letztes = s.LetztesFeld;
    const unsigned anfang = s.SuchAnfang;
    std::uint64_t versuche = s.Versuche;

    geloest = false;
    unsigned ebene = 1;
    unsigned feld;      // cursor cell of the current level
    unsigned richtung;  // last direction tried at that cell
    unsigned u, n;      // jumped-over and landing cell of the move being made

    // Cell arithmetic is on bytes, as the board numbering promises.
    auto zelle = [](unsigned wert) { return wert & 0xFFu; };

ebeneBeginnen:
    feld = anfang;
    richtung = suchRichtung[ebene];

zellSchritt:
    do {
        if (feld == letztes) goto zurueck;
        feld = zelle(feld + 1);
        richtung = 0;
    } while (brett[feld] != Stein);

    // Left, down, right, up.
    u = zelle(feld - 1);
    if (brett[u] == Stein) {
        n = zelle(u - 1);
        if (brett[n] == Leer) {
            richtung = 1;
            goto ziehen;
        }
    }
runter:
    u = zelle(feld + 13);
    if (brett[u] == Stein) {
        n = zelle(u + 13);
        if (brett[n] == Leer) {
            richtung = 2;
            goto ziehen;
        }
    }
rechts:
    u = zelle(feld + 1);
    if (brett[u] == Stein) {
        n = zelle(u + 1);
        if (brett[n] == Leer) {
            richtung = 3;
            goto ziehen;
        }
    }
hoch:
    u = zelle(feld - 13);
    if (brett[u] == Stein) {
        n = zelle(u - 13);
        if (brett[n] == Leer) {
            richtung = 4;
            goto ziehen;
        }
    }
    richtung = 4;
    goto zellSchritt;

ziehen:
    brett[n] = Stein;
    brett[feld] = Leer;
    brett[u] = Leer;
    ++versuche;
    suchFeld[ebene] = static_cast<std::uint8_t>(feld);
    suchRichtung[ebene] = static_cast<std::uint8_t>(richtung);
    von[ebene] = static_cast<std::uint8_t>(feld);
    ueber[ebene] = static_cast<std::uint8_t>(u);
    nach[ebene] = static_cast<std::uint8_t>(n);
    wie[ebene] = static_cast<std::uint8_t>(richtung);
    if (ebene < zugAnzahl) {
        ++ebene;
        goto ebeneBeginnen;
    }
    if (ziel == 0 || brett[ziel] == Stein) {
        s.Versuche = versuche;
        geloest = true;
        return;
    }
    goto zuruecknehmen;  // the last peg missed the target

zurueck:
    suchFeld[ebene] = static_cast<std::uint8_t>(feld);
    suchRichtung[ebene] = static_cast<std::uint8_t>(richtung);
    if (--ebene == 0) {
        s.Versuche = versuche;
        return;
    }
    feld = suchFeld[ebene];
    richtung = suchRichtung[ebene];

zuruecknehmen:
    brett[feld] = Stein;
    brett[ueber[ebene]] = Stein;
    brett[nach[ebene]] = Leer;
    switch (richtung) {
        case 1: goto runter;
        case 2: goto rechts;
        case 3: goto hoch;
        default: goto zellSchritt;
    }
}

}  // namespace einsiedler
