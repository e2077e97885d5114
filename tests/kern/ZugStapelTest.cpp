/*
 * Checks play by hand on a board held as one array of cells: the undo stack of whole boards, the
 * test for a legal jump, moves and their undo, and the verdict at the end. Boards with jumps come
 * from Reihe, which draws a small cross whose cell numbers can be followed by hand: one step right
 * adds 1, one step down adds 13. Handspiel keeps the stack and the move number, while the board
 * stays with the caller, who passes it to each move and undo.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "spiel/ZugStapel.h"

namespace einsiedler {
namespace {

TEST(ZugStapel, NeuestesZuerstUndLeerBleibtUnveraendert) {
    ZugStapel stapel;
    StapelInit(stapel);
    EXPECT_TRUE(StapelLeer(stapel));
    Brettfeld a{}, b{};
    a.fill(1);
    b.fill(2);
    StapelPush(stapel, a);
    StapelPush(stapel, b);
    Brettfeld ziel{};
    ASSERT_TRUE(StapelPop(stapel, ziel));
    EXPECT_EQ(ziel, b);
    ASSERT_TRUE(StapelPop(stapel, ziel));
    EXPECT_EQ(ziel, a);
    EXPECT_TRUE(StapelLeer(stapel));
    // A third value, neither 1 nor 2, shows that a failed pop leaves its output alone.
    ziel.fill(7);
    EXPECT_FALSE(StapelPop(stapel, ziel));
    EXPECT_EQ(ziel[0], 7);
}

// A row of holes 54 to 58 and a column of holes 30, 43, (56), 69, 82 for vertical jumps, with
// their cells as in a position file ('O' peg, '.' empty); every other cell Rand.
Brettfeld Reihe(std::string_view reihe, std::string_view spalte = ".....") {
    // The two leading '#' put each single hole at index 2, in line with 56; spalte[2] is not used,
    // since reihe supplies that cell.
    const auto oben = [&](int i) { return "##" + std::string(spalte.substr(i, 1)); };
    return stellungen::Stellung(stellungen::Ausschnitt({oben(0), oben(1), reihe, oben(3), oben(4)}))
        .Brett;
}

TEST(Sprung, NurZweiFelderUeberEinenSteinInEinLeeresLoch) {
    // Row 54..58 and column 30, 43, (56), 69, 82 of the cross above.
    struct Fall {
        const char* reihe;
        const char* spalte;
        int von, nach;
        bool erlaubt;
    };
    // A jump spans 2 in the row or 26 in the column; 54 to 82 is 28, two right and two down.
    for (const Fall f : {
             Fall{"OO...", ".....", 54, 56, true},   // right
             Fall{"..OO.", ".....", 57, 55, true},   // left
             Fall{".....", "OO...", 30, 56, true},   // down
             Fall{".....", "...OO", 82, 56, true},   // up
             Fall{"OOO..", ".....", 54, 56, false},  // onto a peg
             Fall{"..O..", ".....", 56, 54, false},  // over an empty hole
             Fall{"O....", ".....", 54, 55, false},  // one cell
             Fall{"OOO..", ".....", 54, 57, false},  // three cells
             Fall{"OO...", ".....", 54, 54, false},  // its own cell
             Fall{"O....", ".....", 54, 82, false},  // diagonal
             Fall{"...OO", ".....", 57, 59, false},  // onto Rand
             Fall{".O...", ".....", 54, 56, false},  // from an empty hole
         }) {
        Brettfeld b = Reihe(f.reihe, f.spalte);
        EXPECT_EQ(SprungErlaubt(b, f.von, f.nach), f.erlaubt)
            << f.reihe << " " << f.spalte << " " << f.von << "->" << f.nach;
    }
    // The direction follows from the two cell numbers without a board: -2 gives 1, +26 gives 2, +2
    // gives 3, -26 gives 4, a single step 0.
    EXPECT_EQ(SprungRichtung(57, 55), 1);
    EXPECT_EQ(SprungRichtung(30, 56), 2);
    EXPECT_EQ(SprungRichtung(54, 56), 3);
    EXPECT_EQ(SprungRichtung(82, 56), 4);
    EXPECT_EQ(SprungRichtung(54, 55), 0);
}

TEST(Handspiel, ZuegeUndZuruecknahmeHaltenZugNummerGleichDerStapelgroesse) {
    Handspiel spiel;
    Brettfeld brett = Reihe("OO.OO");
    const Brettfeld start = brett;
    // The cross has its top left cell at 28, so column 0, row 2 is 28 + 2 * 13 = 54.
    spiel.ZiehSpalte = 0;
    spiel.ZiehZeile = 2;
    EXPECT_EQ(Ziehfeld(spiel), 54);

    ASSERT_TRUE(SprungErlaubt(brett, 54, 56));
    const Handzug erster = ZugMachen(spiel, brett, 54, 56);
    EXPECT_EQ(erster.Nummer, 1);
    EXPECT_EQ(erster.Von, 54);
    EXPECT_EQ(erster.Richtung, 3);
    EXPECT_EQ(erster.Nach, 56);
    EXPECT_EQ(brett, Reihe("..OOO"));
    const Brettfeld nachErstem = brett;
    ASSERT_TRUE(SprungErlaubt(brett, 57, 55));
    EXPECT_EQ(ZugMachen(spiel, brett, 57, 55).Richtung, 1);
    EXPECT_EQ(brett, Reihe(".O..O"));
    EXPECT_EQ(spiel.ZugNummer, 2);
    EXPECT_EQ(spiel.Stapel.Knoten.size(), 2u);

    ASSERT_TRUE(ZugZuruecknehmen(spiel, brett));
    EXPECT_EQ(brett, nachErstem);
    // The count goes on from the current number after an undo.
    EXPECT_EQ(ZugMachen(spiel, brett, 57, 55).Nummer, 2);

    // The repeated jump brought the stack back to two boards, so two undos reach the start; a
    // third returns false and changes neither board nor number.
    ASSERT_TRUE(ZugZuruecknehmen(spiel, brett));
    ASSERT_TRUE(ZugZuruecknehmen(spiel, brett));
    EXPECT_EQ(brett, start);
    EXPECT_EQ(spiel.ZugNummer, 0);
    EXPECT_FALSE(ZugZuruecknehmen(spiel, brett));
    EXPECT_EQ(brett, start);
    EXPECT_EQ(spiel.ZugNummer, 0);

    // Played from the start again, this jump gives nachErstem once more and leaves one entry to
    // clear.
    ZugMachen(spiel, brett, 54, 56);
    SpielBeginnen(spiel);
    EXPECT_TRUE(StapelLeer(spiel.Stapel));
    EXPECT_EQ(spiel.ZugNummer, 0);
    EXPECT_EQ(brett, nachErstem) << "a new game keeps the board";
}

// The number of pegs decides first: O...O has no jump left, yet stays Offen. With one peg, ziel
// counts only if aktiv is set: the peg on 56 meets 56 and misses 54 or 0.
TEST(Spielende, DreiMeldungenUndKeineBeiMehrerenSteinen) {
    struct Fall {
        const char* reihe;
        bool aktiv;
        std::uint8_t ziel;
        Spielende ende;
    };
    for (const Fall f : {
             Fall{"..O..", false, 0, Spielende::AlleAbgeraeumt},
             Fall{"..O..", false, 54, Spielende::AlleAbgeraeumt},
             Fall{"..O..", true, 56, Spielende::ZielErreicht},
             Fall{"..O..", true, 54, Spielende::ZielVerfehlt},
             Fall{"..O..", true, 0, Spielende::ZielVerfehlt},
             Fall{"O...O", false, 0, Spielende::Offen},
             Fall{".....", false, 0, Spielende::Offen},
         }) {
        EXPECT_EQ(SpielendeBeurteilen(Reihe(f.reihe), f.aktiv, f.ziel), f.ende)
            << f.reihe << " " << f.aktiv << " " << int(f.ziel);
    }
    EXPECT_EQ(SpielendeText(Spielende::AlleAbgeraeumt, 31),
              "Du hast alle Steine in 31 Zügen abgeräumt!");
    EXPECT_EQ(SpielendeText(Spielende::ZielErreicht, 4), "Du hast das Ziel in 4 Zügen erreicht!");
    EXPECT_EQ(SpielendeText(Spielende::ZielVerfehlt, 4),
              "Es ist zwar nur ein Stein übrig, aber du hast das Ziel verfehlt!");
    EXPECT_EQ(SpielendeText(Spielende::Offen, 4), "");
}

}  // namespace
}  // namespace einsiedler
