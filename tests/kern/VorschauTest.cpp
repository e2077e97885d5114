// The outlook of the count by layers on the layers of real trees: it never says that a tree
// needs less than it takes where that would let a sweep begin that cannot end, it refuses no
// tree that fits, and its need is near the truth once the layers have some size.
#include "solver/schichten/Vorschau.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace einsiedler::schichten {
namespace {

constexpr std::size_t Zelle = 12;  // bytes of a class in a packed layer
constexpr double Fuellung = 0.9;
constexpr std::size_t Neben = std::size_t{115} << 20;  // what the sweep holds beside a layer
constexpr double GiB = 1024.0 * 1024 * 1024;

// The classes of each layer of the French board's centre start, from 36 pegs down: its largest
// layer has 53,371,113 classes, and its count took 1.91 GiB at most.
const std::vector<std::uint64_t> FranzoesischMitte = {
    1,        1,        3,        15,       70,       341,      1604,     6950,     27948,
    102261,   335839,   984710,   2558220,  5858375,  11789357, 20795984, 32106854, 43386122,
    51362742, 53371113, 48801369, 39361771, 28039820, 17646892, 9813533,  4808524,  2068047,
    776914,   253243,   70245,    16690,    3350,     536,      62,       11};
constexpr double FranzoesischMitteGiB = 1.91;

// The first layers of the diamond board's centre start, from 40 pegs down: a tree whose largest
// layer is beyond 300 million classes.
const std::vector<std::uint64_t> RauteMitte = {
    1,      1,      4,       17,      84,       426,      2073,     9410,     40023,
    156339, 555914, 1788912, 5174328, 13396200, 30960102, 63720251, 116651800};

struct Blick {
    bool sicher;
    double mindestensGiB, bedarfGiB, platteGiB, restSekunden;
};

std::vector<Blick> Verfolgen(const std::vector<std::uint64_t>& schichten, int oben) {
    Vorschau v(Zelle, Fuellung);
    std::vector<Blick> blicke;
    for (std::size_t i = 0; i < schichten.size(); ++i) {
        v.Gepackt(schichten[i], oben - static_cast<int>(i), Neben);
        blicke.push_back({v.Sicher(), v.Mindestens() / GiB, v.Bedarf() / GiB, v.Platte() / GiB,
                          v.RestSekunden()});
    }
    return blicke;
}

// On the French centre start: no projection from the small layers at the top; from the layers
// of 100,000 classes on, the low one stays under what the count took (so no budget it fits is
// refused) and the need with its margin lies between that and twice it.
TEST(Vorschau, FranzoesischeMitte) {
    const std::vector<Blick> blicke = Verfolgen(FranzoesischMitte, 36);
    for (std::size_t i = 0; i < blicke.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i) + " of " + std::to_string(FranzoesischMitte[i]) +
                     " classes");
        const Blick& b = blicke[i];
        if (FranzoesischMitte[i] < 100000 && i < 20) {
            EXPECT_FALSE(b.sicher);
            continue;
        }
        if (!b.sicher) continue;
        EXPECT_LT(b.mindestensGiB, FranzoesischMitteGiB);
        // up to the largest layer, where the tree's need is still ahead
        if (i <= 19) {
            EXPECT_GE(b.bedarfGiB, 0.9 * FranzoesischMitteGiB);
            EXPECT_LE(b.bedarfGiB, 2 * FranzoesischMitteGiB);
            EXPECT_GT(b.restSekunden, 0);
            EXPECT_GT(b.platteGiB, 0);
        }
    }
    EXPECT_TRUE(blicke[9].sicher);  // 102,261 classes, after the growth fell twice
}

// On the diamond's centre start the low projection passes half a gigabyte while the layers are
// small: a budget of 512 MiB is refused before the count holds more than a few dozen MiB.
TEST(Vorschau, RauteVorDemWachsen) {
    const std::vector<Blick> blicke = Verfolgen(RauteMitte, 40);
    std::size_t ab = blicke.size();
    for (std::size_t i = 0; i < blicke.size(); ++i)
        if (blicke[i].sicher && blicke[i].mindestensGiB > 0.5) {
            ab = i;
            break;
        }
    ASSERT_LT(ab, blicke.size());
    EXPECT_LE(RauteMitte[ab] * Zelle, std::size_t{64} << 20);
    // what it says it would need then: beyond what the French board's largest tree takes
    EXPECT_GT(blicke[ab].bedarfGiB, 7);
}

TEST(Vorschau, MengeUndDauer) {
    EXPECT_EQ(Menge(std::size_t{512} << 20), "512 MiB");
    EXPECT_EQ(Menge((std::size_t{1} << 20) + 1), "2 MiB");
    EXPECT_EQ(Menge(std::size_t{3} << 30), "3.0 GiB");
    const std::pair<double, const char*> dauern[] = {
        {0.2, "1 Sekunde"},   {40, "40 Sekunden"}, {89, "89 Sekunden"},   {600, "10 Minuten"},
        {3600, "60 Minuten"}, {7200, "2 Stunden"}, {86400, "24 Stunden"}, {5 * 86400, "5 Tage"},
    };
    for (const auto& [sekunden, text] : dauern)
        EXPECT_EQ(Dauer(sekunden), text) << sekunden;
}

}  // namespace
}  // namespace einsiedler::schichten
