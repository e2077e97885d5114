// The one place where the engines start threads. A team starts the helpers the system grants,
// none at all if need be, and joins them on every way out; an engine's result never depends on
// how many it got, only its speed.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace einsiedler {

class Mannschaft {
  public:
    explicit Mannschaft(int hoechstens)
        : m_hoechstens(static_cast<std::size_t>(std::max(hoechstens, 0))) {
        m_threads.reserve(m_hoechstens);
    }
    // The helpers' work must end by itself (the owner tells it to first).
    ~Mannschaft() { Verabschieden(); }
    Mannschaft(const Mannschaft&) = delete;
    Mannschaft& operator=(const Mannschaft&) = delete;

    // Starts a helper running `arbeit`; false when the team is full or the system refuses the
    // thread.
    template <typename Arbeit>
    bool Starten(Arbeit&& arbeit) {
        if (m_threads.size() == m_hoechstens) return false;
        try {
            m_threads.emplace_back(std::forward<Arbeit>(arbeit));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    int Anzahl() const { return static_cast<int>(m_threads.size()); }

    // Waits for every helper to end.
    void Verabschieden() {
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
    }

  private:
    std::size_t m_hoechstens;
    std::vector<std::thread> m_threads;
};

// Runs arbeit(nummer) on up to `faeden` helpers numbered from 0, while the calling thread waits
// and calls `warten` about every 10 ms; with no helper to be had, the caller runs arbeit(0)
// itself and then calls `warten` once. As fewer helpers than asked may run, the work is to be
// handed out through a shared counter, never by the helper's number.
template <typename Arbeit, typename Warten>
void Gemeinsam(int faeden, Arbeit&& arbeit, Warten&& warten) {
    std::mutex sperre;
    std::condition_variable fertig;
    int laufend = 0;
    {
        Mannschaft team(faeden);
        for (int i = 0; i < faeden; ++i) {
            std::lock_guard<std::mutex> lock(sperre);
            if (!team.Starten([&, i] {
                    arbeit(i);
                    std::lock_guard<std::mutex> lock(sperre);
                    if (--laufend == 0) fertig.notify_one();
                }))
                break;
            ++laufend;
        }
        if (team.Anzahl() == 0) {
            arbeit(0);
            warten();
            return;
        }
        std::unique_lock<std::mutex> lock(sperre);
        while (
            !fertig.wait_for(lock, std::chrono::milliseconds(10), [&] { return laufend <= 0; })) {
            lock.unlock();
            warten();
            lock.lock();
        }
    }
}

}  // namespace einsiedler
