#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "board/Brett.h"
#include "setup/Stellungsbau.h"
#include "tests/kern/LeereVorlage.h"

namespace einsiedler {
namespace {

using namespace vorlage;

TEST(Stellungsbau, FuellenUndLeerenNehmenDasZiel) {
    Spielstand s = Vorlage({44, 45, Mittelfeld});
    s.Ziel = 45;
    BrettBelegen(s, true);
    EXPECT_EQ(SteineZaehlen(s.Brett), 3);
    EXPECT_EQ(s.Ziel, 0);
    BrettBelegen(s, false);
    EXPECT_EQ(SteineZaehlen(s.Brett), 0);
    EXPECT_EQ(s.Brett[44], Leer);

    Spielstand leer;
    BrettBelegen(leer, true);
    EXPECT_TRUE(AllesRand(leer.Brett));
}

TEST(Stellungsbau, AktivSetztDieMitteNurWennSieEinLochIst) {
    struct Fall {
        bool mitteLoch;
        std::uint8_t zielVorher;
        bool aktiv;
        std::uint8_t zielNachher;
    };
    for (const Fall f : {Fall{true, 0, true, Mittelfeld}, Fall{true, 44, true, Mittelfeld},
                         Fall{false, 0, true, 0}, Fall{false, 44, true, 44},
                         Fall{true, Mittelfeld, false, 0}, Fall{false, 44, false, 0}}) {
        Spielstand s = f.mitteLoch ? Vorlage({44, Mittelfeld}) : Vorlage({44});
        s.Ziel = f.zielVorher;
        ZielNachAktiv(s, f.aktiv);
        EXPECT_EQ(s.Ziel, f.zielNachher)
            << f.mitteLoch << " " << int(f.zielVorher) << " " << f.aktiv;
    }
}

TEST(Stellungsbau, KlicksSetzenSteineUndZielNurInLoechern) {
    Spielstand s = Vorlage({44, 45});
    SteinUmschalten(s, 44);
    EXPECT_EQ(s.Brett[44], Stein);
    SteinUmschalten(s, 44);
    EXPECT_EQ(s.Brett[44], Leer);
    SteinUmschalten(s, 46);
    EXPECT_EQ(s.Brett[46], Rand);

    s.Brett[45] = Stein;
    ZielSetzen(s, 45);
    EXPECT_EQ(s.Ziel, 45);
    ZielSetzen(s, 46);
    EXPECT_EQ(s.Ziel, 45);
    ZielSetzen(s, 44);
    EXPECT_EQ(s.Ziel, 44);
}

}  // namespace
}  // namespace einsiedler
