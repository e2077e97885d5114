// Where the program works, with real folders: the folder it is called in when that holds
// Schablonen/, else the user's data folder, created on the first start and filled with the
// installed samples without touching what the user keeps there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "files/Datei.h"
#include "files/Datenordner.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;
using pruefstand::Lesen;

// Every regular file below `ordner` with its content, by relative name.
std::map<std::string, std::string> Inhalt(const fs::path& ordner) {
    std::map<std::string, std::string> dateien;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        if (e.is_regular_file()) dateien[fs::relative(e.path(), ordner).string()] = Lesen(e.path());
    return dateien;
}

void Schreiben(const fs::path& datei, const std::string& inhalt) {
    fs::create_directories(datei.parent_path());
    pruefstand::Schreiben(datei, inhalt);
}

TEST(Datenordner, FolgtXdgUndHome) {
    struct Fall {
        const char* xdg;
        const char* home;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"/daten", "/heim", "/daten/einsiedlerspiel"},
        {nullptr, "/heim", "/heim/.local/share/einsiedlerspiel"},
        {"", "/heim", "/heim/.local/share/einsiedlerspiel"},
        // A relative XDG_DATA_HOME is invalid and ignored.
        {"daten", "/heim", "/heim/.local/share/einsiedlerspiel"},
        {"/daten", nullptr, "/daten/einsiedlerspiel"},
        {nullptr, nullptr, ""},
        {nullptr, "heim", ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.xdg ? f.xdg : "(null)") + " " + (f.home ? f.home : "(null)"));
        EXPECT_EQ(Datenordner(f.xdg, f.home), fs::path(f.erwartet));
    }
    EXPECT_EQ(Beispielordner("/usr/local/bin"), fs::path("/usr/local/share/einsiedlerspiel"));
    EXPECT_EQ(Beispielordner("/opt/spiel/bin/"), fs::path("/opt/spiel/share/einsiedlerspiel"));
}

class Startordner : public ::testing::Test {
  protected:
    void SetUp() override {
        Schreiben(beispiele / "Schablonen/Englisch.fld", "englisch");
        Schreiben(beispiele / "Schablonen/Raute.fld", "raute");
        Schreiben(beispiele / "Stellungen/Englisch/Mitte.sol", "mitte");
        Schreiben(beispiele / "Stellungen/Raute/Rest14.sol", "rest14");
        fs::create_directories(aufruf);
    }

    pruefstand::Ordner ablage{"startordner"};
    const fs::path beispiele = ablage / "prefix/share/einsiedlerspiel";
    const fs::path aufruf = ablage / "heim";
    const fs::path daten = ablage / "heim/.local/share/einsiedlerspiel";
};

TEST_F(Startordner, OrdnerMitSchablonenBleibt) {
    fs::create_directory(aufruf / "Schablonen");
    EXPECT_EQ(StartordnerWaehlen(aufruf, daten, beispiele), aufruf);
    EXPECT_FALSE(fs::exists(daten));
    // Without a data folder the program stays where it was called, whatever that holds.
    const fs::path leer = ablage / "leer";
    fs::create_directory(leer);
    EXPECT_EQ(StartordnerWaehlen(leer, fs::path(), beispiele), leer);
}

TEST_F(Startordner, ErsterStartLegtAnUndFuellt) {
    EXPECT_EQ(StartordnerWaehlen(aufruf, daten, beispiele), daten);
    EXPECT_EQ(Inhalt(daten), Inhalt(beispiele));
    EXPECT_FALSE(fs::exists(aufruf / "Schablonen"));
}

TEST_F(Startordner, DateienDesNutzersBleiben) {
    // A folder the user made before the first start, with a changed sample and one of their own.
    Schreiben(daten / "Stellungen/Englisch/Mitte.sol", "meine mitte");
    Schreiben(daten / "Stellungen/Englisch/Eigene.sol", "eigene");
    fs::create_directories(daten / "Stellungen/Raute/Rest14.sol");  // a folder in the way
    fs::create_symlink(daten / "nirgends", daten / "Stellungen/Raute/ObenMitte.sol");
    Schreiben(beispiele / "Stellungen/Raute/ObenMitte.sol", "obenmitte");

    EXPECT_EQ(StartordnerWaehlen(aufruf, daten, beispiele), daten);
    const auto inhalt = Inhalt(daten);
    EXPECT_EQ(inhalt.at("Stellungen/Englisch/Mitte.sol"), "meine mitte");
    EXPECT_EQ(inhalt.at("Stellungen/Englisch/Eigene.sol"), "eigene");
    EXPECT_EQ(inhalt.at("Schablonen/Englisch.fld"), "englisch");
    EXPECT_EQ(inhalt.at("Schablonen/Raute.fld"), "raute");
    EXPECT_TRUE(fs::is_directory(daten / "Stellungen/Raute/Rest14.sol"));
    EXPECT_TRUE(fs::is_symlink(daten / "Stellungen/Raute/ObenMitte.sol"));
    EXPECT_FALSE(fs::exists(daten / "nirgends"));
}

TEST_F(Startordner, SpaetereStartsFuellenNichtNach) {
    ASSERT_EQ(StartordnerWaehlen(aufruf, daten, beispiele), daten);
    // The user deleted one sample and changed another: both stay that way.
    fs::remove(daten / "Schablonen/Raute.fld");
    Schreiben(daten / "Schablonen/Englisch.fld", "geaendert");
    EXPECT_EQ(StartordnerWaehlen(aufruf, daten, beispiele), daten);
    EXPECT_FALSE(fs::exists(daten / "Schablonen/Raute.fld"));
    EXPECT_EQ(Lesen(daten / "Schablonen/Englisch.fld"), "geaendert");
}

TEST_F(Startordner, OhneInstallierteBeispieleLeer) {
    // The program run from its build folder: nothing to copy, so a later installed start
    // still finds the data folder without templates and fills it.
    EXPECT_EQ(StartordnerWaehlen(aufruf, daten, ablage / "bin/../share/einsiedlerspiel"), daten);
    EXPECT_TRUE(fs::is_directory(daten));
    EXPECT_TRUE(fs::is_empty(daten));
    EXPECT_EQ(StartordnerWaehlen(aufruf, daten, beispiele), daten);
    EXPECT_EQ(Inhalt(daten), Inhalt(beispiele));
}

TEST_F(Startordner, KopienGehoerenDemNutzer) {
    for (const char* name : {"Schablonen/Englisch.fld", "Stellungen/Englisch/Mitte.sol"})
        fs::permissions(beispiele / name,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(StartordnerWaehlen(aufruf, daten, beispiele), daten);
    const auto rechte = fs::status(daten / "Stellungen/Englisch/Mitte.sol").permissions();
    EXPECT_NE(rechte & fs::perms::owner_write, fs::perms::none);
}

TEST_F(Startordner, FehlerNennenOrdnerUndGrund) {
    // A file where the data folder's parent should be.
    Schreiben(ablage / "heim/.local", "kein Ordner");
    try {
        StartordnerWaehlen(aufruf, daten, beispiele);
        FAIL() << "kein Fehler";
    } catch (const DateiFehler& fehler) {
        const std::string text = fehler.what();
        EXPECT_NE(text.find("„" + daten.string() + "“ kann nicht angelegt werden: "),
                  std::string::npos)
            << text;
    }

    // A data folder the user may not write into: the sample copy names the file.
    fs::remove(ablage / "heim/.local");
    fs::create_directories(daten);
    fs::permissions(daten, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    pruefstand::AlsNiemand niemand;
    try {
        StartordnerWaehlen(aufruf, daten, beispiele);
        FAIL() << "kein Fehler";
    } catch (const DateiFehler& fehler) {
        const std::string text = fehler.what();
        EXPECT_NE(text.find("kann nicht angelegt werden: Keine Berechtigung"), std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace einsiedler
