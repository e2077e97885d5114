// The helper threads of the fast search. The search offers the later moves of a node on its
// path when a helper waits for work; a helper takes one, explores it in a search of its own and
// fills the shared table with what it fully explored, so that the search meets it there. A
// helper gives its task up as soon as the search has moved past it, and parks while the search
// doubles the table.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "solver/Bitbrett.h"

namespace einsiedler::schnell {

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
    explicit Verbund(int tiefen) : ebenen_(tiefen) {}

    // One more helper runs: Anhalten waits for it to park. Called before the search begins.
    void Angetreten() { ++helfer_; }

    // --- the search's side

    bool Hungrig() const { return hungrig_.load(std::memory_order_relaxed) > 0; }

    // Offers the moves after child `aktuell` of the node at `tiefe`, with the node's images
    // and its position on the grid.
    template <int G, typename Kind, typename B>
    void Anbieten(int tiefe, const Kind* kinder, int n, int aktuell, const B* bilder,
                  std::uint64_t gitter) {
        Ebene& e = ebenen_[tiefe];
        std::lock_guard<std::mutex> lock(sperre_);
        e.kennung.store(++kennungen_, std::memory_order_release);
        e.aktuell.store(aktuell, std::memory_order_relaxed);
        e.naechstes = aktuell + 1;
        e.anzahl = n;
        for (int i = 0; i < n; ++i) e.sprung[i] = kinder[i].sprung;
        for (int k = 0; k < G; ++k) {
            const Lochbits b = bilder[k];
            e.bilder[2 * k] = static_cast<std::uint64_t>(b);
            e.bilder[2 * k + 1] = static_cast<std::uint64_t>(b >> 64);
        }
        e.gitter = gitter;
        tiefste_.store(tiefe, std::memory_order_relaxed);
    }

    // The search has gone on to child `kind` of the node it offered at `tiefe`.
    void ImKind(int tiefe, int kind) {
        ebenen_[tiefe].aktuell.store(kind, std::memory_order_relaxed);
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
    void Beenden() { signal_.fetch_or(Vorbei); }

    // --- the helpers' side

    // A helper's stop, looked at in every node: parks while the table grows; true when it is
    // to give up its task.
    bool Halt(Aufgabe& a) {
        int sig = signal_.load(std::memory_order_relaxed);
        if (sig & Parken) sig = ParkenBisFrei();
        if (sig & Vorbei) return true;
        if ((++a.knoten & 255) != 0) return false;
        const Ebene& e = ebenen_[a.tiefe];
        return e.kennung.load(std::memory_order_acquire) != a.kennung ||
               e.aktuell.load(std::memory_order_relaxed) > a.kind;
    }

    // A helper's loop until the search is over. `bearbeiten` explores the task it took, whose
    // node's images are then at bilder[a.tiefe * G ..] and its grid position at gitter[a.tiefe].
    template <int G, typename B, typename Bearbeiten>
    void Helfen(Aufgabe& a, B* bilder, std::uint64_t* gitter, Bearbeiten&& bearbeiten) {
        int leer = 0;
        for (;;) {
            if (Halt(a) && (signal_.load() & Vorbei)) return;
            if (!Nehmen<G>(a, bilder, gitter)) {
                if (leer++ == 0) hungrig_.fetch_add(1);
                if (leer > 64) std::this_thread::yield();
                continue;
            }
            if (leer > 0) hungrig_.fetch_sub(1);
            leer = 0;
            bearbeiten();
        }
    }

private:
    // Signal bits.
    static constexpr int Parken = 1;  // the helpers are to park so the search can double the table
    static constexpr int Vorbei = 2;  // the search is over

    // The search's node at one depth, as offered to the helpers: they take the moves after the
    // one the search is in. `kennung` changes whenever the node there changes or is given up.
    struct Ebene {
        std::atomic<std::uint64_t> kennung{0};
        std::atomic<int> aktuell{0};  // the child the search is in
        // guarded by sperre_
        int naechstes = 0, anzahl = 0;
        std::array<int, HoechstKinder> sprung{};
        std::array<std::uint64_t, 2 * HoechstSymmetrien> bilder{};  // the images, 128 bits each
        std::uint64_t gitter = 0;
    };

    // A helper takes the first move not yet taken after the one the search is in, at the
    // deepest depth on offer.
    template <int G, typename B>
    bool Nehmen(Aufgabe& a, B* bilder, std::uint64_t* gitter) {
        std::lock_guard<std::mutex> lock(sperre_);
        for (int t = tiefste_.load(std::memory_order_relaxed); t >= 0; --t) {
            Ebene& e = ebenen_[t];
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

    std::vector<Ebene> ebenen_;
    std::mutex sperre_;
    std::uint64_t kennungen_ = 0;    // guarded by sperre_
    std::atomic<int> tiefste_{-1};   // the deepest depth on offer
    std::atomic<int> hungrig_{0};    // helpers waiting for work
    std::atomic<int> signal_{0};
    std::atomic<int> geparkt_{0};
    int helfer_ = 0;  // the search's alone
};

// The helpers' threads. As many start as the system gives, none at all if need be (the result
// does not depend on them); on every way out of the search the guard ends their loops and
// joins them, so it must go before what they use.
class Mannschaft {
public:
    Mannschaft(Verbund& verbund, int hoechstens) : verbund_(verbund) {
        threads_.reserve(static_cast<std::size_t>(hoechstens));
    }
    ~Mannschaft() {
        verbund_.Beenden();
        for (std::thread& t : threads_) t.join();
    }
    Mannschaft(const Mannschaft&) = delete;
    Mannschaft& operator=(const Mannschaft&) = delete;

    // Starts a helper running `arbeit`; false when the system refuses the thread.
    template <typename Arbeit>
    bool Starten(Arbeit&& arbeit) {
        if (threads_.size() == threads_.capacity()) return false;
        try {
            threads_.emplace_back(std::forward<Arbeit>(arbeit));
        } catch (const std::system_error&) {
            return false;
        }
        verbund_.Angetreten();
        return true;
    }

private:
    Verbund& verbund_;
    std::vector<std::thread> threads_;
};

}  // namespace einsiedler::schnell
