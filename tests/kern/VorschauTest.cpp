// The outlook of the count by layers on the layers of real trees: it never says that a tree
// needs less than it takes where that would let a sweep begin that cannot end, it refuses no
// tree that fits, and its need is near the truth once the layers have some size. Its disk
// follows the compact form of the layers, whose bytes a class grow with its count.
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
// 256 buckets, their rests spread over 2^29 values: the French board's layers
constexpr double Faecher = 256, Spanne = 0x1p29;
constexpr std::size_t Neben = std::size_t{115} << 20;  // what the sweep holds beside a layer
constexpr double GiB = 1024.0 * 1024 * 1024;

// A layer: its classes, and the bytes and bits of its counts in the compact form, each on
// average.
struct Lage {
    std::uint64_t klassen;
    double zahlBytes, zahlBits;
};

// The layers of the French board's centre start, from 36 pegs down. Its largest layer has
// 53,371,113 classes; its count in one part, the parent packed compactly, took 1.47 GiB at most
// (at 1700 MiB); at 1024 MiB with the disk 0.68 GB there, where the compact forms of its
// largest two neighbouring layers (17 and 16 pegs) take 0.70 GB.
const std::vector<Lage> FranzoesischMitte = {
    {1, 1.000, 1.00},         {1, 1.000, 3.00},         {3, 1.000, 3.67},
    {15, 1.000, 4.13},        {70, 1.000, 4.54},        {341, 1.009, 5.19},
    {1604, 1.093, 6.00},      {6950, 1.402, 7.02},      {27948, 1.675, 8.23},
    {102261, 1.829, 9.65},    {335839, 1.980, 11.24},   {984710, 2.285, 12.98},
    {2558220, 2.584, 14.89},  {5858375, 2.832, 16.96},  {11789357, 3.169, 19.19},
    {20795984, 3.520, 21.58}, {32106854, 3.865, 24.11}, {43386122, 4.261, 26.79},
    {51362742, 4.652, 29.58}, {53371113, 5.071, 32.47}, {48801369, 5.483, 35.43},
    {39361771, 5.928, 38.44}, {28039820, 6.351, 41.51}, {17646892, 6.803, 44.60},
    {9813533, 7.244, 47.71},  {4808524, 7.686, 50.82},  {2068047, 8.135, 53.92},
    {776914, 8.564, 56.98},   {253243, 8.999, 59.98},   {70245, 9.418, 62.92},
    {16690, 9.816, 65.71},    {3350, 10.209, 68.42},    {536, 10.571, 70.87},
    {62, 10.790, 72.69},      {11, 10.909, 74.27}};
constexpr std::size_t FranzoesischMitteGroesste = 19;
constexpr double FranzoesischMitteGiB = 1.47;
constexpr double FranzoesischMittePaarGB = 0.703;

// The layers of the French board's start with hole 57 empty, without target, from 36 pegs
// down: the largest kind of tree of its single vacancies. Its counts grow from a byte to
// eleven. Its count at 3072 MiB with the disk took 2.76 GB there (the layers of 18 and 17
// pegs), where the compact forms of its largest two neighbouring layers (17 and 16 pegs) take
// 2.84 GB; in memory alone it does not fit into 3 GiB, even in parts.
const std::vector<Lage> Loch57 = {
    {1, 1.000, 1.00},          {2, 1.000, 1.00},          {9, 1.000, 1.00},
    {52, 1.000, 1.23},         {274, 1.000, 1.61},        {1380, 1.000, 2.26},
    {6618, 1.000, 3.10},       {29447, 1.009, 4.09},      {120646, 1.114, 5.32},
    {449833, 1.404, 6.76},     {1509235, 1.668, 8.36},    {4520061, 1.860, 10.13},
    {11970915, 2.139, 12.08},  {27805704, 2.478, 14.20},  {56301371, 2.775, 16.50},
    {99017967, 3.140, 18.96},  {151153780, 3.512, 21.58}, {200830062, 3.899, 24.31},
    {233364101, 4.312, 27.14}, {238330496, 4.714, 30.05}, {214752801, 5.153, 33.01},
    {171162844, 5.565, 36.01}, {120796079, 6.015, 39.06}, {75476081, 6.441, 42.13},
    {41694137, 6.893, 45.21},  {20304753, 7.326, 48.31},  {8674155, 7.774, 51.39},
    {3233741, 8.204, 54.45},   {1043719, 8.633, 57.46},   {287991, 9.064, 60.40},
    {67027, 9.460, 63.23},     {13014, 9.831, 65.91},     {2002, 10.203, 68.40},
    {252, 10.563, 70.64},      {27, 10.778, 72.22}};
constexpr std::size_t Loch57Groesste = 19;
constexpr double Loch57PaarGB = 2.84;

// The first layers of the diamond board's centre start, from 40 pegs down: a tree whose largest
// layer is beyond 300 million classes.
const std::vector<std::uint64_t> RauteMitte = {
    1,      1,      4,       17,      84,       426,      2073,     9410,     40023,
    156339, 555914, 1788912, 5174328, 13396200, 30960102, 63720251, 116651800};

struct Blick {
    bool sicher;
    double mindestensGiB, bedarfGiB, platteGB, platteMindestensGB, restSekunden;
};

std::vector<Blick> Verfolgen(const std::vector<Lage>& schichten, int oben) {
    Vorschau v(Zelle, Fuellung, Faecher, Spanne);
    std::vector<Blick> blicke;
    for (std::size_t i = 0; i < schichten.size(); ++i) {
        const auto klassen = static_cast<double>(schichten[i].klassen);
        v.Gepackt(schichten[i].klassen, oben - static_cast<int>(i), Neben,
                  static_cast<std::uint64_t>(klassen * schichten[i].zahlBytes),
                  static_cast<std::uint64_t>(klassen * schichten[i].zahlBits));
        blicke.push_back({v.Sicher(), v.Mindestens() / GiB, v.Bedarf() / GiB, v.Platte() / 1e9,
                          v.PlatteMindestens() / 1e9, v.RestSekunden()});
    }
    return blicke;
}

// On the French centre start: no projection from the small layers at the top; from the layers
// of 100,000 classes on, the low one stays under what the count in one part took (so no budget
// it fits is refused) and the need with its margin lies between that and twice it.
TEST(Vorschau, FranzoesischeMitte) {
    const std::vector<Blick> blicke = Verfolgen(FranzoesischMitte, 36);
    for (std::size_t i = 0; i < blicke.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i) + " of " +
                     std::to_string(FranzoesischMitte[i].klassen) + " classes");
        const Blick& b = blicke[i];
        if (FranzoesischMitte[i].klassen < 100000 && i < FranzoesischMitteGroesste) {
            EXPECT_FALSE(b.sicher);
            continue;
        }
        if (!b.sicher) continue;
        EXPECT_LT(b.mindestensGiB, FranzoesischMitteGiB);
        // up to the largest layer, where the tree's need is still ahead
        if (i <= FranzoesischMitteGroesste) {
            EXPECT_GE(b.bedarfGiB, 0.9 * FranzoesischMitteGiB);
            EXPECT_LE(b.bedarfGiB, 2 * FranzoesischMitteGiB);
            EXPECT_GT(b.restSekunden, 0);
        }
    }
    EXPECT_TRUE(blicke[9].sicher);  // 102,261 classes, after the growth fell twice
}

// The disk of the two largest layers, on trees whose counts grow from one byte to eleven: at
// twelve bytes a class (the packed cells) the figure would be twice what they take. Up to the
// largest layer the low projection stays below what they take, so that no disk that holds them
// is refused; the figure with its margin is above it, and from the layers of 20 million classes
// on within half as much again.
TEST(Vorschau, PlatteFolgtDerKompaktenForm) {
    struct Baum {
        const char* name;
        const std::vector<Lage>& schichten;
        std::size_t groesste;
        double paarGB;
    };
    const Baum baeume[] = {
        {"Mitte", FranzoesischMitte, FranzoesischMitteGroesste, FranzoesischMittePaarGB},
        {"Loch 57", Loch57, Loch57Groesste, Loch57PaarGB},
    };
    for (const Baum& baum : baeume) {
        const std::vector<Blick> blicke = Verfolgen(baum.schichten, 36);
        int gesehen = 0;
        for (std::size_t i = 0; i <= baum.groesste; ++i) {
            const Blick& b = blicke[i];
            if (!b.sicher) continue;
            SCOPED_TRACE(std::string(baum.name) + ", layer " + std::to_string(i) + " of " +
                         std::to_string(baum.schichten[i].klassen) + " classes");
            ++gesehen;
            EXPECT_LE(b.platteMindestensGB, baum.paarGB);
            EXPECT_GE(b.platteGB, baum.paarGB);
            EXPECT_LE(b.platteGB, 3 * baum.paarGB);
            if (baum.schichten[i].klassen >= 20'000'000) {
                EXPECT_LE(b.platteGB, 1.5 * baum.paarGB);
            }
        }
        EXPECT_GE(gesehen, 8) << baum.name;
    }
}

// The tree of hole 57 does not fit into 3 GiB in memory alone: the low projection says so
// before the count holds its layer of 100 million classes, and not while the layers are small.
TEST(Vorschau, Loch57PasstNichtIn3GiB) {
    const std::vector<Blick> blicke = Verfolgen(Loch57, 36);
    std::size_t ab = blicke.size();
    for (std::size_t i = 0; i < blicke.size(); ++i)
        if (blicke[i].sicher && blicke[i].mindestensGiB > 3) {
            ab = i;
            break;
        }
    ASSERT_LT(ab, blicke.size());
    EXPECT_LE(Loch57[ab].klassen, 100'000'000u);
    EXPECT_GE(Loch57[ab].klassen, 10'000'000u);
}

// On the diamond's centre start the low projection passes half a gigabyte while the layers are
// small: a budget of 512 MiB is refused before the count holds more than a few dozen MiB.
TEST(Vorschau, RauteVorDemWachsen) {
    // its counts taken at a byte each, less than they take: the projection is lower than with
    // its own counts
    std::vector<Lage> schichten;
    for (const std::uint64_t klassen : RauteMitte)
        schichten.push_back({klassen, 1, 1});
    const std::vector<Blick> blicke = Verfolgen(schichten, 40);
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
