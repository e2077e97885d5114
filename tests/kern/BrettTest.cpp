#include <gtest/gtest.h>

#include <algorithm>

#include "board/Brett.h"
#include "board/Zugliste.h"
#include "solver/Bericht.h"
#include "solver/Zaehler.h"

namespace einsiedler {
namespace {

TEST(Geometrie, JederSprungAusDemInnenfeldBleibtImBrettUndInZeileOderSpalte) {
    int innen = 0;
    for (int feld = 0; feld < BrettZellen; ++feld) {
        if (!IstInnenfeld(feld)) continue;
        ++innen;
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

TEST(Zugliste, KopfUndZugzeilenStimmenByteGenau) {
    EXPECT_EQ(KopfZeile(), "Zug   Von    Wie    Nach");
    EXPECT_EQ(KopfZeile().size(), 24u);
    EXPECT_EQ(ZugZeile(1, 58, 2, 84), "  1    58  Runter    84");
    EXPECT_EQ(ZugZeile(1, 86, 1, 84), "  1    86   Links    84");
    EXPECT_EQ(ZugZeile(12, 110, 4, 84), " 12   110    Hoch    84");
    EXPECT_EQ(ZugZeile(31, 60, 3, 62).size(), 23u);
}

TEST(Zaehler, DezimalZaehltUeber64BitGenau) {
    EXPECT_EQ(Dezimal(0), "0");
    EXPECT_EQ(Dezimal(4294967296ull), "4294967296");
    const Zaehler128 zwei64 = Zaehler128{1} << 64;
    EXPECT_EQ(Dezimal(zwei64), "18446744073709551616");
    EXPECT_EQ(Dezimal(~Zaehler128{0}), "340282366920938463463374607431768211455");
}

TEST(Zaehler, GruppiertInDreiergruppenVonRechts) {
    const std::pair<Zaehler128, const char*> faelle[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {1937272173444ull, "1.937.272.173.444"},
        {Zaehler128{1} << 64, "18.446.744.073.709.551.616"},
    };
    for (const auto& [wert, text] : faelle)
        EXPECT_EQ(Gruppiert(wert, "."), text);
    EXPECT_EQ(Gruppiert(12345678, ", "), "12, 345, 678");
}

TEST(Bericht, LoesungKeineLoesungUndAbbruch) {
    Spielstand s;
    s.ZugAnzahl = 1;
    s.Geloest = true;
    s.Von[1] = 57;
    s.Wie[1] = 3;
    s.Nach[1] = 59;
    s.Versuche = 1;
    EXPECT_EQ(BerichtZeilen(s, 0.004, s.Versuche, false, ","),
              (std::vector<std::string>{"Rechenzeit=0,00 Sek.", "Versuche: 1", "",
                                        "Zug   Von    Wie    Nach", "  1    57  Rechts    59"}));
    s.Geloest = false;
    s.Versuche = 5000000000ull;
    EXPECT_EQ(BerichtZeilen(s, 12.345, s.Versuche, false),
              (std::vector<std::string>{"Rechenzeit=12.35 Sek.", "Versuche: 5000000000",
                                        "Es gibt keine Lösung!!"}));
    EXPECT_EQ(BerichtZeilen(s, 1.0, s.Versuche, true).back(), "Die Suche wurde abgebrochen!!");
}

}  // namespace
}  // namespace einsiedler
