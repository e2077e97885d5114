#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/SucheAsm.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"
#include "solver/tabelle/Stellungstabelle.h"
#include "tests/kern/Vergleich.h"

namespace einsiedler {
namespace {

void Vorbereiten(Spielstand& s) {
    ASSERT_TRUE(SucheVorbereiten(s));
}

// The English board (grid columns and rows 1 to 7) with `steine` pegs drawn from `seed`.
Spielstand EnglischZufall(int steine, unsigned seed, bool mitZiel) {
    Spielstand s = stellungen::Vorlage("Englisch", false);
    vergleich::SteineVerteilen(s, steine, seed);
    if (mitZiel) s.Ziel = GitterZelle(4, 4);
    return s;
}

// A solvable position: `rueck` moves played backwards from a single peg on a hole drawn from
// `seed`, which is the target when `mitZiel` is set.
Spielstand EnglischRueckwaerts(int rueck, unsigned seed, bool mitZiel) {
    return vergleich::VonEinemStein(EnglischZufall(0, seed, false), rueck, seed, mitZiel);
}

using vergleich::Fall;
using vergleich::Stellung;

std::vector<Fall> Faelle() {
    std::vector<Fall> f = vergleich::KleineFormen();
    for (unsigned seed = 1; seed <= 8; ++seed)
        f.push_back({"Englisch12_" + std::to_string(seed), EnglischZufall(12, seed, seed % 2)});
    for (unsigned seed : {1, 2, 3, 4, 5, 6, 8, 9, 12}) {
        const int rueck = 10 + static_cast<int>(seed);
        const std::string n = std::to_string(rueck);
        f.push_back({"Rueckwaerts" + n, EnglischRueckwaerts(rueck, seed, false)});
        if (seed == 9 || seed == 12) continue;  // with the target too long for the plain search
        f.push_back({"RueckwaertsZiel" + n, EnglischRueckwaerts(rueck, seed, true)});
    }
    // Pegs outside the scan range are jumped over and landed on, but never moved.
    {
        Spielstand s = Stellung({"OO.O", "O.OO", "OOOO", ".OOO"});
        s.ErstesFeld = GitterZelle(0, 1);
        s.LetztesFeld = GitterZelle(2, 2);
        f.push_back({"EngeGrenzen", s});
    }
    for (Fall& fall : f)
        Vorbereiten(fall.s);
    return f;
}

void ErwarteGleich(const Spielstand& erwartet, bool erwartetGeloest, const Spielstand& s,
                   bool geloest, const SchnellErgebnis& e, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(geloest, erwartetGeloest);
    EXPECT_EQ(Dezimal(e.versuche), Dezimal(erwartet.Versuche));
    EXPECT_EQ(s.Versuche, erwartet.Versuche);
    EXPECT_EQ(s.Brett, erwartet.Brett);
    EXPECT_FALSE(e.abgebrochen);
    if (!geloest) return;
    for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
        SCOPED_TRACE(stufe);
        EXPECT_EQ(s.Von[stufe], erwartet.Von[stufe]);
        EXPECT_EQ(s.Ueber[stufe], erwartet.Ueber[stufe]);
        EXPECT_EQ(s.Nach[stufe], erwartet.Nach[stufe]);
        EXPECT_EQ(s.Wie[stufe], erwartet.Wie[stufe]);
        EXPECT_EQ(s.SuchFeld[stufe], erwartet.SuchFeld[stufe]);
        EXPECT_EQ(s.SuchRichtung[stufe], erwartet.SuchRichtung[stufe]);
    }
}

TEST(SucheSchnell, GleichtDerSucheAufRegisterebeneAuchMitKleinsterTabelle) {
    int geloeste = 0, ungeloeste = 0;
    for (const Fall& fall : Faelle()) {
        Spielstand erwartet = fall.s;
        bool erwartetGeloest = false;
        SucheAsm(erwartet, erwartetGeloest);
        (erwartetGeloest ? geloeste : ungeloeste)++;
        for (std::size_t bytes : {std::size_t{0}, std::size_t{4096}, std::size_t{64} << 20}) {
            Spielstand s = fall.s;
            bool geloest = !erwartetGeloest;
            SchnellOptionen optionen;
            optionen.speicherBytes = bytes;
            const SchnellErgebnis e = SucheSchnell(s, geloest, optionen);
            ErwarteGleich(erwartet, erwartetGeloest, s, geloest, e,
                          fall.name + " " + std::to_string(bytes));
            EXPECT_LE(e.spitzenBytes, std::max<std::size_t>(bytes, 256));
        }
    }
    // the table of cases covers both outcomes
    EXPECT_GT(geloeste, 5);
    EXPECT_GT(ungeloeste, 5);
}

// The English board with one vacancy at grid column x, row y, the hole as target or not: long
// enough for helpers.
Spielstand EnglischLeer(int x, int y, bool mitZiel) {
    Spielstand s = stellungen::VollBisAuf("Englisch", GitterZelle(x, y), mitZiel);
    Vorbereiten(s);
    return s;
}

// Helpers only store what they explored to the end, so neither their number nor their timing
// nor a table so small that they overwrite each other's entries changes the result.
TEST(SucheSchnell, GleichesErgebnisMitHelfernUndKleinerTabelle) {
    struct Leerstelle {
        int x, y;
        bool mitZiel;
    };
    const Leerstelle faelle[] = {{4, 3, false}, {2, 3, true}, {2, 5, true}, {7, 3, true}};
    for (const Leerstelle& f : faelle) {
        const Spielstand start = EnglischLeer(f.x, f.y, f.mitZiel);
        Spielstand erwartet = start;
        bool erwartetGeloest = false;
        SchnellOptionen einer;
        einer.faeden = 1;
        einer.speicherBytes = std::size_t{64} << 20;
        const SchnellErgebnis referenz = SucheSchnell(erwartet, erwartetGeloest, einer);
        erwartet.Versuche = static_cast<std::uint64_t>(referenz.versuche);
        for (int faeden : {1, 2, 4}) {
            for (std::size_t bytes :
                 {std::size_t{1} << 16, std::size_t{1} << 20, std::size_t{64} << 20}) {
                Spielstand s = start;
                bool geloest = !erwartetGeloest;
                SchnellOptionen optionen;
                optionen.faeden = faeden;
                optionen.speicherBytes = bytes;
                const SchnellErgebnis e = SucheSchnell(s, geloest, optionen);
                const std::string name = std::to_string(f.x) + "," + std::to_string(f.y) +
                                         (f.mitZiel ? " Ziel " : " ") + std::to_string(faeden) +
                                         " Fäden " + std::to_string(bytes);
                ErwarteGleich(erwartet, erwartetGeloest, s, geloest, e, name);
                EXPECT_EQ(Dezimal(e.versuche), Dezimal(referenz.versuche)) << name;
            }
        }
    }
}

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

Spielstand EnglischEckeMitZiel() {
    return EnglischLeer(3, 1, true);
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

Lochbits Schluessel(int i) {
    // spread over all 81 bits, so that the upper word takes part
    return (Lochbits{static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull} |
            (Lochbits{static_cast<std::uint64_t>(i) & 0x1FFFF} << 64));
}

// Entry i was stored with count 1000 + i and facts i: every entry found holds them, and
// nearly all are found.
template <typename Tabelle, typename Greife>
void ErwarteDieMeistenEintraege(const Tabelle& t, int n, Greife greife) {
    std::uint64_t gefunden = 0;
    for (int i = 0; i < n; ++i) {
        Zaehler128 zahl = 0;
        std::uint8_t merkmal = 0;
        if (!t.Finde(greife(i), zahl, merkmal)) continue;
        ++gefunden;
        EXPECT_EQ(zahl, static_cast<Zaehler128>(1000 + i));
        EXPECT_EQ(merkmal, static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(gefunden, t.Gespeichert());
    EXPECT_GT(gefunden, static_cast<std::uint64_t>(n) * 9 / 10);
}

TEST(SchnellTabelle, WaechstBisZumBudgetUndBehaeltDieEintraege) {
    SchnellTabelle t(std::size_t{1} << 20);  // 65536 entries at most
    EXPECT_EQ(t.SpitzenBytes(), std::size_t{1} << 18);
    constexpr int N = 40000;
    for (int i = 0; i < N; ++i)
        t.Speichere(Schluessel(i), 1000 + i, static_cast<std::uint8_t>(i));
    EXPECT_EQ(t.SpitzenBytes(), std::size_t{1} << 20);
    // A full bucket loses an entry when the table is less than half full or at its budget.
    ErwarteDieMeistenEintraege(t, N, [&](int i) { return t.Greife(Schluessel(i)); });
    Zaehler128 zahl;
    std::uint8_t merkmal;
    // the same low word with another upper part is another position
    EXPECT_FALSE(t.Finde(Schluessel(5) ^ (Lochbits{1} << 80), zahl, merkmal));
}

TEST(SchnellTabelle, VolleTabelleBehaeltDieGroesstenZahlen) {
    SchnellTabelle t(0);  // two buckets of four entries
    EXPECT_EQ(t.SpitzenBytes(), 128u);
    for (int i = 0; i < 1000; ++i)
        t.Speichere(Schluessel(i), 1000 - i);
    EXPECT_EQ(t.Gespeichert(), 8u);
    for (int i = 0; i < 3; ++i) {
        Zaehler128 zahl = 0;
        std::uint8_t merkmal;
        ASSERT_TRUE(t.Finde(Schluessel(i), zahl, merkmal)) << i;
        EXPECT_EQ(zahl, static_cast<Zaehler128>(1000 - i));
    }
}

TEST(SchnellTabelle, ZahlenWerdenGenauGehaltenOderGarNicht) {
    SchnellTabelle t(std::size_t{1} << 16);
    const Zaehler128 zwei64 = Zaehler128{1} << 64;
    t.Speichere(Schluessel(1), SchnellTabelle::GroessteZahl, 0xA5);
    t.Speichere(Schluessel(2), SchnellTabelle::GroessteZahl + 1);
    t.Speichere(Schluessel(3), zwei64 + 5);
    t.Speichere(Schluessel(4), 0);
    Zaehler128 zahl = 0;
    std::uint8_t merkmal = 0;
    ASSERT_TRUE(t.Finde(Schluessel(1), zahl, merkmal));
    EXPECT_EQ(Dezimal(zahl), Dezimal(SchnellTabelle::GroessteZahl));
    EXPECT_EQ(merkmal, 0xA5);
    for (int i : {2, 3, 4})
        EXPECT_FALSE(t.Finde(Schluessel(i), zahl, merkmal)) << i;
    EXPECT_EQ(t.Gespeichert(), 1u);
}

// Keys of 33 holes, as on the English board.
Lochbits Schluessel33(int i) {
    return Lochbits{(static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull) >> 31};
}

TEST(KompakteTabelle, WaechstBisZumBudgetUndBehaeltDieEintraege) {
    KompakteTabelle t(std::size_t{1} << 20, 33);  // 131072 entries at most
    EXPECT_EQ(t.SpitzenBytes(), std::size_t{1} << 18);
    constexpr int N = 80000;
    for (int i = 0; i < N; ++i)
        Ablegen(t, t.Greife(Schluessel33(i)), 1000 + i, static_cast<std::uint8_t>(i));
    EXPECT_EQ(t.SpitzenBytes(), std::size_t{1} << 20);
    // The entries moved by each doubling keep their counts and facts.
    ErwarteDieMeistenEintraege(t, N, [&](int i) { return t.Greife(Schluessel33(i)); });
    Zaehler128 zahl;
    std::uint8_t merkmal;
    EXPECT_FALSE(t.Finde(t.Greife(Schluessel33(N + 1)), zahl, merkmal));
}

TEST(KompakteTabelle, VolleTabelleBehaeltDieGroesstenZahlen) {
    KompakteTabelle t(0, 33);  // two buckets of eight entries
    EXPECT_EQ(t.SpitzenBytes(), 128u);
    for (int i = 0; i < 1000; ++i)
        t.Speichere(t.Greife(Schluessel33(i)), 1000 - i, 0, true);
    EXPECT_EQ(t.Gespeichert(), 16u);
    for (int i = 0; i < 7; ++i) {
        Zaehler128 zahl = 0;
        std::uint8_t merkmal;
        ASSERT_TRUE(t.Finde(t.Greife(Schluessel33(i)), zahl, merkmal)) << i;
        EXPECT_EQ(zahl, static_cast<Zaehler128>(1000 - i));
    }
}

TEST(KompakteTabelle, ZahlenWerdenGenauGehaltenOderGarNicht) {
    // The count has the bits the key leaves: more as the table grows.
    for (int loecher : {16, 33, KompakteTabelle::HoechstLoecher}) {
        SCOPED_TRACE(loecher);
        KompakteTabelle t(std::size_t{1} << 20, loecher);
        const Zaehler128 groesste = t.GroessteZahl();
        EXPECT_GE(groesste, (Zaehler128{1} << 24) - 1);
        auto greife = [&](int i) { return t.Greife(Lochbits{static_cast<std::uint64_t>(i)}); };
        t.Speichere(greife(1), groesste, 0xA5, true);
        t.Speichere(greife(2), groesste + 1, 0, true);
        t.Speichere(greife(3), 0, 0, true);
        Zaehler128 zahl = 0;
        std::uint8_t merkmal = 0;
        ASSERT_TRUE(t.Finde(greife(1), zahl, merkmal));
        EXPECT_EQ(Dezimal(zahl), Dezimal(groesste));
        EXPECT_EQ(merkmal, 0xA5);
        for (int i : {2, 3})
            EXPECT_FALSE(t.Finde(greife(i), zahl, merkmal)) << i;
        EXPECT_EQ(t.Gespeichert(), 1u);
        t.Verdoppeln();
        EXPECT_EQ(t.SpitzenBytes(), std::size_t{1} << 19);
        EXPECT_EQ(t.GroessteZahl(), 2 * groesste + 1);
        ASSERT_TRUE(t.Finde(greife(1), zahl, merkmal));
        EXPECT_EQ(Dezimal(zahl), Dezimal(groesste));
    }
}

}  // namespace
}  // namespace einsiedler
