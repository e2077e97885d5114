// einsiedler-loesen --tabelle: the table of solvable positions built on the terminal into the
// cache folder, and --pruefen and --tipp reading it there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;

struct Lauf {
    int status = -1;
    std::vector<std::string> aus;
    std::string fehler;
};

class Tabelle : public ::testing::Test {
  protected:
    // Runs the solver with the cache folder below the test's own folder.
    Lauf Starten(const std::vector<std::string>& argumente) {
        const std::string cache = (ordner.pfad() / "cache").string();
        const auto lauf = pruefstand::Starten(
            EINSIEDLER_LOESER, argumente, ordner.pfad(), false, pruefstand::Ausgabe::Datei,
            [&] { ::setenv("XDG_CACHE_HOME", cache.c_str(), 1); });
        Lauf ergebnis{lauf.status, {}, lauf.fehler};
        std::istringstream ein(lauf.aus);
        for (std::string zeile; std::getline(ein, zeile);)
            ergebnis.aus.push_back(zeile);
        return ergebnis;
    }
    static std::string Beispiel(const std::string& pfad) {
        return (fs::path(EINSIEDLER_QUELLEN) / pfad).string();
    }
    fs::path Cache() const { return ordner.pfad() / "cache" / "einsiedlerspiel"; }
    std::vector<fs::path> Dateien() const {
        std::vector<fs::path> dateien;
        if (fs::exists(Cache()))
            for (const auto& e : fs::directory_iterator(Cache()))
                dateien.push_back(e.path());
        return dateien;
    }
    pruefstand::Ordner ordner{"tabellentest"};
};

TEST_F(Tabelle, GebautGespeichertUndVonPruefenGelesen) {
    const std::string stellung = Beispiel("Stellungen/Englisch/Rest9MitZiel.sol");
    const auto ohne = Starten({"--pruefen", "--tipp", stellung});
    ASSERT_EQ(ohne.status, 0) << ohne.fehler;
    EXPECT_TRUE(Dateien().empty());  // --pruefen builds nothing

    const auto bau = Starten({"--tabelle", stellung});
    ASSERT_EQ(bau.status, 0) << bau.fehler;
    ASSERT_EQ(bau.aus.size(), 2u);
    EXPECT_EQ(bau.aus[0].rfind("Lösungstabelle: ", 0), 0u) << bau.aus[0];
    const auto dateien = Dateien();
    ASSERT_EQ(dateien.size(), 1u);
    EXPECT_EQ(bau.aus[1], dateien[0].string());
    EXPECT_EQ(dateien[0].extension(), ".tab");

    const auto mit = Starten({"--pruefen", "--tipp", stellung});
    EXPECT_EQ(mit.status, ohne.status);
    EXPECT_EQ(mit.aus, ohne.aus);

    // a second build writes the same file again, and nothing beside it
    ASSERT_EQ(Starten({"--tabelle", stellung}).status, 0);
    EXPECT_EQ(Dateien(), dateien);
}

TEST_F(Tabelle, EinBeschaedigterTabellenstandWirdNichtGeglaubt) {
    const std::string stellung = Beispiel("Stellungen/Englisch/Rest4MitZiel.sol");
    const auto richtig = Starten({"--pruefen", "--tipp", stellung});
    ASSERT_EQ(Starten({"--tabelle", stellung}).status, 0);
    const fs::path datei = Dateien().at(0);
    std::string daten;
    {
        std::ifstream ein(datei, std::ios::binary);
        daten.assign(std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>());
    }
    // The last two thirds zeroed: a table believed so would call most positions unsolvable.
    for (std::size_t i = daten.size() / 3; i < daten.size() - 8; ++i)
        daten[i] = 0;
    std::ofstream(datei, std::ios::binary | std::ios::trunc) << daten;
    const auto beschaedigt = Starten({"--pruefen", "--tipp", stellung});
    EXPECT_EQ(beschaedigt.status, richtig.status);
    EXPECT_EQ(beschaedigt.aus, richtig.aus);
    // --tabelle replaces it with a good one
    ASSERT_EQ(Starten({"--tabelle", stellung}).status, 0);
    EXPECT_EQ(Starten({"--pruefen", "--tipp", stellung}).aus, richtig.aus);
}

TEST_F(Tabelle, PasstNichtZuAnderenAuftraegen) {
    const std::string stellung = Beispiel("Stellungen/Englisch/Rest6.sol");
    for (const std::vector<std::string>& argumente :
         {std::vector<std::string>{"--tabelle", "--pruefen", stellung},
          {"--tabelle", "--statistik", stellung},
          {"--tabelle", "--variante", "schnell", stellung}}) {
        const auto lauf = Starten(argumente);
        EXPECT_EQ(lauf.status, 2);
        EXPECT_NE(lauf.fehler.find("--tabelle"), std::string::npos) << lauf.fehler;
    }
    const auto gross =
        Starten({"--tabelle", "--speicher", "1", Beispiel("Stellungen/Englisch/Mitte.sol")});
    EXPECT_EQ(gross.status, 2);
    EXPECT_NE(gross.fehler.find("Zu wenig Speicher"), std::string::npos) << gross.fehler;
    EXPECT_TRUE(Dateien().empty());
}

// A build that does not fit says why, as the statistics do: without the disk what the disk
// would take, and where the disk fails, the disk's own sentence.
TEST_F(Tabelle, EinScheiternderAufbauSagtWarum) {
    const std::string stellung = Beispiel("Stellungen/Franzoesisch/ObenMitte.sol");
    const auto ohnePlatte = Starten({"--tabelle", "--speicher", "128", stellung});
    EXPECT_EQ(ohnePlatte.status, 2);
    EXPECT_NE(ohnePlatte.fehler.find("Zu wenig Speicher"), std::string::npos) << ohnePlatte.fehler;
    EXPECT_NE(ohnePlatte.fehler.find("Mit --platte"), std::string::npos) << ohnePlatte.fehler;
    // the folder for the layers cannot be made: a file stands in its place
    fs::create_directories(Cache().parent_path());
    std::ofstream(Cache()) << "kein Ordner";
    const auto platte = Starten({"--tabelle", "--platte", "--speicher", "128", stellung});
    EXPECT_EQ(platte.status, 2);
    EXPECT_NE(platte.fehler.find("Der Ordner für die Schichten auf der Platte"), std::string::npos)
        << platte.fehler;
    // in German, whatever the system's language
    EXPECT_NE(platte.fehler.find("Ein Teil des Pfades ist kein Ordner"), std::string::npos)
        << platte.fehler;
}

}  // namespace
}  // namespace einsiedler
