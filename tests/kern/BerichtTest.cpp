/*
 * Checks the lines of the report on a search, built from a Spielstand filled in by hand instead of
 * by a search. One state passes through three endings: solved, unsolvable and aborted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Brett.h"
#include "solver/Bericht.h"

namespace einsiedler {
namespace {

TEST(Bericht, LoesungKeineLoesungUndAbbruch) {
    Spielstand s;
    s.ZugAnzahl = 1;
    s.Geloest = true;
    // The record of moves starts at index 1, not 0.
    s.Von[1] = 57;
    s.Wie[1] = 3;
    s.Nach[1] = 59;
    s.Versuche = 1;
    EXPECT_EQ(BerichtZeilen(s, 0.004, s.Versuche, false, ","),
              (std::vector<std::string>{"Rechenzeit=0,00 Sek.", "Versuche: 1", "",
                                        "Zug   Von    Wie    Nach", "  1    57  Rechts    59"}));
    // ZugAnzahl is still 1, yet no move may be listed.
    s.Geloest = false;
    // More than 32 bits can hold.
    s.Versuche = 5000000000ull;
    EXPECT_EQ(BerichtZeilen(s, 12.345, s.Versuche, false),
              (std::vector<std::string>{"Rechenzeit=12.35 Sek.", "Versuche: 5000000000",
                                        "Es gibt keine Lösung!!"}));
    EXPECT_EQ(BerichtZeilen(s, 1.0, s.Versuche, true).back(), "Die Suche wurde abgebrochen!!");
}

}  // namespace
}  // namespace einsiedler
