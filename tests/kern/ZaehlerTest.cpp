/*
 * Checks the decimal text of 128-bit counts, plain and grouped by thousands, on both sides of the
 * 64-bit limit.
 */
#include <gtest/gtest.h>

#include <utility>

#include "solver/Zaehler.h"

namespace einsiedler {
namespace {

TEST(Zaehler, DezimalZaehltUeber64BitGenau) {
    EXPECT_EQ(Dezimal(0), "0");
    EXPECT_EQ(Dezimal(4294967296ull), "4294967296");
    // The one must be 128 bits wide before the shift; shifting a 64-bit value by 64 is undefined.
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
    // A separator may have several characters, and eight digits leave a leading group of two.
    EXPECT_EQ(Gruppiert(12345678, ", "), "12, 345, 678");
}

}  // namespace
}  // namespace einsiedler
