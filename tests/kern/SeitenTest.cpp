// Large blocks from the kernel: aligned for huge pages, and given back whole by munmap, whatever
// their size, so that a long count leaves no mappings behind.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "solver/maschine/Seiten.h"

namespace {

int Abbildungen() {
    std::ifstream ein("/proc/self/maps");
    int n = 0;
    for (std::string zeile; std::getline(ein, zeile);)
        ++n;
    return n;
}

}  // namespace

TEST(Seiten, BloeckeSindAusgerichtetUndGehenGanzZurueck) {
    const int vorher = Abbildungen();
    for (std::size_t bytes : {std::size_t{4096}, std::size_t{2} << 20, (std::size_t{2} << 20) + 100,
                              (std::size_t{5} << 20) + 12345}) {
        for (int i = 0; i < 50; ++i) {
            auto* p = static_cast<char*>(einsiedler::SeitenNehmen(bytes, i % 2 == 0));
            ASSERT_NE(p, nullptr);
            if (bytes >= (std::size_t{2} << 20)) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t{2} << 20), 0u);
            }
            std::memset(p, 1, bytes);
            munmap(p, bytes);
        }
    }
    // a few may come and go meanwhile (the test's own allocations), not one per block
    EXPECT_LE(Abbildungen(), vorher + 5);
}
