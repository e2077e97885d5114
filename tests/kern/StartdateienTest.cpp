// The files named on the program's command line: which of them is the template and which the
// position, which template a lone position is checked against, and the loading of a position
// on its own holes. Real sample files, real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/Brett.h"
#include "files/Datei.h"
#include "files/Startdateien.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;

const fs::path Quellen = EINSIEDLER_QUELLEN;

class Startdateien_ : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(start / "Schablonen");
        fs::copy_file(Quellen / "Schablonen/Englisch.fld", start / "Schablonen/Englisch.fld");
        fs::create_directories(aufruf);
    }

    pruefstand::Ordner ablage{"startdateien"};
    const fs::path start = ablage / "start";
    const fs::path aufruf = ablage / "aufruf";
};

TEST_F(Startdateien_, OrdnetDieArgumenteZu) {
    struct Fall {
        std::vector<std::string> argumente;
        std::string schablone, stellung;  // relative to `aufruf`; empty: none
        bool eigeneLoecher;
    };
    const fs::path englisch = start / "Schablonen/Englisch.fld";
    const Fall faelle[] = {
        {{}, "", "", false},
        {{"Kreuz.fld"}, "Kreuz.fld", "", false},
        {{"a/Kreuz.FLD"}, "a/Kreuz.FLD", "", false},
        // One of each, in either order: the template is loaded first anyway.
        {{"Kreuz.fld", "x.sol"}, "Kreuz.fld", "x.sol", false},
        {{"x.sol", "Kreuz.fld"}, "Kreuz.fld", "x.sol", false},
        // A lone position names its template by its folder.
        {{"Stellungen/Englisch/Mitte.sol"},
         englisch.string(),
         "Stellungen/Englisch/Mitte.sol",
         false},
        {{"../aufruf/Stellungen/Englisch/Mitte.Sol"},
         englisch.string(),
         "Stellungen/Englisch/Mitte.Sol",
         false},
        {{"Stellungen/Raute/Rest14.sol"}, "", "Stellungen/Raute/Rest14.sol", true},
        {{"Sonstiges/Englisch/Mitte.sol"}, "", "Sonstiges/Englisch/Mitte.sol", true},
        {{"Mitte.sol"}, "", "Mitte.sol", true},
    };
    for (const Fall& f : faelle) {
        std::string name;
        for (const auto& a : f.argumente)
            name += a + " ";
        SCOPED_TRACE(name);
        const Startaufruf aufrufErgebnis = StartdateienAuswerten(f.argumente, aufruf, start);
        EXPECT_EQ(aufrufErgebnis.Fehler, "");
        const Startdateien& d = aufrufErgebnis.Dateien;
        const auto erwartet = [&](const std::string& n) -> std::optional<fs::path> {
            if (n.empty()) return std::nullopt;
            return (aufruf / n).lexically_normal();
        };
        EXPECT_EQ(d.Schablone, erwartet(f.schablone));
        EXPECT_EQ(d.Stellung, erwartet(f.stellung));
        EXPECT_EQ(d.EigeneLoecher, f.eigeneLoecher);
    }
    // Absolute names stay as they are.
    const Startaufruf absolut = StartdateienAuswerten({"/x/y.sol"}, aufruf, start);
    EXPECT_EQ(absolut.Dateien.Stellung, fs::path("/x/y.sol"));
}

TEST_F(Startdateien_, LehntAndereArgumenteAb) {
    const std::vector<std::vector<std::string>> faelle = {{"Kreuz.txt"},
                                                          {"Kreuz"},
                                                          {"Kreuz.fld", "Raute.fld"},
                                                          {"a.sol", "b.sol"},
                                                          {"Kreuz.fld", "a.sol", "b.sol"},
                                                          {"a.sol", "--hilfe"}};
    for (const auto& argumente : faelle) {
        const Startaufruf a = StartdateienAuswerten(argumente, aufruf, start);
        EXPECT_NE(a.Fehler, "") << argumente.front();
        EXPECT_FALSE(a.Dateien.Schablone);
        EXPECT_FALSE(a.Dateien.Stellung);
    }
    EXPECT_EQ(StartdateienAuswerten({"Kreuz.txt"}, aufruf, start).Fehler,
              "Die Datei „Kreuz.txt“ ist weder eine Schablone (*.fld) noch eine Stellung (*.sol)!");
}

TEST_F(Startdateien_, SchabloneNurAlsDatei) {
    // A folder of the template's name is no template.
    fs::create_directories(start / "Schablonen/Raute.fld");
    EXPECT_EQ(SchabloneZurStellung(aufruf / "Stellungen/Raute/Rest14.sol", start), std::nullopt);
    EXPECT_EQ(SchabloneZurStellung(aufruf / "Stellungen/Englisch/Mitte.sol", start),
              start / "Schablonen/Englisch.fld");
    // A position lying right in Stellungen/ names no template.
    EXPECT_EQ(SchabloneZurStellung(aufruf / "Stellungen/Mitte.sol", start), std::nullopt);
}

TEST(StellungMitEigenenLoechern, WieDerLoeserOhneSchablone) {
    struct Fall {
        const char* datei;
        int steine;
        std::uint8_t ziel;
    };
    const Fall faelle[] = {
        {"Stellungen/Englisch/Mitte.sol", 32, 0},
        {"Stellungen/Englisch/MitteMitZiel.sol", 32, Mittelfeld},
        {"Stellungen/Raute/Rest14.sol", 14, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.datei);
        Spielstand s;
        bool aktiv = true;
        ASSERT_FALSE(StellungMitEigenenLoechernLaden(s, aktiv, Quellen / f.datei, true));
        EXPECT_EQ(SteineZaehlen(s.Brett), f.steine);
        EXPECT_EQ(s.Ziel, f.ziel);
        EXPECT_EQ(aktiv, f.ziel != 0);
        // The holes of the template are the cells of the file that are not "#".
        const std::string text = *DateiZeichenLesen(Quellen / f.datei);
        for (int feld = 0; feld < BrettZellen; ++feld)
            EXPECT_EQ(s.Schablone[feld] == Stein, IstInnenfeld(feld) && text[feld] != '#') << feld;
        EXPECT_GT(s.LetztesFeld, s.ErstesFeld);
    }
    const Spielstand englisch = [] {
        Spielstand s;
        bool aktiv = false;
        EXPECT_FALSE(
            StellungMitEigenenLoechernLaden(s, aktiv, Quellen / "Schablonen/Englisch.fld", false));
        return s;
    }();
    EXPECT_EQ(SteineZaehlen(englisch.Schablone), 33);
    EXPECT_EQ(SteineZaehlen(englisch.Brett), 0);
}

TEST(StellungMitEigenenLoechern, AbgelehntBleibtAllesStehen) {
    pruefstand::Ordner ablage{"eigene"};
    std::string mitte = *DateiZeichenLesen(Quellen / "Stellungen/Englisch/Mitte.sol");
    std::string falsch = mitte;
    falsch[Mittelfeld] = 'x';
    struct Fall {
        std::string inhalt;
        std::string meldung;
        bool wiederholen;
    };
    const Fall faelle[] = {
        {falsch, "Das Zeichen x ist nicht zulässig!", false},
        {mitte.substr(0, 168), "Falsches Dateiformat!", true},
        {std::string(GroessteDatei + 1, 'O'), "Falsches Dateiformat!", true},
    };
    Spielstand vorher;
    bool aktivVorher = false;
    ASSERT_FALSE(StellungMitEigenenLoechernLaden(vorher, aktivVorher,
                                                 Quellen / "Stellungen/Raute/Rest14.sol", false));
    for (const Fall& f : faelle) {
        pruefstand::Schreiben(ablage / "p.sol", f.inhalt);
        Spielstand s = vorher;
        bool aktiv = aktivVorher;
        const auto ablehnung = StellungMitEigenenLoechernLaden(s, aktiv, ablage / "p.sol", true);
        ASSERT_TRUE(ablehnung);
        EXPECT_EQ(ablehnung->Text, f.meldung);
        EXPECT_EQ(ablehnung->Wiederholen, f.wiederholen);
        EXPECT_EQ(s.Brett, vorher.Brett);
        EXPECT_EQ(s.Schablone, vorher.Schablone);
        EXPECT_EQ(aktiv, aktivVorher);
    }
    Spielstand s;
    bool aktiv = false;
    EXPECT_THROW(StellungMitEigenenLoechernLaden(s, aktiv, ablage / "fehlt.sol", false),
                 DateiFehler);
}

}  // namespace
}  // namespace einsiedler
