// The helper threads of the table search. The search offers the later moves of a node on its
// path when a helper waits for work; a helper takes one, explores it in a search of its own and
// fills the shared table with what it fully explored, so that the search meets it there. A
// helper gives its task up as soon as the search has moved past it, and parks while the search
// doubles the table.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "solver/bitbrett/Form.h"
#include "solver/maschine/Mannschaft.h"

namespace einsiedler::tabelle {

using bitbrett::HoechstKinder;
using bitbrett::HoechstSymmetrien;

// Helpers take positions with at least this many moves to go: smaller ones the search finishes
// sooner than a helper could be told of them ...
constexpr int HelferRest = 12;
// ... and at most this many: a helper in a larger one would spend itself far from the search.
constexpr int HelferHoechst = 22;

// A helper's task: child `kind` (jump `sprung`) of the node the search held at `tiefe` while
// that depth's mark was `kennung`.
struct Aufgabe {
    int tiefe = 0, kind = 0, sprung = 0;
    std::uint64_t kennung = 0;
    std::uint64_t knoten = 0;  // nodes the helper entered: it looks at its task every 256
};

// What the threads of one search share besides the table.
class Verbund {
  public:
    explicit Verbund(int tiefen) : m_ebenen(tiefen) {}

    // One more helper runs: Anhalten waits for it to park. Called before the search begins.
    void Angetreten() { ++m_helfer; }

    // --- the search's side

    bool Hungrig() const { return m_hungrig.load(std::memory_order_relaxed) > 0; }

    // Offers the moves after child `aktuell` of the node at `tiefe`, with the node's images
    // and its position on the grid.
    template <int G, typename Kind, typename B>
    void Anbieten(int tiefe, const Kind* kinder, int n, int aktuell, const B* bilder,
                  std::uint64_t gitter) {
        Ebene& e = m_ebenen[tiefe];
        std::lock_guard<std::mutex> lock(m_sperre);
        e.kennung.store(++m_kennungen, std::memory_order_release);
        e.aktuell.store(aktuell, std::memory_order_relaxed);
        e.naechstes = aktuell + 1;
        e.anzahl = n;
        for (int i = 0; i < n; ++i)
            e.sprung[i] = kinder[i].sprung;
        for (int k = 0; k < G; ++k) {
            const Lochbits b = bilder[k];
            e.bilder[2 * k] = static_cast<std::uint64_t>(b);
            e.bilder[2 * k + 1] = static_cast<std::uint64_t>(b >> 64);
        }
        e.gitter = gitter;
        m_tiefste.store(tiefe, std::memory_order_relaxed);
    }

    // The search has gone on to child `kind` of the node it offered at `tiefe`.
    void ImKind(int tiefe, int kind) {
        m_ebenen[tiefe].aktuell.store(kind, std::memory_order_relaxed);
    }

    // The search leaves the node it offered at `tiefe`.
    void Zurueckziehen(int tiefe);

    // Runs `tue` (the doubling of the table) while every helper is parked outside the table.
    template <typename Tue>
    void OhneHelfer(Tue&& tue) {
        Anhalten();
        tue();
        Freigeben();
    }

    // The search is over: the helpers leave their loops.
    void Beenden() { m_signal.fetch_or(Vorbei); }

    // --- the helpers' side

    // A helper's stop, looked at in every node: parks while the table grows; true when it is
    // to give up its task.
    bool Halt(Aufgabe& a) {
        int sig = m_signal.load(std::memory_order_relaxed);
        if (sig & Parken) sig = ParkenBisFrei();
        if (sig & Vorbei) return true;
        if ((++a.knoten & 255) != 0) return false;
        const Ebene& e = m_ebenen[a.tiefe];
        return e.kennung.load(std::memory_order_acquire) != a.kennung ||
               e.aktuell.load(std::memory_order_relaxed) > a.kind;
    }

    // A helper's loop until the search is over. `bearbeiten` explores the task it took, whose
    // node's images are then at bilder[a.tiefe * G ..] and its grid position at gitter[a.tiefe].
    template <int G, typename B, typename Bearbeiten>
    void Helfen(Aufgabe& a, B* bilder, std::uint64_t* gitter, Bearbeiten&& bearbeiten) {
        int leer = 0;
        for (;;) {
            if (Halt(a) && (m_signal.load() & Vorbei)) return;
            if (!Nehmen<G>(a, bilder, gitter)) {
                if (leer == 0) m_hungrig.fetch_add(1);
                if (leer <= LangesWarten + 1024) ++leer;
                // A long wait, as while the search stands still in a report of its progress, is
                // slept through in steps that leave the processor to others: short ones first,
                // then, after a fifth of a second, longer ones.
                if (leer > LangesWarten + 1024)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                else if (leer > LangesWarten)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                else if (leer > 64)
                    std::this_thread::yield();
                continue;
            }
            if (leer > 0) m_hungrig.fetch_sub(1);
            leer = 0;
            bearbeiten();
        }
    }

  private:
    // Rounds without work after which a helper sleeps between its looks for work (a few
    // milliseconds).
    static constexpr int LangesWarten = 4096;
    // Signal bits.
    static constexpr int Parken = 1;  // the helpers are to park so the search can double the table
    static constexpr int Vorbei = 2;  // the search is over

    // The search's node at one depth, as offered to the helpers: they take the moves after the
    // one the search is in. `kennung` changes whenever the node there changes or is given up.
    struct Ebene {
        std::atomic<std::uint64_t> kennung{0};
        std::atomic<int> aktuell{0};  // the child the search is in
        // guarded by m_sperre
        int naechstes = 0, anzahl = 0;
        std::array<int, HoechstKinder> sprung{};
        std::array<std::uint64_t, 2 * HoechstSymmetrien> bilder{};  // the images, 128 bits each
        std::uint64_t gitter = 0;
    };

    // A helper takes the first move not yet taken after the one the search is in, at the
    // deepest depth on offer.
    template <int G, typename B>
    bool Nehmen(Aufgabe& a, B* bilder, std::uint64_t* gitter) {
        std::lock_guard<std::mutex> lock(m_sperre);
        for (int t = m_tiefste.load(std::memory_order_relaxed); t >= 0; --t) {
            Ebene& e = m_ebenen[t];
            const int von = std::max(e.naechstes, e.aktuell.load(std::memory_order_relaxed) + 1);
            if (von >= e.anzahl) continue;
            e.naechstes = von + 1;
            a.tiefe = t;
            a.kennung = e.kennung.load(std::memory_order_relaxed);
            a.kind = von;
            a.sprung = e.sprung[von];
            for (int k = 0; k < G; ++k)
                bilder[static_cast<std::size_t>(t) * G + k] =
                    static_cast<B>((Lochbits{e.bilder[2 * k + 1]} << 64) | e.bilder[2 * k]);
            gitter[t] = e.gitter;
            return true;
        }
        return false;
    }

    void Anhalten();
    void Freigeben();
    int ParkenBisFrei();  // a helper waits while the table grows; the signal after

    std::vector<Ebene> m_ebenen;
    std::mutex m_sperre;
    std::uint64_t m_kennungen = 0;   // guarded by m_sperre
    std::atomic<int> m_tiefste{-1};  // the deepest depth on offer
    std::atomic<int> m_hungrig{0};   // helpers waiting for work
    std::atomic<int> m_signal{0};
    std::atomic<int> m_geparkt{0};
    int m_helfer = 0;  // the search's alone
};

// The helpers' threads, from the engines' team: as many as the system gives, none at all if need
// be (the result does not depend on them); on every way out of the search the team ends their
// loops and joins them, so it must go before what they use.
class Helferteam {
  public:
    Helferteam(Verbund& verbund, int hoechstens) : m_verbund(verbund), m_team(hoechstens) {}
    ~Helferteam() {
        m_verbund.Beenden();
        m_team.Verabschieden();
    }
    Helferteam(const Helferteam&) = delete;
    Helferteam& operator=(const Helferteam&) = delete;

    // Starts a helper running `arbeit`; false when the system refuses the thread.
    template <typename Arbeit>
    bool Starten(Arbeit&& arbeit) {
        if (!m_team.Starten(std::forward<Arbeit>(arbeit))) return false;
        m_verbund.Angetreten();
        return true;
    }

  private:
    Verbund& m_verbund;
    Mannschaft m_team;
};

}  // namespace einsiedler::tabelle
