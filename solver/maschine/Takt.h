// The pace of a search's checks between its steps: whether the caller asked it to stop, and
// about four times a second a report of how far it is. A search calls Pruefen every so many
// steps, on its own thread.
#pragma once

#include <atomic>
#include <chrono>

namespace einsiedler {

class Takt {
  public:
    explicit Takt(const std::atomic<bool>* abbruch) : m_abbruch(abbruch) {}

    // The caller's abort flag is set; safe on any thread.
    bool Abbruch() const {
        return m_abbruch != nullptr && m_abbruch->load(std::memory_order_relaxed);
    }

    // True when the search is to stop; otherwise calls melden() when a quarter of a second has
    // passed since the last report.
    template <typename Melden>
    bool Pruefen(Melden&& melden) {
        if (Abbruch()) return true;
        const auto jetzt = std::chrono::steady_clock::now();
        if (jetzt - m_letzteMeldung >= std::chrono::milliseconds(250)) {
            m_letzteMeldung = jetzt;
            melden();
        }
        return false;
    }

  private:
    const std::atomic<bool>* m_abbruch;
    std::chrono::steady_clock::time_point m_letzteMeldung = std::chrono::steady_clock::now();
};

}  // namespace einsiedler
