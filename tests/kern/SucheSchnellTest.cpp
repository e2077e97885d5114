#include <gtest/gtest.h>

#include <atomic>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"
#include "tests/kern/Vergleich.h"

namespace einsiedler {
namespace {

void Vorbereiten(Spielstand& s) {
    ASSERT_TRUE(SucheVorbereiten(s));
}

using vergleich::Stellung;

TEST(SucheSchnell, ZweiSteineMitUndOhneZiel) {
    Spielstand s = Stellung({"##.OO."});
    Vorbereiten(s);
    bool geloest = false;
    EXPECT_EQ(SucheSchnell(s, geloest).versuche, 1u);
    EXPECT_TRUE(geloest);
    EXPECT_EQ(s.Von[1], GitterZelle(3, 0));
    EXPECT_EQ(s.Wie[1], 3);

    Spielstand z = Stellung({"##.OO."}, 2, 0);
    Vorbereiten(z);
    EXPECT_EQ(SucheSchnell(z, geloest).versuche, 2u);
    EXPECT_TRUE(geloest);
    EXPECT_EQ(z.Von[1], GitterZelle(4, 0));
    EXPECT_EQ(z.Wie[1], 1);
    EXPECT_EQ(z.Brett[GitterZelle(2, 0)], Stein);
}

// The English board full but for the left hole of the top row, which is the target.
Spielstand EnglischEckeMitZiel() {
    Spielstand s = stellungen::VollBisAuf("Englisch", GitterZelle(3, 1), true);
    Vorbereiten(s);
    return s;
}

TEST(SucheSchnell, AbbruchVorDemStartUndWaehrendDerSuche) {
    const Spielstand start = EnglischEckeMitZiel();
    for (int faeden : {1, 4}) {
        SCOPED_TRACE(faeden);
        std::atomic<bool> abbruch{true};
        SchnellOptionen optionen;
        optionen.faeden = faeden;
        optionen.abbruch = &abbruch;
        Spielstand s = start;
        bool geloest = true;
        SchnellErgebnis e = SucheSchnell(s, geloest, optionen);
        EXPECT_TRUE(e.abgebrochen);
        EXPECT_FALSE(geloest);
        EXPECT_EQ(s.Brett, start.Brett);

        // The progress report is the first chance after a quarter of a second: abort there.
        abbruch = false;
        Zaehler128 gemeldet = 0;
        int meldungen = 0;
        optionen.fortschritt = [&](Zaehler128 versuche, std::uint64_t) {
            gemeldet = versuche;
            ++meldungen;
            abbruch = true;
        };
        s = start;
        e = SucheSchnell(s, geloest, optionen);
        EXPECT_TRUE(e.abgebrochen);
        EXPECT_FALSE(geloest);
        EXPECT_EQ(s.Brett, start.Brett);
        EXPECT_EQ(meldungen, 1);
        EXPECT_GT(gemeldet, 0u);
        EXPECT_GE(e.versuche, gemeldet);
    }
}

}  // namespace
}  // namespace einsiedler
