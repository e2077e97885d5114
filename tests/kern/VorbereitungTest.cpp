#include <gtest/gtest.h>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/Vorbereitung.h"

namespace einsiedler {
namespace {

TEST(SucheVorbereiten, ZaehltSteineUndLeertProtokollUndCursor) {
    Spielstand s = stellungen::VollBisAuf("Englisch", Mittelfeld, false);
    ASSERT_TRUE(SucheVorbereiten(s));
    s.Von.fill(7);
    s.SuchRichtung.fill(3);
    s.Versuche = 99;
    s.Brett[44] = Leer;  // one peg fewer: 30 moves
    ASSERT_TRUE(SucheVorbereiten(s));
    EXPECT_EQ(s.ZugAnzahl, 30);
    EXPECT_EQ(s.Startstellung, s.Brett);
    EXPECT_EQ(s.Versuche, 0u);
    EXPECT_EQ(s.SuchAnfang, s.ErstesFeld - 1);
    EXPECT_EQ(s.Von[0], 7);  // entry 0 is never used and left alone
    EXPECT_EQ(s.SuchRichtung[0], 3);
    for (int i = 1; i < BrettZellen; ++i) {
        ASSERT_EQ(s.Von[i], 0) << i;
        ASSERT_EQ(s.SuchRichtung[i], 0) << i;
    }
}

TEST(SucheVorbereiten, LehntEinBrettOhneSteineAb) {
    Spielstand s;  // start-up state: all Rand
    s.Versuche = 5;
    s.Startstellung[84] = Stein;
    EXPECT_FALSE(SucheVorbereiten(s));
    EXPECT_EQ(s.ZugAnzahl, 0);
    EXPECT_EQ(s.Startstellung[84], Stein);  // nothing beyond the clearing happens
}

}  // namespace
}  // namespace einsiedler
