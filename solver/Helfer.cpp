#include "solver/Helfer.h"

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

void Verbund::Freigeben() {
    signal_.fetch_and(~Parken);
    while (geparkt_.load() > 0) Warten();
}

int Verbund::ParkenBisFrei() {
    geparkt_.fetch_add(1);
    int sig;
    while ((sig = signal_.load()) == Parken) Warten();
    geparkt_.fetch_sub(1);
    return sig;
}

}  // namespace einsiedler::schnell
