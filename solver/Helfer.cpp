/*
 * Withdraws offered nodes and parks the helpers by a signal bit and a count of those parked; also
 * sets the default thread count, between 1 and 8.
 */
#include "solver/Helfer.h"

#include <sched.h>

#include "solver/SucheSchnell.h"  // StandardFaeden, the default number of threads

namespace einsiedler::schnell {

namespace {

void Warten() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void Verbund::Zurueckziehen(int tiefe) {
    Ebene& e = ebenen_[tiefe];
    std::lock_guard<std::mutex> lock(sperre_);
    // A fresh mark makes Halt end the tasks taken from this node.
    e.kennung.store(++kennungen_, std::memory_order_release);
    e.anzahl = 0;
    int t = tiefe - 1;
    while (t >= 0 && ebenen_[t].anzahl == 0) --t;
    tiefste_.store(t, std::memory_order_relaxed);
}

void Verbund::Anhalten() {
    signal_.fetch_or(Parken);
    while (geparkt_.load() < helfer_) Warten();
}

// Waits until all have left, lest the next Anhalten count a helper still leaving.
void Verbund::Freigeben() {
    signal_.fetch_and(~Parken);
    while (geparkt_.load() > 0) Warten();
}

int Verbund::ParkenBisFrei() {
    geparkt_.fetch_add(1);
    // Vorbei set beside Parken also ends the wait.
    int sig;
    while ((sig = signal_.load()) == Parken) Warten();
    geparkt_.fetch_sub(1);
    return sig;
}

}  // namespace einsiedler::schnell

namespace einsiedler {

int StandardFaeden() {
    int n = 0;
#ifdef __linux__
    cpu_set_t menge;
    if (sched_getaffinity(0, sizeof(menge), &menge) == 0) n = CPU_COUNT(&menge);
#endif
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 8);
}

}  // namespace einsiedler
