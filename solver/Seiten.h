// Memory for the large tables straight from the kernel, in huge pages where it grants them:
// the tables are probed at random, and with small pages nearly every probe would also miss the
// address translation cache.
#pragma once

#include <sys/mman.h>

#include <cstddef>

namespace einsiedler {

// `bytes` of zeroed memory, or nullptr when the system refuses. With `nurAdressraum` only the
// address space is reserved and the pages come as they are touched, so a table that starts
// small and grows in place costs only what it uses. Given back by munmap.
inline void* SeitenNehmen(std::size_t bytes, bool nurAdressraum) {
    const int art = MAP_PRIVATE | MAP_ANONYMOUS | (nurAdressraum ? MAP_NORESERVE : 0);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, art, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

}  // namespace einsiedler
