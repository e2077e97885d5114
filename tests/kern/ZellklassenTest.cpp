#include <gtest/gtest.h>

#include <cstdint>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/Vorbereitung.h"
#include "solver/Zellklassen.h"
#include "tests/kern/Vergleich.h"

namespace einsiedler {
namespace {

// The full sample board `name` but for the hole `loch`, with the target `ziel`, prepared.
Spielstand VollBisAuf(const char* name, int loch, std::uint8_t ziel) {
    Spielstand s = stellungen::VollBisAuf(name, loch, false);
    s.Ziel = ziel;
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

TEST(Zellklassen, EntscheidenBekannteStarts) {
    // English centre to centre is solvable, centre to the left hole of the top row is not; the
    // French centre to centre is not.
    EXPECT_TRUE(ZellklassenErlaubenLoesung(VollBisAuf("Englisch", Mittelfeld, Mittelfeld)));
    EXPECT_FALSE(ZellklassenErlaubenLoesung(VollBisAuf("Englisch", Mittelfeld, GitterZelle(3, 1))));
    EXPECT_FALSE(ZellklassenErlaubenLoesung(VollBisAuf("Franzoesisch", Mittelfeld, Mittelfeld)));
    // one jump flips all six parities
    Spielstand s = vergleich::Stellung({"OO."});
    ASSERT_TRUE(SucheVorbereiten(s));
    const std::uint8_t vorher = ZellklassenParitaeten(s.Brett);
    s.Brett[GitterZelle(0, 0)] = s.Brett[GitterZelle(1, 0)] = Leer;
    s.Brett[GitterZelle(2, 0)] = Stein;
    EXPECT_EQ(ZellklassenParitaeten(s.Brett), vorher ^ 0x3F);
}

}  // namespace
}  // namespace einsiedler
