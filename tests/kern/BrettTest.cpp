/*
 * Pins down the geometry of the board and the steps that turn a template into a playable state.
 * The template marks its holes with Stein; from it SchabloneAufBrett fills the board and
 * GrenzenBestimmen takes the lowest and highest hole. Neither touches what the other sets.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "board/Brett.h"

namespace einsiedler {
namespace {

TEST(Geometrie, JederSprungAusDemInnenfeldBleibtImBrettUndInZeileOderSpalte) {
    int innen = 0;
    for (int feld = 0; feld < BrettZellen; ++feld) {
        if (!IstInnenfeld(feld)) continue;
        ++innen;
        // The border is two cells wide, so even a jump from the edge of the inner field lands on
        // it: from 28 to the left on 26, still in row 2. The row and column checks are needed
        // because a wrapped jump could still have a valid index.
        for (int d = 1; d <= 4; ++d) {
            const int ueber = feld + Richtung[d];
            const int nach = ueber + Richtung[d];
            ASSERT_GE(ueber, 0);
            ASSERT_LT(nach, BrettZellen);
            ASSERT_GE(nach, 0);
            if (d == 1 || d == 3) {
                EXPECT_EQ(nach / BrettBreite, feld / BrettBreite) << feld << " " << d;
            } else {
                EXPECT_EQ(nach % BrettBreite, feld % BrettBreite) << feld << " " << d;
            }
        }
    }
    EXPECT_EQ(innen, 81);
    EXPECT_EQ(GitterZelle(0, 0), 28);
    EXPECT_EQ(GitterZelle(8, 8), 140);
    EXPECT_EQ(GitterZelle(4, 4), Mittelfeld);
}

TEST(Spielstand, StartZustandIstUeberallRandUndNull) {
    Spielstand s;
    for (const Brettfeld* b : {&s.Brett, &s.Schablone, &s.Startstellung})
        EXPECT_TRUE(std::all_of(b->begin(), b->end(), [](auto v) { return v == Rand; }));
    EXPECT_EQ(s.Ziel, 0);
    EXPECT_EQ(s.ErstesFeld, 0);
    EXPECT_EQ(s.LetztesFeld, 0);
    EXPECT_EQ(s.Versuche, 0u);
}

// Sets the template only; Brett, the bounds and the target keep their start values until a test
// changes them.
Spielstand MitLoechern(std::initializer_list<int> loecher) {
    Spielstand s;
    for (int feld : loecher)
        s.Schablone[feld] = Stein;
    return s;
}

TEST(SchabloneAufBrett, FuelltOderLeertJedesLochUndLaesstZielStehen) {
    for (bool fuellen : {true, false}) {
        Spielstand s = MitLoechern({30, 84, 140});
        s.Ziel = 84;
        SchabloneAufBrett(s, fuellen);
        const std::uint8_t erwartet = fuellen ? Stein : Leer;
        for (int feld = 0; feld < BrettZellen; ++feld) {
            const bool loch = feld == 30 || feld == 84 || feld == 140;
            EXPECT_EQ(s.Brett[feld], loch ? erwartet : Rand) << feld;
        }
        EXPECT_EQ(s.Fuellwert, erwartet);
        // The target stays even when its hole is emptied.
        EXPECT_EQ(s.Ziel, 84);
    }
}

TEST(GrenzenBestimmen, NimmtNiedrigstesUndHoechstesLoch) {
    Spielstand s = MitLoechern({100, 45, 131});
    GrenzenBestimmen(s);
    EXPECT_EQ(s.ErstesFeld, 45);
    EXPECT_EQ(s.LetztesFeld, 131);

    Spielstand mitte = MitLoechern({84});
    GrenzenBestimmen(mitte);
    EXPECT_EQ(mitte.ErstesFeld, 84);
    EXPECT_EQ(mitte.LetztesFeld, 84);
}

// Without a hole there is no lowest or highest one, so the old bounds must stay and not fall back
// to 0.
TEST(GrenzenBestimmen, OhneLochBleibenDieAltenGrenzen) {
    Spielstand s;
    s.ErstesFeld = 40;
    s.LetztesFeld = 120;
    GrenzenBestimmen(s);
    SchabloneAufBrett(s, true);
    EXPECT_EQ(s.ErstesFeld, 40);
    EXPECT_EQ(s.LetztesFeld, 120);
    EXPECT_EQ(SteineZaehlen(s.Brett), 0);
}

}  // namespace
}  // namespace einsiedler
