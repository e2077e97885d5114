#include "Suchlaeufer.h"

#include <QEventLoop>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "solver/SucheAsm.h"
#include "solver/SucheSchnell.h"

namespace einsiedler {

Suchlaeufer::Suchlaeufer(QObject* eltern) : QObject(eltern) {}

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
        QMetaObject::invokeMethod(
            this,
            [this, lauf, versuche, gespeichert] {
                if (lauf == m_lauf && m_offen) emit fortschritt(versuche, gespeichert);
            },
            Qt::QueuedConnection);
    };
    try {
        m_arbeiter = std::thread([this, auftrag = std::move(auftrag), melden, ende] {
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
    m_abbruch.store(true);
    if (m_schleife) m_schleife->quit();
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

Suchlaeufer::Auftrag SchnellAuftrag(Textmeldung stufe, Textmeldung hinweis) {
    return [stufe, hinweis](Spielstand& kopie, const std::atomic<bool>& abbruch,
                            const Suchlaeufer::Melden& melden) {
        SchnellOptionen optionen;
        optionen.speicherBytes = StandardSpeicher();
        optionen.abbruch = &abbruch;
        optionen.fortschritt = melden;
        optionen.stufe = stufe;
        optionen.hinweis = hinweis;
        Laufergebnis lauf;
        const SchnellErgebnis ergebnis = SucheSchnell(kopie, lauf.geloest, optionen);
        lauf.versuche = ergebnis.versuche;
        lauf.abgebrochen = ergebnis.abgebrochen;
        return lauf;
    };
}

Suchlaeufer::Auftrag AsmAuftrag() {
    return
        [](Spielstand& kopie, const std::atomic<bool>& abbruch, const Suchlaeufer::Melden& melden) {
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
            SucheAsm(kopie, lauf.geloest, &bisher, &abbruch);
            waechter.request_stop();
            waechter.join();
            lauf.versuche = kopie.Versuche;
            lauf.abgebrochen = !lauf.geloest && abbruch.load();
            return lauf;
        };
}

}  // namespace einsiedler
