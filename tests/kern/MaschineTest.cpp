// What the machine gives the engines: the free memory and the control group's limit and use as
// the system keeps them, and the default budgets that come from them and from the process's
// address-space limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "solver/maschine/Maschine.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

// The memory limit of a control group is the smallest of its own and those of the groups above
// it, in either hierarchy.
TEST(Maschine, GrenzeDerKontrollgruppe) {
    Ordner wurzel("gruppen");
    auto datei = [&](const std::string& pfad, const std::string& inhalt) {
        fs::create_directories((wurzel / pfad).parent_path());
        Schreiben(wurzel / pfad, inhalt);
    };
    datei("memory.max", "max\n");
    datei("dienst/memory.max", "8589934592\n");
    datei("dienst/spiel/memory.max", "max\n");
    datei("enger/memory.max", "1073741824\n");
    datei("enger/tief/memory.max", "4294967296\n");
    datei("memory/memory.limit_in_bytes", "9223372036854771712\n");
    datei("memory/alt/memory.limit_in_bytes", "536870912\n");
    struct Fall {
        const char* gruppen;
        std::optional<std::size_t> grenze;
    };
    const Fall faelle[] = {
        {"0::/\n", std::nullopt},                      // "max": none
        {"0::/dienst/spiel\n", 8589934592},            // a group above sets it
        {"0::/enger/tief\n", 1073741824},              // the smallest on the way up
        {"0::/gibt/es/nicht\n", std::nullopt},         // a group not seen from here
        {"4:memory:/alt\n0::/\n", 536870912},          // the older hierarchy
        {"5:cpu,memory:/weg\n", 9223372036854771712},  // its root, "no limit" in a number
        {"3:cpuset:/alt\n", std::nullopt},
        {"", std::nullopt},
        {"kaputt\n0:x\n", std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.gruppen);
        EXPECT_EQ(GruppenGrenze(wurzel.pfad(), f.gruppen), f.grenze);
    }
}

// MemAvailable in kB, wherever it stands in /proc/meminfo.
TEST(Maschine, FreierSpeicherAusMeminfo) {
    struct Fall {
        const char* meminfo;
        std::optional<std::size_t> frei;
    };
    const Fall faelle[] = {
        {"MemTotal:       24415544 kB\nMemFree:         1203312 kB\n"
         "MemAvailable:   14680064 kB\nBuffers:          123 kB\n",
         std::size_t{14680064} * 1024},
        {"MemAvailable: 1 kB", 1024},                     // the last line without its newline
        {"MemFree:         1203312 kB\n", std::nullopt},  // an old kernel
        {"MemAvailableX:   100 kB\nMemAvailable:   200 kB\n", 200 * 1024},
        {"MemAvailable:   kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.meminfo);
        EXPECT_EQ(FreiLaut(f.meminfo), f.frei);
    }
}

// What the control groups leave: the least, over the groups with a limit, of the limit less the
// use, the inactive file cache not counted as use; in either hierarchy.
TEST(Maschine, FreiInDerKontrollgruppe) {
    Ordner wurzel("gruppenfrei");
    auto datei = [&](const std::string& pfad, const std::string& inhalt) {
        fs::create_directories((wurzel / pfad).parent_path());
        Schreiben(wurzel / pfad, inhalt);
    };
    constexpr std::size_t MiB = std::size_t{1} << 20;
    datei("memory.current", std::to_string(9000 * MiB) + "\n");  // the root: no limit
    datei("dienst/memory.max", std::to_string(8192 * MiB) + "\n");
    datei("dienst/memory.current", std::to_string(6000 * MiB) + "\n");
    datei("dienst/memory.stat",
          "anon 1\nactive_file 7\ninactive_file " + std::to_string(1000 * MiB) + "\nfile 3\n");
    datei("dienst/spiel/memory.max", std::to_string(4096 * MiB) + "\n");
    datei("dienst/spiel/memory.current", std::to_string(1096 * MiB) + "\n");
    datei("dienst/voll/memory.max", std::to_string(100 * MiB) + "\n");
    datei("dienst/voll/memory.current", std::to_string(200 * MiB) + "\n");
    datei("dienst/ohne/memory.max", "max\n");
    datei("dienst/ohne/memory.current", std::to_string(5000 * MiB) + "\n");
    datei("memory/memory.limit_in_bytes", "9223372036854771712\n");
    datei("memory/memory.usage_in_bytes", std::to_string(11000 * MiB) + "\n");
    datei("memory/alt/memory.limit_in_bytes", std::to_string(2048 * MiB) + "\n");
    datei("memory/alt/memory.usage_in_bytes", std::to_string(1500 * MiB) + "\n");
    datei("memory/alt/memory.stat",
          "inactive_file 1\ntotal_inactive_file " + std::to_string(500 * MiB) + "\n");
    struct Fall {
        const char* gruppen;
        std::optional<std::size_t> frei;
    };
    const Fall faelle[] = {
        {"0::/\n", std::nullopt},               // no limit, only a use
        {"0::/dienst\n", 3192 * MiB},           // 8192 - (6000 - 1000)
        {"0::/dienst/spiel\n", 3000 * MiB},     // its own 4096 - 1096 is less
        {"0::/dienst/voll\n", 0},               // more used than its limit
        {"0::/dienst/ohne\n", 3192 * MiB},      // "max": the group above holds
        {"4:memory:/alt\n0::/\n", 1048 * MiB},  // 2048 - (1500 - 500), the hierarchy's total
        {"5:cpu,memory:/\n", 9223372036854771712 - 11000 * MiB},
        {"0::/gibt/es/nicht\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.gruppen);
        EXPECT_EQ(GruppenFrei(wurzel.pfad(), f.gruppen), f.frei);
    }
}

// The budgets from what the machine can give now: three quarters of the least of the free
// memory and the room the control groups leave, at most half the address space; a table
// search's at most 4 GiB of it.
TEST(Maschine, BudgetAusDemJetztFreienSpeicher) {
    constexpr std::size_t GiB = std::size_t{1} << 30;
    struct Fall {
        const char* name;
        Speicherlage lage;
        std::size_t nutzbar, budget, tabelle;
    };
    const Fall faelle[] = {
        {"free memory", {23 * GiB, 12 * GiB, {}, {}, {}}, 12 * GiB, 9 * GiB, 4 * GiB},
        {"the group leaves less",
         {23 * GiB, 12 * GiB, 8 * GiB, 2 * GiB, {}},
         2 * GiB,
         GiB / 2 * 3,
         GiB / 2 * 3},
        {"the group's limit below the free memory",
         {23 * GiB, 12 * GiB, 4 * GiB, {}, {}},
         4 * GiB,
         3 * GiB,
         3 * GiB},
        {"the address space", {23 * GiB, 12 * GiB, {}, {}, 2 * GiB}, 2 * GiB, GiB, GiB},
        {"a large address space",
         {23 * GiB, 12 * GiB, {}, {}, 64 * GiB},
         12 * GiB,
         9 * GiB,
         4 * GiB},
        {"no MemAvailable", {8 * GiB, {}, {}, {}, {}}, 8 * GiB, 6 * GiB, 4 * GiB},
        {"nothing known", {}, GiB, GiB / 4 * 3, GiB / 4 * 3},
        {"nothing free", {23 * GiB, 0, {}, {}, {}}, 0, 0, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(NutzbarerSpeicher(f.lage), f.nutzbar);
        EXPECT_EQ(SchichtSpeicher(f.lage), f.budget);
        EXPECT_EQ(StandardSpeicher(f.lage), f.tabelle);
    }
}

// Of this machine, as it reads it.
TEST(Maschine, LageDieserMaschine) {
    const Speicherlage lage = SpeicherDerMaschine();
    ASSERT_TRUE(lage.physisch.has_value());
    ASSERT_TRUE(lage.frei.has_value());  // Linux has given MemAvailable since 3.14
    EXPECT_GT(*lage.frei, 0u);
    EXPECT_LE(*lage.frei, *lage.physisch);
}

TEST(Maschine, VorgabeBleibtUnterDerHaelfteDesAdressraums) {
    if (MitAdressPruefer) GTEST_SKIP() << "the address sanitizer needs more address space";
    const std::size_t ohne = StandardSpeicher();
    EXPECT_GE(ohne, std::size_t{1} << 20);
    EXPECT_LE(ohne, std::size_t{4} << 30);
    for (const rlim_t grenze : {rlim_t{1} << 30, rlim_t{100} << 20}) {
        // in a child, since the limit holds for the whole process while it is lowered
        const std::string lauf = ImKind([&] {
            rlimit alt{};
            ::getrlimit(RLIMIT_AS, &alt);
            rlimit neu = alt;
            neu.rlim_cur = grenze;
            if (::setrlimit(RLIMIT_AS, &neu) != 0) return std::string("setrlimit");
            const std::size_t budget = StandardSpeicher();
            ::setrlimit(RLIMIT_AS, &alt);
            return std::to_string(budget);
        });
        EXPECT_EQ(lauf, std::to_string(std::min<std::size_t>(ohne, grenze / 2)));
    }
}

}  // namespace
}  // namespace einsiedler
