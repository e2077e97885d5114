// Memory for the large tables straight from the kernel, in huge pages where it grants them:
// the tables are probed at random, and with small pages nearly every probe would also miss the
// address translation cache.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace einsiedler {

// `bytes` of zeroed memory, or nullptr when the system refuses. With `nurAdressraum` only the
// address space is reserved and the pages come as they are touched, so a table that starts
// small and grows in place costs only what it uses. Given back by munmap.
inline void* SeitenNehmen(std::size_t bytes, bool nurAdressraum) {
    const int art = MAP_PRIVATE | MAP_ANONYMOUS | (nurAdressraum ? MAP_NORESERVE : 0);
    // A huge page covers an aligned 2 MiB only: the block starts on such a boundary, else a
    // block of a few of them would get none.
    constexpr std::size_t Gross = std::size_t{2} << 20;
    const std::size_t rand = bytes >= Gross ? Gross : 0;
    auto* roh = static_cast<char*>(mmap(nullptr, bytes + rand, PROT_READ | PROT_WRITE, art, -1, 0));
    if (roh == MAP_FAILED) return nullptr;
    char* p = roh;
    if (rand != 0) {
        p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(roh) + Gross - 1) &
                                    ~(Gross - 1));
        if (p != roh) munmap(roh, static_cast<std::size_t>(p - roh));
        // the rest after the block's last page, which munmap(p, bytes) would leave behind
        const auto seite = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        char* ende = p + (bytes + seite - 1) / seite * seite;
        if (ende < roh + bytes + rand)
            munmap(ende, static_cast<std::size_t>(roh + bytes + rand - ende));
    }
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

}  // namespace einsiedler
