// einsiedler-loesen on a machine short of memory and threads: the fast search takes the table
// and the helpers it can have and gives the same report; when it cannot go on, one German
// sentence on standard error and exit status 2, never an abort. And the progress line names the
// table's size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

const fs::path Quellen = EINSIEDLER_QUELLEN;

// The report without its first line, the time it took.
std::string OhneZeit(const std::string& bericht) {
    const std::size_t ende = bericht.find('\n');
    return ende == std::string::npos ? bericht : bericht.substr(ende + 1);
}

// Within a limit: the report of a run without it, or one German sentence and status 2.
void ErwarteBerichtOderAbsage(const ProgrammLauf& lauf, const std::string& bericht,
                              const std::string& fall) {
    SCOPED_TRACE(fall);
    if (lauf.status == 0) {
        EXPECT_EQ(OhneZeit(lauf.aus), OhneZeit(bericht));
        EXPECT_EQ(lauf.fehler, "");
        return;
    }
    EXPECT_EQ(lauf.status, 2) << lauf.fehler;
    EXPECT_EQ(lauf.aus, "");
    EXPECT_TRUE(lauf.fehler.ends_with(".\n")) << lauf.fehler;
    EXPECT_EQ(lauf.fehler.find('\n'), lauf.fehler.size() - 1) << lauf.fehler;
    EXPECT_EQ(lauf.fehler.find("std::"), std::string::npos) << lauf.fehler;
    EXPECT_EQ(lauf.fehler.find("terminate"), std::string::npos) << lauf.fehler;
}

class Knapp : public ::testing::Test {
  protected:
    void SetUp() override {
        // A copy that the unprivileged user can run, whatever the build folder allows.
        fs::copy_file(EINSIEDLER_LOESER, ordner / "einsiedler-loesen");
        fs::permissions(ordner / "einsiedler-loesen", fs::perms::all);
        fs::copy_file(Quellen / "Stellungen/Englisch/Mitte.sol", ordner / "Mitte.sol");
        fs::permissions(ordner / "Mitte.sol", fs::perms::all);
        bericht = Starten({}).aus;
        ASSERT_NE(bericht, "");
    }

    ProgrammLauf Starten(const std::vector<std::string>& mehr, bool alsNiemand = false,
                         const std::function<void()>& vorher = {}) {
        std::vector<std::string> argumente{"--variante", "schnell"};
        argumente.insert(argumente.end(), mehr.begin(), mehr.end());
        argumente.push_back((ordner / "Mitte.sol").string());
        return pruefstand::Starten(ordner / "einsiedler-loesen", argumente, ordner.pfad(),
                                   alsNiemand, Ausgabe::Datei, vorher);
    }

    Ordner ordner{"knapp"};
    std::string bericht;
};

// Sets the soft limit of the address space in the child.
std::function<void()> Adressraum(rlim_t kib) {
    return [kib] {
        rlimit grenze{};
        ::getrlimit(RLIMIT_AS, &grenze);
        grenze.rlim_cur = kib << 10;
        ::setrlimit(RLIMIT_AS, &grenze);
    };
}

TEST_F(Knapp, TabelleGroesserAlsDerAdressraumGibtDenselbenBericht) {
    if (MitAdressPruefer) GTEST_SKIP() << "the address sanitizer needs more address space";
    const ProgrammLauf lauf = Starten({"--speicher", "1024"}, false, Adressraum(600000));
    EXPECT_EQ(lauf.status, 0) << lauf.fehler;
    EXPECT_EQ(OhneZeit(lauf.aus), OhneZeit(bericht));
    EXPECT_EQ(lauf.fehler, "");
}

// From too little to load the program up to enough for everything: at every step either the
// report or a German refusal.
TEST_F(Knapp, JederAdressraumGibtDenBerichtOderEineDeutscheAbsage) {
    if (MitAdressPruefer) GTEST_SKIP() << "the address sanitizer needs more address space";
    int berichte = 0, absagen = 0;
    for (rlim_t kib = 4096; kib <= 40960; kib += 256) {
        // below what it takes to load the program and its libraries
        if (pruefstand::Starten(ordner / "einsiedler-loesen", {"--help"}, ordner.pfad(), false,
                                Ausgabe::Datei, Adressraum(kib))
                .status != 0)
            continue;
        for (const char* speicher : {"1024", "1"}) {
            const ProgrammLauf lauf = Starten({"--speicher", speicher}, false, Adressraum(kib));
            ErwarteBerichtOderAbsage(lauf, bericht,
                                     std::to_string(kib) + " KiB, --speicher " + speicher);
            (lauf.status == 0 ? berichte : absagen)++;
        }
    }
    // both outcomes were met
    EXPECT_GT(berichte, 0);
    EXPECT_GT(absagen, 0);
}

// A position of 23 pegs on the English board (its top arm and the first column of its middle
// rows empty): its statistics count layers of thousands of classes, which the count hands to
// several threads.
const char* const EnglischOhneArm =
    "#############\n#############\n#############\n#####...#####\n#####...#####\n"
    "###.OOOOOO###\n###.OO.OOO###\n###.OOOOOO###\n#####OOO#####\n#####OOO#####\n"
    "#############\n#############\n#############\n";

// As a user who may run only so many processes: the engines' helpers, and at one process every
// thread beside the program's own, cannot be started. Each engine gives the report it gives
// without the limit: the table search, the race of the table and the layers, the count by
// layers of the statistics, and the verdict with and without the hint.
TEST_F(Knapp, OhneFaedenDerselbeBericht) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a user whose processes count";
    {
        std::ofstream aus(ordner / "OhneArm.sol", std::ios::binary);
        aus << EnglischOhneArm;
    }
    fs::permissions(ordner / "OhneArm.sol", fs::perms::all);
    fs::copy_file(Quellen / "Stellungen/Franzoesisch/Rest28ZielUnten.sol", ordner / "Rest28.sol");
    fs::permissions(ordner / "Rest28.sol", fs::perms::all);
    const std::vector<std::vector<std::string>> faelle = {
        {"--variante", "schnell", "Mitte.sol"}, {"--variante", "schnell", "Rest28.sol"},
        {"--statistik", "OhneArm.sol"},         {"--pruefen", "Mitte.sol"},
        {"--pruefen", "--tipp", "OhneArm.sol"},
    };
    for (const auto& fall : faelle) {
        std::vector<std::string> argumente = fall;
        argumente.back() = (ordner / argumente.back()).string();
        const auto laufen = [&](bool alsNiemand, const std::function<void()>& vorher) {
            return pruefstand::Starten(ordner / "einsiedler-loesen", argumente, ordner.pfad(),
                                       alsNiemand, Ausgabe::Datei, vorher);
        };
        const ProgrammLauf frei = laufen(false, {});
        ASSERT_NE(frei.aus, "") << fall.front();
        for (rlim_t prozesse : {1, 2, 3, 4}) {
            const ProgrammLauf lauf = laufen(true, [prozesse] {
                if (MitAdressPruefer) {
                    // the leak check at the end needs a thread of its own
                    const char* alt = std::getenv("ASAN_OPTIONS");
                    const std::string optionen = std::string(alt ? alt : "") + ":detect_leaks=0";
                    ::setenv("ASAN_OPTIONS", optionen.c_str(), 1);
                }
                const rlimit grenze{prozesse, prozesse};
                ::setrlimit(RLIMIT_NPROC, &grenze);
            });
            SCOPED_TRACE(fall.front() + " " + fall.back() + ", " + std::to_string(prozesse) +
                         " Prozesse");
            EXPECT_EQ(lauf.status, frei.status) << lauf.fehler;
            const bool mitZeit = fall.front() == "--variante";
            EXPECT_EQ(mitZeit ? OhneZeit(lauf.aus) : lauf.aus,
                      mitZeit ? OhneZeit(frei.aus) : frei.aus);
            EXPECT_EQ(lauf.fehler, "");
        }
    }
}

// On a terminal the progress line says how large the table may grow: --speicher rounded down to a
// power of two, which the table racing the count by layers on the French board reaches once the
// layers give up (it grows to half of that beside them).
TEST(Fortschrittszeile, NenntDieGroesseDerTabelle) {
    const std::string stellung = (Quellen / "Stellungen/Franzoesisch/ObenMitte.sol").string();
    int meister = -1;
    const pid_t kind = ::forkpty(&meister, nullptr, nullptr, nullptr);
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        const int nichts = ::open("/dev/null", O_WRONLY);
        ::dup2(nichts, 1);
        ::execl(EINSIEDLER_LOESER, EINSIEDLER_LOESER, "--variante", "schnell", "--speicher", "1000",
                stellung.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The search runs for seconds; the line comes after one.
    std::string gelesen;
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (gelesen.find("MiB") == std::string::npos && std::chrono::steady_clock::now() < ende) {
        pollfd warten{meister, POLLIN, 0};
        if (::poll(&warten, 1, 1000) <= 0) continue;
        char puffer[256];
        const ssize_t n = ::read(meister, puffer, sizeof puffer);
        if (n <= 0) break;
        gelesen.append(puffer, static_cast<std::size_t>(n));
    }
    ::kill(kind, SIGKILL);
    ::waitpid(kind, nullptr, 0);
    ::close(meister);
    EXPECT_NE(gelesen.find("Versuche bisher: "), std::string::npos) << gelesen;
    EXPECT_NE(gelesen.find(", Tabelle 512 MiB"), std::string::npos) << gelesen;
}

}  // namespace
}  // namespace einsiedler
