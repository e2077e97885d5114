#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "solver/Zaehler.h"
#include "solver/tabelle/Stellungstabelle.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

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
