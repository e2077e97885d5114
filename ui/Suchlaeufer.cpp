#include "Suchlaeufer.h"

#include <QEventLoop>
#include <QMetaObject>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "solver/SucheAsm.h"
#include "solver/SucheSchnell.h"

namespace einsiedler {

namespace {

// The hold of a search that polls nothing that could wait. A signal handler sees only these
// lock-free flags, so they are the process's own; one search claims them at a time.
std::atomic<bool> g_belegt{false};   // a search has claimed the hold
std::atomic<bool> g_inSuche{false};  // its thread runs inside the search
std::atomic<bool> g_halten{false};   // its runner asks it to wait
std::atomic<bool> g_haelt{false};    // it waits

void SignalhaltWarten() {
    g_haelt.store(true);
    while (g_halten.load()) {
        const timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
    g_haelt.store(false);
}

extern "C" void Haltesignal(int) {
    const int fehler = errno;
    // Only inside the search: elsewhere the thread may hold a lock the window needs.
    if (g_inSuche.load()) SignalhaltWarten();
    errno = fehler;
}

int HalteSignalNummer() {
    static const int nummer = [] {
        const int n = SIGRTMIN + 2;
        struct sigaction aktion {};
        aktion.sa_handler = Haltesignal;
        sigemptyset(&aktion.sa_mask);
        aktion.sa_flags = SA_RESTART;
        sigaction(n, &aktion, nullptr);
        return n;
    }();
    return nummer;
}

}  // namespace

Suchlaeufer::Suchlaeufer(QObject* eltern) : QObject(eltern) {
    HalteSignalNummer();
}

Suchlaeufer::~Suchlaeufer() {
    abbrechen();
    warten();
}

void Suchlaeufer::starten(const Spielstand& stand, Auftrag auftrag) {
    if (m_offen) return;
    // Only the copy, the abort flag and the posted reports are shared with the worker; the
    // window keeps painting its own game meanwhile.
    m_stand = stand;
    m_ergebnis = {};
    m_fehler = nullptr;
    m_abbruch.store(false);
    {
        std::lock_guard sperre(m_halteSchloss);
        m_gehalten = false;
    }
    m_offen = true;
    const std::uint64_t lauf = ++m_lauf;
    // Posted to this object, so they run on its thread; a report of a run that has been
    // waited for is dropped there.
    const auto ende = [this, lauf] {
        QMetaObject::invokeMethod(
            this,
            [this, lauf] {
                if (lauf == m_lauf && m_offen) Beenden();
            },
            Qt::QueuedConnection);
    };
    const Melden melden = [this, lauf](Zaehler128 versuche, std::uint64_t gespeichert) {
        Durchlass();
        QMetaObject::invokeMethod(
            this,
            [this, lauf, versuche, gespeichert] {
                if (lauf == m_lauf && m_offen) emit fortschritt(versuche, gespeichert);
            },
            Qt::QueuedConnection);
    };
    try {
        m_arbeiter = std::thread([this, auftrag = std::move(auftrag), melden, ende] {
            {
                std::lock_guard sperre(m_halteSchloss);
                m_arbeiterId = std::this_thread::get_id();
            }
            try {
                m_ergebnis = auftrag(m_stand, m_abbruch, melden);
            } catch (...) {
                m_fehler = std::current_exception();
            }
            ende();
        });
    } catch (...) {
        m_fehler = std::current_exception();
        ende();
    }
}

void Suchlaeufer::abbrechen() {
    {
        std::lock_guard sperre(m_halteSchloss);
        m_abbruch.store(true);
        if (m_signalhalt) g_halten.store(false);
    }
    m_halteWecker.notify_all();
    if (m_schleife) m_schleife->quit();
}

void Suchlaeufer::anhalten() {
    std::lock_guard sperre(m_halteSchloss);
    m_gehalten = true;
    if (m_signalhalt && !m_abbruch.load()) {
        g_halten.store(true);
        pthread_kill(static_cast<pthread_t>(m_signalFaden), HalteSignalNummer());
    }
}

void Suchlaeufer::freigeben() {
    {
        std::lock_guard sperre(m_halteSchloss);
        m_gehalten = false;
        if (m_signalhalt) g_halten.store(false);
    }
    m_halteWecker.notify_all();
}

bool Suchlaeufer::haeltAn() const {
    std::lock_guard sperre(m_halteSchloss);
    return m_wartetImHalt || (m_signalhalt && g_haelt.load());
}

void Suchlaeufer::Durchlass() {
    std::unique_lock sperre(m_halteSchloss);
    // Other threads of a job (a watcher passing on reports) wait too, but only the worker's
    // wait holds the search.
    const bool arbeiter = std::this_thread::get_id() == m_arbeiterId;
    if (arbeiter) m_wartetImHalt = true;
    m_halteWecker.wait(sperre, [this] { return !m_gehalten || m_abbruch.load(); });
    if (arbeiter) m_wartetImHalt = false;
}

bool Suchlaeufer::SignalhaltBetreten() {
    if (g_belegt.exchange(true)) return false;
    {
        std::lock_guard sperre(m_halteSchloss);
        m_signalFaden = static_cast<unsigned long>(pthread_self());
        m_signalhalt = true;
        g_halten.store(m_gehalten && !m_abbruch.load());
    }
    g_inSuche.store(true);
    // Held before the search began: the signal may have come before g_inSuche was set.
    if (g_halten.load()) SignalhaltWarten();
    return true;
}

void Suchlaeufer::SignalhaltVerlassen() {
    g_inSuche.store(false);
    {
        std::lock_guard sperre(m_halteSchloss);
        m_signalhalt = false;
        g_halten.store(false);
    }
    g_belegt.store(false);
}

void Suchlaeufer::abwarten() {
    QEventLoop schleife;
    connect(this, &Suchlaeufer::fertig, &schleife, &QEventLoop::quit);
    QEventLoop* vorher = std::exchange(m_schleife, &schleife);
    while (m_offen && !abbruchVerlangt()) {
        if (schleife.exec() != 0) m_abbruch.store(true);
    }
    m_schleife = vorher;
    warten();
}

void Suchlaeufer::Beenden() {
    warten();
    emit fertig();
}

void Suchlaeufer::warten() {
    // After an abort the searches return within a few milliseconds.
    if (m_arbeiter.joinable()) m_arbeiter.join();
    m_offen = false;
}

void Suchlaeufer::uebernehmen(Spielstand& spiel) const {
    spiel.Versuche = m_stand.Versuche;
    spiel.Geloest = m_ergebnis.geloest && !m_fehler;
    if (!spiel.Geloest) return;
    spiel.Von = m_stand.Von;
    spiel.Ueber = m_stand.Ueber;
    spiel.Nach = m_stand.Nach;
    spiel.Wie = m_stand.Wie;
    spiel.SuchFeld = m_stand.SuchFeld;
    spiel.SuchRichtung = m_stand.SuchRichtung;
}

Suchlaeufer::Auftrag SchnellAuftrag(Suchlaeufer* laeufer, Textmeldung stufe, Textmeldung hinweis,
                                    Schnellvorgaben vorgaben) {
    return [laeufer, stufe, hinweis, vorgaben](Spielstand& kopie, const std::atomic<bool>& abbruch,
                                               const Suchlaeufer::Melden& melden) {
        SchnellOptionen optionen;  // the budgets of what the machine has now
        if (vorgaben.tabellenBytes > 0) optionen.speicherBytes = vorgaben.tabellenBytes;
        if (vorgaben.schichtBytes > 0) optionen.schichtBytes = vorgaben.schichtBytes;
        optionen.plattenOrdner = vorgaben.plattenOrdner;
        optionen.optionenNennen = false;
        optionen.abbruch = &abbruch;
        optionen.fortschritt = melden;
        optionen.stufe = [laeufer, stufe](const SchichtStand* stand) {
            if (laeufer != nullptr) laeufer->Durchlass();
            if (!stufe) return;
            std::string zeilen;
            if (stand != nullptr)
                for (const std::string& zeile : StandZeilen(*stand))
                    zeilen += (zeilen.empty() ? "" : "\n") + zeile;
            stufe(zeilen);
        };
        optionen.hinweis = hinweis;
        Laufergebnis lauf;
        const SchnellErgebnis ergebnis = SucheSchnell(kopie, lauf.geloest, optionen);
        lauf.versuche = ergebnis.versuche;
        lauf.abgebrochen = ergebnis.abgebrochen;
        return lauf;
    };
}

Suchlaeufer::Auftrag AsmAuftrag(Suchlaeufer* laeufer) {
    return [laeufer](Spielstand& kopie, const std::atomic<bool>& abbruch,
                     const Suchlaeufer::Melden& melden) {
        // The search only publishes its count at each step back; a watcher passes it on.
        std::atomic<std::uint64_t> bisher{0};
        std::mutex schloss;
        std::condition_variable_any wecker;
        std::jthread waechter([&](std::stop_token halt) {
            // Wakes ten times a second, and at once when the search has ended.
            std::unique_lock sperre(schloss);
            while (!wecker.wait_for(sperre, halt, std::chrono::milliseconds(100),
                                    [&halt] { return halt.stop_requested(); }))
                melden(bisher.load(std::memory_order_relaxed), 0);
        });
        Laufergebnis lauf;
        const bool haltbar = laeufer && laeufer->SignalhaltBetreten();
        SucheAsm(kopie, lauf.geloest, &bisher, &abbruch);
        if (haltbar) laeufer->SignalhaltVerlassen();
        waechter.request_stop();
        waechter.join();
        lauf.versuche = kopie.Versuche;
        lauf.abgebrochen = !lauf.geloest && abbruch.load();
        return lauf;
    };
}

}  // namespace einsiedler
