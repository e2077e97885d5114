/*
 * Pins the move list's header and rows to exact text, so a changed column width fails.
 */
#include <gtest/gtest.h>

#include "board/Zugliste.h"

namespace einsiedler {
namespace {

TEST(Zugliste, KopfUndZugzeilenStimmenByteGenau) {
    EXPECT_EQ(KopfZeile(), "Zug   Von    Wie    Nach");
    EXPECT_EQ(KopfZeile().size(), 24u);
    EXPECT_EQ(ZugZeile(1, 58, 2, 84), "  1    58  Runter    84");
    EXPECT_EQ(ZugZeile(1, 86, 1, 84), "  1    86   Links    84");
    EXPECT_EQ(ZugZeile(12, 110, 4, 84), " 12   110    Hoch    84");
    // Right-aligned columns of 3, 6, 8 and 6 make 23.
    EXPECT_EQ(ZugZeile(31, 60, 3, 62).size(), 23u);
}

}  // namespace
}  // namespace einsiedler
