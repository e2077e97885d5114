/*
 * Checks how a mouse press becomes a gesture. NurLinks and NurRechts accept a press state with
 * exactly their own button and nothing else set; MausgesteBestimmen takes the situation, the
 * cell's value and the press state and gives one gesture. The tests start from two small press
 * states, add single flags to them and run the decision through a table of cases.
 */
#include <gtest/gtest.h>

#include "board/Brett.h"
#include "spiel/Mausgeste.h"

namespace einsiedler {
namespace {

Druckzustand Links() {
    Druckzustand z;
    z.Links = true;
    return z;
}

Druckzustand Rechts() {
    Druckzustand z;
    z.Rechts = true;
    return z;
}

// The flags are reached through pointers to members, so a new one in Druckzustand is covered only
// once it is named in the list.
TEST(Mausgeste, NurGenauLinksOderGenauRechtsZaehlen) {
    EXPECT_TRUE(NurLinks(Links()));
    EXPECT_TRUE(NurRechts(Rechts()));
    // Each extra element of the state set spoils both.
    for (bool Druckzustand::*extra :
         {&Druckzustand::Mitte, &Druckzustand::AndereTaste, &Druckzustand::Umschalt,
          &Druckzustand::Strg, &Druckzustand::Alt, &Druckzustand::Doppelklick}) {
        // Fresh copies in each round, so that one extra flag alone has to spoil the press.
        Druckzustand l = Links(), r = Rechts();
        l.*extra = true;
        r.*extra = true;
        EXPECT_FALSE(NurLinks(l));
        EXPECT_FALSE(NurRechts(r));
    }
    Druckzustand beide = Links();
    beide.Rechts = true;
    EXPECT_FALSE(NurLinks(beide));
    EXPECT_FALSE(NurRechts(beide));
    EXPECT_FALSE(NurLinks(Druckzustand{}));
}

TEST(Mausgeste, Entscheidungstabelle) {
    Druckzustand mitte;
    mitte.Mitte = true;
    Druckzustand umschaltLinks = Links();
    umschaltLinks.Umschalt = true;
    Druckzustand doppelLinks = Links();
    doppelLinks.Doppelklick = true;

    using G = Mausgeste;
    struct Fall {
        Mauslage lage;  // fertig, edit, mensch, aktiv
        std::uint8_t zelle;
        Druckzustand druck;
        Mausgeste geste;
    };
    const Mauslage keine{false, false, false, false};
    const Mauslage zeichnen{false, true, false, false};
    // All four flags are set to show that drawing goes first: a left press on a peg gives
    // SchablonenZelle here, but ZiehenBeginnen in human mode without drawing.
    const Mauslage zeichnenMensch{true, true, true, true};
    // Differs from loeserAktiv in the last flag alone: a right press on a peg does nothing here
    // and sets the target there.
    const Mauslage loeser{true, false, false, false};
    const Mauslage loeserAktiv{true, false, false, true};
    const Mauslage mensch{true, false, true, true};
    for (const Fall& f : {
             // No template: every press is refused, in every mode.
             Fall{keine, Rand, Links(), G::Verweigern},
             Fall{keine, Rand, Rechts(), G::Verweigern},
             Fall{{false, false, true, true}, Stein, mitte, G::Verweigern},
             // Drawing: only a plain left press, on any cell, in any mode.
             Fall{zeichnen, Rand, Links(), G::SchablonenZelle},
             Fall{zeichnen, Leer, Links(), G::SchablonenZelle},
             Fall{zeichnenMensch, Stein, Links(), G::SchablonenZelle},
             Fall{zeichnen, Rand, Rechts(), G::Nichts},
             Fall{zeichnen, Rand, umschaltLinks, G::Nichts},
             Fall{zeichnen, Rand, doppelLinks, G::Nichts},
             // Ready, outside cells take no input.
             Fall{loeserAktiv, Rand, Links(), G::Nichts},
             Fall{loeserAktiv, Rand, Rechts(), G::Nichts},
             Fall{mensch, Rand, Links(), G::Nichts},
             // Solver mode.
             Fall{loeser, Leer, Links(), G::SteinUmschalten},
             Fall{loeser, Stein, Links(), G::SteinUmschalten},
             Fall{loeser, Stein, Rechts(), G::Nichts},
             Fall{loeserAktiv, Stein, Rechts(), G::ZielSetzen},
             Fall{loeserAktiv, Leer, Rechts(), G::ZielSetzen},
             Fall{loeserAktiv, Leer, umschaltLinks, G::Nichts},
             Fall{loeserAktiv, Leer, doppelLinks, G::Nichts},
             Fall{loeserAktiv, Leer, mitte, G::Nichts},
             // Human mode: any press on a peg picks it up, nothing else happens.
             Fall{mensch, Stein, Links(), G::ZiehenBeginnen},
             Fall{mensch, Stein, Rechts(), G::ZiehenBeginnen},
             Fall{mensch, Stein, doppelLinks, G::ZiehenBeginnen},
             Fall{mensch, Leer, Links(), G::Nichts},
         }) {
        // The cell is cast to int because a std::uint8_t would print as a character.
        EXPECT_EQ(MausgesteBestimmen(f.lage, f.zelle, f.druck), f.geste)
            << f.lage.SchabloneFertig << f.lage.EditModus << f.lage.Mensch << f.lage.Aktiv
            << " cell " << int(f.zelle);
    }
    // Right alone sets the target on this cell; with left held too the press is neither plain left
    // nor plain right and does nothing.
    Druckzustand linksUndRechts = Rechts();
    linksUndRechts.Links = true;
    EXPECT_EQ(MausgesteBestimmen(loeserAktiv, Leer, linksUndRechts), G::Nichts);
}

}  // namespace
}  // namespace einsiedler
