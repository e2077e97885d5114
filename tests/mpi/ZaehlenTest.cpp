// End-to-end tests of einsiedler-zaehlen: real MPI jobs of 1 to 4 ranks on this machine, their
// reports against einsiedler-loesen's for the same files, and the end of a job from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "files/Dateibefehle.h"
#include "solver/Vorbereitung.h"
#include "tests/kern/Vergleich.h"
#include "tests/kern/Zaehlfaelle.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;

std::string Lesen(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
}

// The report without its first line, the time.
std::string OhneZeit(const std::string& bericht) {
    return bericht.starts_with("Rechenzeit=") ? bericht.substr(bericht.find('\n') + 1) : bericht;
}

class Zaehlen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // the tests may run as root, which mpirun refuses unless told
        ::setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
        ::setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    }

    std::vector<std::string> Mpi(int raenge, std::vector<std::string> argumente) {
        std::vector<std::string> alle{"--oversubscribe",  "-np",      std::to_string(raenge),
                                      EINSIEDLER_ZAEHLER, "--faeden", "2"};
        alle.insert(alle.end(), argumente.begin(), argumente.end());
        return alle;
    }

    pruefstand::ProgrammLauf Starten(const fs::path& programm,
                                     const std::vector<std::string>& argumente) {
        return pruefstand::Starten(programm, argumente, ordner.pfad());
    }

    std::string Datei(const std::string& name, const Spielstand& s) {
        const fs::path pfad = ordner / name;
        StellungSchreiben(s, s.Ziel != 0, pfad);
        return pfad.string();
    }

    pruefstand::Ordner ordner{"zaehlentest"};
};

// With 1 to 4 ranks, the report and the statistics are those of the single process, to the last
// digit and line.
TEST_F(Zaehlen, WieEinProzess) {
    using namespace stellungen;
    struct Fall {
        std::string name;
        Spielstand s;
        bool statistik;
    };
    const Fall faelle[] = {
        // no solution: the whole English tree of the centre start
        {"EnglischMitteZielEcke",
         [] {
             Spielstand s = VollBisAuf("Englisch", Mittelfeld, false);
             s.Ziel = GitterZelle(3, 1);
             return s;
         }(),
         false},
        {"EnglischRueckwaerts", vergleich::EnglischRueckwaerts(18, 11, false), true},
        {"Haken", vergleich::Stellung({"OOO.#", "O#OOO", "OOO.O", "##OOO"}, 4, 3), true},
        {"Winkel", vergleich::Stellung({"OO###", "OO###", "OO.OO", "OOOOO"}), false},
        {"FranzoesischZumZiel", vergleich::FranzoesischVonStein(22, 5, 4, 6, true), false},
        {"FranzoesischStatistik", vergleich::FranzoesischVonStein(16, 9, 2, 3, false), true},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const std::string datei = Datei(fall.name + ".sol", fall.s);
        std::vector<std::string> argumente{datei};
        if (fall.statistik) argumente.insert(argumente.begin(), "--statistik");
        std::vector<std::string> allein = argumente;
        if (!fall.statistik) allein.insert(allein.begin(), {"--variante", "schnell"});
        const auto bezug = Starten(EINSIEDLER_LOESER, allein);
        ASSERT_LE(bezug.status, 1) << bezug.fehler;
        for (int raenge = 1; raenge <= 4; ++raenge) {
            SCOPED_TRACE(raenge);
            const auto lauf = Starten(EINSIEDLER_MPIRUN, Mpi(raenge, argumente));
            // done, with or without a solution
            EXPECT_EQ(lauf.status, 0) << lauf.fehler;
            EXPECT_EQ(OhneZeit(lauf.aus), OhneZeit(bezug.aus));
        }
    }
}

// A rank that runs out of its budget stops the job with a sentence on rank 0.
TEST_F(Zaehlen, ZuWenigSpeicherEinesRangs) {
    // the French centre start: its classes rule out a solution, so the whole tree is counted
    const std::string mitte =
        Datei("Mitte.sol", stellungen::VollBisAuf("Franzoesisch", Mittelfeld, false));
    const auto lauf = Starten(EINSIEDLER_MPIRUN, Mpi(2, {"--speicher", "64", mitte}));
    EXPECT_EQ(lauf.status, 2);
    EXPECT_NE(lauf.fehler.find("Zu wenig Speicher: Rang "), std::string::npos) << lauf.fehler;
    EXPECT_NE(lauf.fehler.find("je Rang (--speicher)."), std::string::npos) << lauf.fehler;
    EXPECT_EQ(lauf.aus, "");
}

// With a budget too small for its share of the layers and --platte, each rank builds them in parts
// and puts them into the cache folder, and the job reports what einsiedler-loesen does with room
// to spare; no file is left there.
TEST_F(Zaehlen, KnappMitPlatte) {
    // a French position of 22 pegs whose whole tree is counted
    Spielstand knapp = vergleich::FranzoesischVonStein(21, 7, 4, 4, false);
    ASSERT_TRUE(SucheVorbereiten(knapp));
    const std::string datei = Datei("Knapp.sol", vergleich::MitZielOhneLoesung(knapp));
    const fs::path cache = ordner / "cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    struct Fall {
        int raenge;
        std::string mib;
        bool statistik;
    };
    for (const Fall& fall : {Fall{2, "24", false}, Fall{3, "32", true}}) {
        SCOPED_TRACE(fall.raenge);
        std::vector<std::string> argumente{datei};
        if (fall.statistik) argumente.insert(argumente.begin(), "--statistik");
        const auto bezug = Starten(
            EINSIEDLER_LOESER,
            fall.statistik ? argumente : std::vector<std::string>{"--variante", "schnell", datei});
        ASSERT_LE(bezug.status, 1) << bezug.fehler;
        argumente.insert(argumente.begin(), {"--speicher", fall.mib, "--platte", "--messen"});
        const auto lauf = Starten(EINSIEDLER_MPIRUN, Mpi(fall.raenge, argumente));
        EXPECT_EQ(lauf.status, 0) << lauf.fehler;
        EXPECT_EQ(OhneZeit(lauf.aus), OhneZeit(bezug.aus));
        // each rank's line of --messen: within its budget, in parts, with layers on its disk
        for (int rang = 0; rang < fall.raenge; ++rang) {
            SCOPED_TRACE(rang);
            const std::string anfang = "Rang " + std::to_string(rang) + ": höchstens ";
            const std::size_t stelle = lauf.fehler.find(anfang);
            ASSERT_NE(stelle, std::string::npos) << lauf.fehler;
            std::istringstream zeile(lauf.fehler.substr(stelle + anfang.size()));
            double zaehlung = 0, prozess = 0, platte = 0;
            int teile = 0;
            std::string mib, wort;
            zeile >> zaehlung >> mib >> wort >> wort >> wort >> prozess >> mib >> wort >> wort >>
                teile >> wort >> wort >> wort >> platte;
            EXPECT_LE(zaehlung, std::stod(fall.mib));
            EXPECT_GT(teile, 1);
            EXPECT_GT(platte, 0);
        }
        EXPECT_TRUE(fs::is_empty(cache / "einsiedlerspiel"));
    }
    ::unsetenv("XDG_CACHE_HOME");
}

// The processes of the ranks of a job started by mpirun `mpirun`, by rank.
std::vector<pid_t> Raenge(pid_t mpirun, int anzahl) {
    std::vector<pid_t> pids(anzahl, 0);
    for (const auto& eintrag : fs::directory_iterator("/proc")) {
        const std::string name = eintrag.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream stat(Lesen(eintrag.path() / "stat"));
        std::string pid, befehl, zustand;
        pid_t eltern = 0;
        stat >> pid >> befehl >> zustand >> eltern;
        if (eltern != mpirun) continue;
        std::istringstream umgebung(Lesen(eintrag.path() / "environ"));
        for (std::string zeile; std::getline(umgebung, zeile, '\0');)
            if (zeile.starts_with("OMPI_COMM_WORLD_RANK=")) {
                const int rang = std::stoi(zeile.substr(21));
                if (rang >= 0 && rang < anzahl) pids[rang] = std::stoi(name);
            }
    }
    return pids;
}

// Gone, or a zombie that nobody has waited for yet.
bool Beendet(pid_t pid) {
    std::istringstream stat(Lesen("/proc/" + std::to_string(pid) + "/stat"));
    std::string nummer, befehl, zustand;
    return !(stat >> nummer >> befehl >> zustand) || zustand == "Z" || zustand == "X";
}

// A job that ends from outside: a killed rank is named by rank 0, Ctrl-C on mpirun is an abort;
// either way no rank is left running.
TEST_F(Zaehlen, EndeVonAussen) {
    // the diamond's centre start: far beyond these seconds
    const std::string raute =
        Datei("Raute.sol", stellungen::VollBisAuf("Raute", Mittelfeld, false));
    for (const bool toeten : {true, false}) {
        SCOPED_TRACE(toeten ? "Rang getötet" : "Ctrl-C");
        pid_t mpirun = 0;
        std::vector<pid_t> raenge;
        const auto lauf = pruefstand::Starten(
            EINSIEDLER_MPIRUN, Mpi(3, {"--speicher", "1024", raute}), ordner.pfad(), false,
            pruefstand::Ausgabe::Datei, {}, [&](pid_t pid) {
                mpirun = pid;
                for (int i = 0; i < 200; ++i) {
                    raenge = Raenge(pid, 3);
                    if (std::count(raenge.begin(), raenge.end(), 0) == 0) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                std::this_thread::sleep_for(std::chrono::seconds(2));
                if (toeten)
                    ::kill(raenge[2], SIGKILL);
                else
                    ::kill(pid, SIGINT);
            });
        ASSERT_NE(std::count(raenge.begin(), raenge.end(), 0), 3);
        EXPECT_NE(lauf.status, 0);
        const std::string erwartet =
            toeten ? "Rang 2 von 3 ist ausgefallen; die Zählung ist abgebrochen."
                   : "Die Zählung wurde abgebrochen.";
        EXPECT_NE(lauf.fehler.find(erwartet), std::string::npos) << lauf.fehler;
        // a rank may still be on its way out when mpirun has ended: a few seconds at most
        for (const pid_t pid : raenge) {
            for (int i = 0; i < 100 && !Beendet(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(Beendet(pid)) << pid;
        }
    }
}

}  // namespace
}  // namespace einsiedler
