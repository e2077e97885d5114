// Runs one search beside the window: a worker thread on a copy of the game, an abort flag the
// search polls, its progress and its end as signals on the owner's thread, and its result or
// what it threw. The owner may hold the run: the search then waits in its next report, or, when
// it reports nothing on its own thread, at a signal. The window starts it, shows its progress
// and reads the result; no worker outlives the runner, whose destructor aborts and joins it.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "board/Brett.h"
#include "solver/Zaehler.h"

class QEventLoop;

namespace einsiedler {

// What a finished run reports besides the copy of the game it worked on.
struct Laufergebnis {
    Zaehler128 versuche = 0;  // the exact count of tries
    bool geloest = false;
    bool abgebrochen = false;
};

// Every call but the job itself and its reports runs on the thread that owns the runner.
class Suchlaeufer : public QObject {
    Q_OBJECT
  public:
    // Called by the search on the worker thread; the runner passes it on to its own thread.
    // While the run is held, the call waits until it is released or aborted.
    using Melden = std::function<void(Zaehler128 versuche, std::uint64_t gespeichert)>;
    // The work of one run: a search on the runner's copy of the game that polls `abbruch`
    // and may call `melden`.
    using Auftrag = std::function<Laufergebnis(Spielstand& kopie, const std::atomic<bool>& abbruch,
                                               const Melden& melden)>;

    explicit Suchlaeufer(QObject* eltern = nullptr);
    ~Suchlaeufer() override;
    Suchlaeufer(const Suchlaeufer&) = delete;
    Suchlaeufer& operator=(const Suchlaeufer&) = delete;

    // Starts `auftrag` on a copy of `stand` in a new worker thread; nothing while one runs.
    // A thread that cannot be created ends the run at once with that failure.
    void starten(const Spielstand& stand, Auftrag auftrag);
    // Asks the search to stop and ends a wait in `abwarten`; returns at once. A held run is
    // released to stop.
    void abbrechen();
    // Holds the run: the threads that report wait in their next report (about four times a
    // second for the fast search) until `freigeben` or `abbrechen`. Their helpers finish what
    // they hold: the table search's then sleep while they find no work, those of the count by
    // layers end with their slice. The result does not change.
    void anhalten();
    void freigeben();
    // The worker waits in a report of a held run.
    bool haeltAn() const;
    // Called on the worker thread: returns at once unless the run is held, else when it is
    // released or aborted. Every report of `melden` passes it; a job calls it for reports of
    // its own.
    void Durchlass();
    // Called on the worker thread around a search that reports nothing on its own thread (the
    // register-level search): while the run is held, a signal stops the thread where it
    // stands, in a sleep, until the run is released or aborted. One search of the process at
    // a time can be held so; `SignalhaltBetreten` says whether this one is.
    bool SignalhaltBetreten();
    void SignalhaltVerlassen();
    bool abbruchVerlangt() const { return m_abbruch.load(); }
    // The worker thread exists: from `starten` until the end is reported or waited for.
    bool laeuft() const { return m_arbeiter.joinable(); }
    // Blocks until the worker has ended and joins it; its pending reports are dropped, `fertig`
    // included.
    void warten();
    // Handles the program's events in a loop of its own until the run ends or is aborted,
    // then waits for the worker. A loop that returns at once because the program is quitting
    // aborts the run.
    void abwarten();
    // A caller is inside `abwarten`.
    bool wartet() const { return m_schleife != nullptr; }

    // After the end: the copy as the search left it, its result, and what it threw (nothing
    // when it returned).
    const Spielstand& stand() const { return m_stand; }
    const Laufergebnis& ergebnis() const { return m_ergebnis; }
    std::exception_ptr fehler() const { return m_fehler; }
    // Gives `spiel` the count of tries and whether the run solved it (not when it threw), and
    // with a solution its move record and cursors; the board of `spiel` is left alone.
    void uebernehmen(Spielstand& spiel) const;

  signals:
    void fortschritt(Zaehler128 versuche, std::uint64_t gespeichert);
    // The worker has ended and is joined; not sent for a run ended by `warten`.
    void fertig();

  private:
    void Beenden();

    Spielstand m_stand;
    Laufergebnis m_ergebnis;
    std::exception_ptr m_fehler;
    std::atomic<bool> m_abbruch{false};
    // The hold, shared with the worker.
    mutable std::mutex m_halteSchloss;
    std::condition_variable m_halteWecker;
    bool m_gehalten = false;
    bool m_wartetImHalt = false;      // the worker thread waits in Durchlass
    std::thread::id m_arbeiterId;     // set by the worker itself
    bool m_signalhalt = false;        // the worker is inside SignalhaltBetreten/-Verlassen
    unsigned long m_signalFaden = 0;  // its pthread_t
    std::thread m_arbeiter;
    // Reports carry the number of their run and are dropped unless it is the open one.
    std::uint64_t m_lauf = 0;
    bool m_offen = false;
    QEventLoop* m_schleife = nullptr;
};

// What the window gives its fast search beyond what the machine has when the search starts.
struct Schnellvorgaben {
    // where the count by layers puts layers beyond its budget; empty: they stay in memory
    std::filesystem::path plattenOrdner;
    // budgets of the table and of the layers; 0: the machine's defaults at the start
    std::size_t tabellenBytes = 0;
    std::size_t schichtBytes = 0;
};

// The fast search as a job for the runner, with the memory budget of the program. A count by
// layers tells its stage to `stufe` in short lines parted by "\n" (StandZeilen; an empty text
// when it ends) and why it gives way to the table to `hinweis`, both on the thread that counts.
// Given its runner, a held run also waits in the stage reports, so that the count by layers waits
// while it races the table.
using Textmeldung = std::function<void(const std::string& text)>;
Suchlaeufer::Auftrag SchnellAuftrag(Suchlaeufer* laeufer = nullptr, Textmeldung stufe = {},
                                    Textmeldung hinweis = {}, Schnellvorgaben vorgaben = {});
// The register-level search as a job for the runner; it reports the tries so far ten times a
// second and no stored positions. Given its runner, the search can be held by a signal.
Suchlaeufer::Auftrag AsmAuftrag(Suchlaeufer* laeufer = nullptr);

}  // namespace einsiedler
