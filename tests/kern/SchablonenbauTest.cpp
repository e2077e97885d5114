/*
 * Checks the drawing of a board shape: NeueZeichnung clears both boards, SchablonenZelleUmschalten
 * adds or removes single holes, and ZeichnungFertigstellen fills or empties the holes and sets the
 * bounds. A drawn hole is Leer in Brett but Stein in Schablone, so SteineZaehlen on Schablone
 * counts the holes of the shape.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "board/Brett.h"
#include "setup/Schablonenbau.h"
#include "tests/kern/LeereVorlage.h"

namespace einsiedler {
namespace {

using namespace vorlage;

TEST(Schablonenbau, NeuLeertBeideBretterUndZielBehaeltGrenzen) {
    Spielstand s = Vorlage({44, Mittelfeld, 100});
    s.Ziel = Mittelfeld;
    NeueZeichnung(s);
    EXPECT_TRUE(AllesRand(s.Brett));
    EXPECT_TRUE(AllesRand(s.Schablone));
    EXPECT_EQ(s.Ziel, 0);
    EXPECT_EQ(s.ErstesFeld, 44);
    EXPECT_EQ(s.LetztesFeld, 100);
}

TEST(Schablonenbau, ZeichnenUndFertigstellen) {
    Spielstand s;
    NeueZeichnung(s);
    for (int feld : {int{GitterZelle(0, 0)}, 47, 48, int{GitterZelle(8, 8)}})
        SchablonenZelleUmschalten(s, feld);
    EXPECT_EQ(s.Brett[47], Leer);
    EXPECT_EQ(s.Schablone[47], Stein);
    // A second click takes the cell out again, in both boards.
    SchablonenZelleUmschalten(s, 48);
    EXPECT_EQ(s.Brett[48], Rand);
    EXPECT_EQ(s.Schablone[48], Rand);
    // A hole that holds a peg leaves the shape too.
    s.Brett[47] = Stein;
    SchablonenZelleUmschalten(s, 47);
    EXPECT_EQ(s.Schablone[47], Rand);
    // Puts 47 back, so three of the four toggled cells remain: 47 and the two grid corners.
    SchablonenZelleUmschalten(s, 47);

    ZeichnungFertigstellen(s, true);
    EXPECT_EQ(SteineZaehlen(s.Schablone), 3);
    EXPECT_EQ(s.Schablone[48], Rand);
    EXPECT_EQ(SteineZaehlen(s.Brett), 3);
    EXPECT_EQ(s.ErstesFeld, 28);
    EXPECT_EQ(s.LetztesFeld, 140);

    // Finishing again with false empties the three holes, while the shape keeps them.
    ZeichnungFertigstellen(s, false);
    EXPECT_EQ(SteineZaehlen(s.Brett), 0);
    EXPECT_EQ(s.Brett[47], Leer);
    EXPECT_EQ(SteineZaehlen(s.Schablone), 3);
}

TEST(Schablonenbau, RandringBleibtRand) {
    Spielstand s;
    // 27 and 141 lie directly beside the grid corners 28 and 140, the nearest cells that must
    // refuse a hole.
    for (int feld : {0, 14, 27, 141, 168, 26 + 11})
        SchablonenZelleUmschalten(s, feld);
    EXPECT_TRUE(AllesRand(s.Brett));
    EXPECT_TRUE(AllesRand(s.Schablone));
}

// With no hole to take bounds from, the old 44 and 100 must stay.
TEST(Schablonenbau, FertigOhneLoecherBehaeltGrenzen) {
    Spielstand s = Vorlage({44, 100});
    s.Ziel = 44;
    NeueZeichnung(s);
    ZeichnungFertigstellen(s, true);
    EXPECT_TRUE(AllesRand(s.Brett));
    EXPECT_EQ(s.ErstesFeld, 44);
    EXPECT_EQ(s.LetztesFeld, 100);
}

TEST(Schablonenbau, FertigWaehrendDesSpielsBautDieselbeSchablone) {
    Spielstand s = Vorlage({44, 45, 46, Mittelfeld});
    // A peg and an empty hole both belong to the shape, so all four holes come back filled.
    s.Brett[45] = Stein;
    s.Ziel = 46;
    const Brettfeld vorher = s.Schablone;
    ZeichnungFertigstellen(s, true);
    EXPECT_EQ(s.Schablone, vorher);
    EXPECT_EQ(SteineZaehlen(s.Brett), 4);
    EXPECT_EQ(s.Ziel, 46);
}

}  // namespace
}  // namespace einsiedler
