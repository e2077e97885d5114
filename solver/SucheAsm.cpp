// The register-level search. The level, the cursor cell and the direction of the current level
// live in registers; the cursors of a level reach SuchFeld and SuchRichtung whenever the search
// leaves that level (deeper or back), and are read again when it returns to it. The four
// direction tests are unrolled, so taking a move back resumes at the test after it. The cell
// step looks at sixteen cells at once where SSE2 is there and the cells lie far enough from the
// edge of the array; elsewhere it walks them one by one.
#include "solver/SucheAsm.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace einsiedler {

namespace {

#ifdef __SSE2__
// One bit for each of the 16 cells from `zellen` on that holds a peg with at least one legal
// jump. A jump is legal exactly when the jumped cell minus the landing cell, saturated, is 1:
// only Stein (1) over Leer (0) gives it, every pair with Rand (255) gives 0 or 254 or more.
inline unsigned SpringendeSteine(const std::uint8_t* zellen) {
    auto lade = [zellen](int versatz) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(zellen + versatz));
    };
    const __m128i eins = _mm_set1_epi8(1);
    auto sprung = [&](int richtung) {
        return _mm_cmpeq_epi8(_mm_subs_epu8(lade(richtung), lade(2 * richtung)), eins);
    };
    const __m128i beweglich =
        _mm_or_si128(_mm_or_si128(sprung(-1), sprung(13)), _mm_or_si128(sprung(1), sprung(-13)));
    const __m128i steine = _mm_cmpeq_epi8(lade(0), eins);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(beweglich, steine)));
}

// The last cell from which the 16 cells' loads stay inside the board.
constexpr unsigned LetzterBlock = BrettZellen - 16 - 26;
#endif

// The search itself; without a watcher (`Beobachtet` false) its loop holds no test for one.
template <bool Beobachtet>
void Suchen(Spielstand& s, Brettfeld& brettfeld, bool& geloest,
            std::atomic<std::uint64_t>* zwischenstand, const std::atomic<bool>* abbruch) {
    std::uint8_t* const __restrict brett = brettfeld.data();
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
    if (feld == letztes) goto zurueck;
#ifdef __SSE2__
    // Sixteen cells at a time: skip every cell whose peg has no legal jump. The walk over the
    // skipped cells would end in the same place and change nothing but the cursors of this
    // level, which are set as it would leave them.
    // The loads reach 26 cells to either side of the 16, so a block starts no later than
    // LetzterBlock; one after it is looked at from there, its first lanes shifted out. The
    // holes end at cell 140, so the shift stays below 16.
    for (unsigned erste = feld + 1; erste >= 26 && erste <= letztes; erste += 16) {
        unsigned treffer;
        if (erste <= LetzterBlock) [[likely]]
            treffer = SpringendeSteine(brett + erste);
        else if (erste - LetzterBlock < 16)
            treffer = SpringendeSteine(brett + LetzterBlock) >> (erste - LetzterBlock);
        else
            break;
        const unsigned rest = letztes - erste + 1;
        if (rest < 16) treffer &= (1u << rest) - 1;
        if (treffer != 0) {
            feld = erste + static_cast<unsigned>(__builtin_ctz(treffer));
            richtung = 0;
            goto richtungen;
        }
        if (rest <= 16) {
            feld = letztes;
            richtung = brett[letztes] == Stein ? 4 : 0;
            goto zurueck;
        }
        feld = erste + 15;
    }
#endif
    for (;;) {
        feld = zelle(feld + 1);
        richtung = 0;
        if (brett[feld] == Stein) break;
        if (feld == letztes) goto zurueck;
    }

richtungen:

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
    Springen(brett, feld, u, n);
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
    if constexpr (Beobachtet) {
        if (zwischenstand != nullptr) zwischenstand->store(versuche, std::memory_order_relaxed);
        if (abbruch != nullptr && abbruch->load(std::memory_order_relaxed)) {
            s.Versuche = versuche;
            return;
        }
    }
    suchFeld[ebene] = static_cast<std::uint8_t>(feld);
    suchRichtung[ebene] = static_cast<std::uint8_t>(richtung);
    if (--ebene == 0) {
        s.Versuche = versuche;
        return;
    }
    feld = suchFeld[ebene];
    richtung = suchRichtung[ebene];

zuruecknehmen:
    Zurueckspringen(brett, feld, ueber[ebene], nach[ebene]);
    switch (richtung) {
        case 1: goto runter;
        case 2: goto rechts;
        case 3: goto hoch;
        default: goto zellSchritt;
    }
}

}  // namespace

void SucheAsm(Spielstand& s, bool& geloest, std::atomic<std::uint64_t>* zwischenstand,
              const std::atomic<bool>* abbruch) {
    SucheAsm(s, s.Brett, geloest, zwischenstand, abbruch);
}

void SucheAsm(Spielstand& s, Brettfeld& brett, bool& geloest,
              std::atomic<std::uint64_t>* zwischenstand, const std::atomic<bool>* abbruch) {
    if (zwischenstand != nullptr || abbruch != nullptr)
        Suchen<true>(s, brett, geloest, zwischenstand, abbruch);
    else
        Suchen<false>(s, brett, geloest, zwischenstand, abbruch);
}

}  // namespace einsiedler
