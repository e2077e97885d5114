/*
 * Withdraws the search's offers under the lock, and stops and releases the helpers through a
 * signal bit and a count of those parked.
 */
#include "solver/tabelle/Helfer.h"

namespace einsiedler::tabelle {

namespace {

void Warten() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void Verbund::Zurueckziehen(int tiefe) {
    Ebene& e = m_ebenen[tiefe];
    std::lock_guard<std::mutex> lock(m_sperre);
    e.kennung.store(++m_kennungen, std::memory_order_release);
    e.anzahl = 0;
    int t = tiefe - 1;
    while (t >= 0 && m_ebenen[t].anzahl == 0)
        --t;
    m_tiefste.store(t, std::memory_order_relaxed);
}

void Verbund::Anhalten() {
    m_signal.fetch_or(Parken);
    while (m_geparkt.load() < m_helfer)
        Warten();
}

void Verbund::Freigeben() {
    m_signal.fetch_and(~Parken);
    // Until the count is back at 0, a new Anhalten could take a departing helper for a parked one.
    while (m_geparkt.load() > 0)
        Warten();
}

int Verbund::ParkenBisFrei() {
    m_geparkt.fetch_add(1);
    int sig;
    // Vorbei set beside Parken ends the wait too.
    while ((sig = m_signal.load()) == Parken)
        Warten();
    m_geparkt.fetch_sub(1);
    return sig;
}

}  // namespace einsiedler::tabelle
