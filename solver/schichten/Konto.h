// The memory of the count by layers: its budget, and large blocks in huge pages booked against it.
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "solver/maschine/Seiten.h"

namespace einsiedler::schichten {

// The memory the count holds, against its budget.
struct Konto {
    std::size_t budget = 0;
    std::atomic<std::int64_t> bytes{0};
    std::atomic<std::int64_t> spitze{0};
    std::atomic<bool> voll{false};

    void Buchen(std::int64_t delta) {
        const std::int64_t jetzt = bytes.fetch_add(delta, std::memory_order_relaxed) + delta;
        std::int64_t alt = spitze.load(std::memory_order_relaxed);
        while (jetzt > alt && !spitze.compare_exchange_weak(alt, jetzt)) {
        }
        if (jetzt > static_cast<std::int64_t>(budget)) voll.store(true, std::memory_order_relaxed);
    }

    // Books `delta` bytes only where the memory held stays within `grenze`: true when booked.
    // Several threads may ask at once; none passes the limit.
    bool Vormerken(std::int64_t delta, std::int64_t grenze) {
        std::int64_t jetzt = bytes.load(std::memory_order_relaxed);
        do {
            if (jetzt + delta > grenze) return false;
        } while (!bytes.compare_exchange_weak(jetzt, jetzt + delta, std::memory_order_relaxed));
        Buchen(0);  // the peak and the budget's mark
        return true;
    }
};

// Blocks from KernBlock on come straight from the kernel (SeitenNehmen), in huge pages from
// GrosserBlock on; freed, they go back at once rather than staying in the heap, which keeps what
// is freed until it is trimmed: the compact buckets of a small budget's layers, replacing their
// larger cells, left several hundred MiB there beyond what the budget books. Every block starts
// on a cache line and is zeroed.
constexpr std::size_t GrosserBlock = std::size_t{2} << 20;
constexpr std::size_t KernBlock = std::size_t{64} << 10;
constexpr std::size_t CacheZeile = 64;

inline void* HolenOhneBuchen(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= KernBlock) {
        p = SeitenNehmen(bytes, false);
    } else if (bytes != 0) {
        p = std::aligned_alloc(CacheZeile, (bytes + CacheZeile - 1) / CacheZeile * CacheZeile);
        if (p != nullptr) std::memset(p, 0, bytes);
    }
    return p;
}

inline void* Holen(std::size_t bytes, Konto& konto) {
    void* p = HolenOhneBuchen(bytes);
    if (p == nullptr && bytes != 0) {
        konto.voll = true;
        return nullptr;
    }
    konto.Buchen(static_cast<std::int64_t>(bytes));
    return p;
}

// The same within `grenze` of memory held: nullptr with `ohneRaum` set where the block would
// pass it, and nothing booked; nullptr with the budget marked full where the system refused.
inline void* HolenBis(std::size_t bytes, Konto& konto, std::int64_t grenze, bool& ohneRaum) {
    ohneRaum = false;
    if (!konto.Vormerken(static_cast<std::int64_t>(bytes), grenze)) {
        ohneRaum = true;
        return nullptr;
    }
    void* p = HolenOhneBuchen(bytes);
    if (p == nullptr && bytes != 0) {
        konto.Buchen(-static_cast<std::int64_t>(bytes));
        konto.voll = true;
    }
    return p;
}

inline void Abgeben(void* p, std::size_t bytes, Konto& konto) {
    if (p == nullptr) return;
    if (bytes >= KernBlock)
        munmap(p, bytes);
    else
        std::free(p);
    konto.Buchen(-static_cast<std::int64_t>(bytes));
}

// Shrinks a block from Holen of `alt` bytes to `neu`, keeping its first `neu` bytes; false when it
// could not, and the block is as it was.
inline bool Schrumpfen(void*& p, std::size_t alt, std::size_t neu, Konto& konto) {
    void* q = nullptr;
    if (alt >= KernBlock && neu >= KernBlock) {
        q = mremap(p, alt, neu, 0);  // shrinking stays in place
        if (q == MAP_FAILED) return false;
    } else if (alt < KernBlock) {
        q = std::realloc(p, neu);
    } else {
        q = std::malloc(neu);
        if (q != nullptr) {
            std::memcpy(q, p, neu);
            munmap(p, alt);
        }
    }
    if (q == nullptr) return false;
    p = q;
    konto.Buchen(static_cast<std::int64_t>(neu) - static_cast<std::int64_t>(alt));
    return true;
}

}  // namespace einsiedler::schichten
