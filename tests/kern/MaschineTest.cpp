// What the machine gives the engines: the control group's memory limit as the system keeps it,
// and the default budgets under the process's address-space limit.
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
