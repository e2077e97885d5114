// einsiedler-loesen --pruefen and --tipp: the verdict on the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/Brett.h"
#include "board/Zugliste.h"
#include "files/Datei.h"
#include "files/Schablonendatei.h"
#include "files/Stellungsdatei.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;

// One finished run of the solver, with standard output split into lines and the error text kept
// whole. The status starts at -1, a value that none of the tests expects.
struct Lauf {
    int status = -1;
    std::vector<std::string> aus;
    std::string fehler;
};

// Runs the solver as a program of its own, once per Starten call, so that the tests judge it by
// status, output and error text alone. googletest builds a new fixture for each test, so no member
// carries over from one to the next.
class Pruefen : public ::testing::Test {
  protected:
    Lauf Starten(const std::vector<std::string>& argumente) {
        const auto lauf = pruefstand::Starten(EINSIEDLER_LOESER, argumente, ordner.pfad());
        Lauf ergebnis{lauf.status, {}, lauf.fehler};
        // getline drops the line end and adds no entry after a final one: "lösbar\n" gives one
        // line, and no output gives an empty vector. The size checks in the tests rely on both.
        std::istringstream ein(lauf.aus);
        for (std::string zeile; std::getline(ein, zeile);)
            ergebnis.aus.push_back(zeile);
        return ergebnis;
    }
    static std::string Beispiel(const std::string& pfad) {
        return (fs::path(EINSIEDLER_QUELLEN) / pfad).string();
    }
    pruefstand::Ordner ordner{"pruefentest"};
};

// The search is the reference, so no expected verdict is listed beside the positions. Should both
// runs be refused with status 2, the statuses would agree, but the checks of the output would
// still fail.
TEST_F(Pruefen, SagtLoesbarOderNichtWieDieSucheMitIhremRueckgabewert) {
    for (const char* stellung :
         {"Stellungen/Englisch/Mitte.sol", "Stellungen/Englisch/MitteMitZiel.sol",
          "Stellungen/Englisch/Rest4MitZiel.sol", "Stellungen/Englisch/Rest6.sol",
          "Stellungen/Englisch/ZweiGetrennt.sol", "Stellungen/Franzoesisch/Rest10MitZiel.sol",
          "Stellungen/Raute/Rest14.sol"}) {
        SCOPED_TRACE(stellung);
        const auto suche =
            Starten({"--variante", "schnell", "--speicher", "64", Beispiel(stellung)});
        const auto lauf = Starten({"--pruefen", Beispiel(stellung)});
        EXPECT_EQ(lauf.status, suche.status) << lauf.fehler;
        // This has to be an ASSERT, since the next check reads aus[0], which an empty output does
        // not have.
        ASSERT_EQ(lauf.aus.size(), 1u);
        EXPECT_EQ(lauf.aus[0], lauf.status == 0 ? "lösbar" : "nicht lösbar");
        EXPECT_EQ(lauf.fehler, "");
    }
    // the French board from the hole above the centre, against the template file
    const auto frz = Starten({"--pruefen", "--schablone", Beispiel("Schablonen/Franzoesisch.fld"),
                              Beispiel("Stellungen/Franzoesisch/ObenMitte.sol")});
    EXPECT_EQ(frz.status, 0);
}

TEST_F(Pruefen, TippGibtDieZugzeileDesErstenGutenZuges) {
    // From the centre start the first legal move in the order of the searches is the peg of
    // cell 58 jumping down; by symmetry it keeps the game solvable.
    const auto lauf =
        Starten({"--pruefen", "--tipp", Beispiel("Stellungen/Englisch/MitteMitZiel.sol")});
    EXPECT_EQ(lauf.status, 0) << lauf.fehler;
    ASSERT_EQ(lauf.aus.size(), 2u);
    EXPECT_EQ(lauf.aus[0], "lösbar");
    // Cell 84 is 58 + 2 * 13, two rows down on a board 13 cells wide; the peg jumped over is on
    // 71.
    EXPECT_EQ(lauf.aus[1], ZugZeile(1, 58, 2, 84));

    // --tipp alone asks for the verdict too; after the hinted move the position stays solvable.
    const auto rest = Starten({"--tipp", Beispiel("Stellungen/Englisch/Rest9MitZiel.sol")});
    ASSERT_EQ(rest.status, 0) << rest.fehler;
    ASSERT_EQ(rest.aus.size(), 2u);
    // Here any good move will do, so the hint is not compared with a fixed text. It is taken
    // apart, made on the board by hand and judged by a second run.
    std::istringstream zeile(rest.aus[1]);
    int nummer = 0, von = 0, nach = 0;
    std::string richtung;
    ASSERT_TRUE(zeile >> nummer >> von >> richtung >> nach) << rest.aus[1];
    const std::string text = *DateiZeichenLesen(Beispiel("Stellungen/Englisch/Rest9MitZiel.sol"));
    Brettfeld schablone;
    // The template comes from the position itself: whatever is not '#' becomes '.', so pegs, empty
    // holes and a target all count as holes.
    std::string loecher = text;
    for (char& c : loecher)
        c = c == '#' ? '#' : '.';
    SchabloneAusText(schablone, loecher);
    StellungsErgebnis e = StellungAusText(text, schablone);
    // The mean of the two cell numbers is the cell jumped over, along a row as along a column: (58
    // + 84) / 2 = 71. A legal jump needs peg, peg, empty hole.
    ASSERT_EQ(e.brett[von], Stein);
    ASSERT_EQ(e.brett[(von + nach) / 2], Stein);
    ASSERT_EQ(e.brett[nach], Leer);
    e.brett[von] = e.brett[(von + nach) / 2] = Leer;
    e.brett[nach] = Stein;
    std::string danach;
    // The target must be written along, or the second run would answer an easier question and miss
    // a hint that spoils the target. A target of 0 means there is none.
    for (const std::string& z : StellungAlsText(e.brett, e.ziel, e.ziel != 0))
        danach += z;
    pruefstand::Schreiben(ordner / "danach.sol", danach);
    const auto weiter = Starten({"--pruefen", (ordner / "danach.sol").string()});
    EXPECT_EQ(weiter.status, 0) << weiter.fehler;
    ASSERT_EQ(weiter.aus.size(), 1u);
    EXPECT_EQ(weiter.aus[0], "lösbar");

    // no hint for a lost position
    const auto verloren =
        Starten({"--pruefen", "--tipp", Beispiel("Stellungen/Englisch/ZweiGetrennt.sol")});
    // Status 1 is a verdict, while 2 stands for a refused call.
    EXPECT_EQ(verloren.status, 1);
    ASSERT_EQ(verloren.aus.size(), 1u);
    EXPECT_EQ(verloren.aus[0], "nicht lösbar");
}

TEST_F(Pruefen, AbgelehnteDateienUndArgumenteEndenMitZwei) {
    // Only the pegs go; size and shape stay, so the file gets past the format check and is refused
    // for having no peg.
    std::string leer = pruefstand::Lesen(Beispiel("Stellungen/Englisch/Mitte.sol"));
    for (char& c : leer)
        if (c == 'O') c = '.';
    pruefstand::Schreiben(ordner / "leer.sol", leer);
    pruefstand::Schreiben(ordner / "kurz.sol", "...");
    struct Fall {
        std::vector<std::string> argumente;
        std::string meldung;
    };
    const std::vector<Fall> faelle{
        {{"--pruefen", (ordner / "leer.sol").string()}, "Das Brett stammt aus Ostfriesland!"},
        {{"--pruefen", (ordner / "kurz.sol").string()}, "Falsches Dateiformat!"},
        {{"--pruefen", (ordner / "fehlt.sol").string()}, "fehlt.sol"},
        {{"--pruefen", "--variante", "schnell", Beispiel("Stellungen/Englisch/Mitte.sol")},
         "--variante passt nicht"},
        {{"--tipp"}, "Es fehlt die Stellungsdatei."},
    };
    for (const Fall& fall : faelle) {
        const auto lauf = Starten(fall.argumente);
        EXPECT_EQ(lauf.status, 2) << fall.meldung;
        // Only a part of the message is looked for. For the file that does not exist its name is
        // enough, whatever reason stands beside it.
        EXPECT_NE(lauf.fehler.find(fall.meldung), std::string::npos) << lauf.fehler;
        EXPECT_TRUE(lauf.aus.empty()) << fall.meldung;
    }
}

}  // namespace
}  // namespace einsiedler
