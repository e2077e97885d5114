// The runner of a search beside the window, with small jobs in place of a search: the job works
// on a copy on a thread of its own, its reports arrive on the owner's thread, an abort reaches
// it, what it threw is kept, and no worker outlives the runner.
#include <QThread>
#include <QtTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "Suchlaeufer.h"
#include "bench/Stellungsliste.h"
#include "solver/Vorbereitung.h"

using namespace einsiedler;

namespace {

// Reports until the abort comes, then says so in its result.
Laufergebnis BisZumAbbruch(Spielstand&, const std::atomic<bool>& abbruch,
                           const Suchlaeufer::Melden& melden) {
    std::uint64_t n = 0;
    while (!abbruch.load()) {
        melden(0, ++n);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {n, false, true};
}

}  // namespace

class SuchlaeuferTest : public QObject {
    Q_OBJECT

    Suchlaeufer* laeufer = nullptr;
    QList<std::uint64_t> gemeldet;
    int fertig = 0;
    bool alleImHauptfaden = true;

  private slots:
    void init() {
        laeufer = new Suchlaeufer;
        gemeldet.clear();
        fertig = 0;
        alleImHauptfaden = true;
        connect(laeufer, &Suchlaeufer::fortschritt, this, [this](Zaehler128, std::uint64_t g) {
            gemeldet << g;
            alleImHauptfaden &= QThread::currentThread() == thread();
        });
        connect(laeufer, &Suchlaeufer::fertig, this, [this] {
            ++fertig;
            alleImHauptfaden &= QThread::currentThread() == thread();
        });
    }
    void cleanup() { delete laeufer; }

    void LaufAufEinerKopie() {
        Spielstand spiel;
        spiel.Brett[30] = Stein;
        spiel.Von[1] = 11;
        std::thread::id faden;
        laeufer->starten(spiel, [&](Spielstand& kopie, const std::atomic<bool>&,
                                    const Suchlaeufer::Melden& melden) {
            faden = std::this_thread::get_id();
            kopie.Brett[30] = Leer;
            kopie.Versuche = 7;
            kopie.Von[1] = 44;
            kopie.SuchRichtung[1] = 3;
            for (std::uint64_t i = 1; i <= 3; ++i)
                melden(i, 10 * i);
            return Laufergebnis{Zaehler128{1} << 70, true, false};
        });
        QVERIFY(laeufer->laeuft());
        // A second start while one runs does nothing.
        bool zweiterLief = false;
        laeufer->starten(spiel,
                         [&](Spielstand&, const std::atomic<bool>&, const Suchlaeufer::Melden&) {
                             zweiterLief = true;
                             return Laufergebnis{};
                         });
        QTRY_COMPARE(fertig, 1);
        QVERIFY(!laeufer->laeuft());
        QVERIFY(!zweiterLief);
        QVERIFY(faden != std::this_thread::get_id());
        QCOMPARE(gemeldet, (QList<std::uint64_t>{10, 20, 30}));
        QVERIFY(alleImHauptfaden);
        QCOMPARE(spiel.Brett[30], Stein);
        QCOMPARE(laeufer->stand().Brett[30], Leer);
        QVERIFY(laeufer->ergebnis().versuche == Zaehler128{1} << 70);
        QVERIFY(!laeufer->fehler());

        // Taking the result over: the count, the solution and its record, not the board.
        laeufer->uebernehmen(spiel);
        QCOMPARE(spiel.Versuche, std::uint64_t{7});
        QVERIFY(spiel.Geloest);
        QCOMPARE(spiel.Von[1], 44);
        QCOMPARE(spiel.SuchRichtung[1], 3);
        QCOMPARE(spiel.Brett[30], Stein);
        QTest::qWait(10);
        QCOMPARE(fertig, 1);
    }

    // `abwarten` handles events (here the timer that aborts) and returns once the worker has
    // ended; reports still on their way then are dropped, the end included.
    void AbbruchBeimAbwarten() {
        laeufer->starten(Spielstand(), BisZumAbbruch);
        // Abort once the first report is in, however slowly a loaded machine starts the worker.
        QTimer ausloeser;
        ausloeser.setInterval(10);
        connect(&ausloeser, &QTimer::timeout, this, [this, &ausloeser] {
            if (gemeldet.isEmpty()) return;
            ausloeser.stop();
            QVERIFY(laeufer->wartet());
            laeufer->abbrechen();
        });
        ausloeser.start();
        laeufer->abwarten();
        QVERIFY(!laeufer->wartet());
        QVERIFY(!laeufer->laeuft());
        QVERIFY(laeufer->abbruchVerlangt());
        QVERIFY(laeufer->ergebnis().abgebrochen);
        QVERIFY(!gemeldet.isEmpty());
        const qsizetype bisher = gemeldet.size();
        QTest::qWait(20);
        QCOMPARE(gemeldet.size(), bisher);
        QCOMPARE(fertig, 0);
        QVERIFY(gemeldet.last() <= static_cast<std::uint64_t>(laeufer->ergebnis().versuche));

        // The next run starts without the old abort.
        laeufer->starten(Spielstand(), [](Spielstand&, const std::atomic<bool>& abbruch,
                                          const Suchlaeufer::Melden&) {
            return Laufergebnis{1, !abbruch.load(), false};
        });
        laeufer->abwarten();
        QVERIFY(laeufer->ergebnis().geloest);
    }

    void FehlerWirdGehalten() {
        Spielstand spiel;
        laeufer->starten(spiel,
                         [](Spielstand& kopie, const std::atomic<bool>&,
                            const Suchlaeufer::Melden&) -> Laufergebnis {
                             kopie.Versuche = 5;
                             throw std::runtime_error("kaputt");
                         });
        laeufer->abwarten();
        QVERIFY(laeufer->fehler());
        try {
            std::rethrow_exception(laeufer->fehler());
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString(e.what()), QString("kaputt"));
        }
        // A run that threw has solved nothing.
        spiel.Geloest = true;
        laeufer->uebernehmen(spiel);
        QVERIFY(!spiel.Geloest);
    }

    // Destroying the runner aborts its job and waits for it.
    // A held run waits in its next report: its count stands still until it is released, and
    // an abort ends a held run too.
    void AnhaltenUndFreigeben() {
        std::atomic<std::uint64_t> zaehler{0};
        laeufer->starten(Spielstand{}, [&](Spielstand&, const std::atomic<bool>& abbruch,
                                           const Suchlaeufer::Melden& melden) {
            while (!abbruch.load()) {
                melden(0, ++zaehler);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return Laufergebnis{zaehler.load(), false, true};
        });
        QTRY_VERIFY(zaehler.load() > 0);
        laeufer->anhalten();
        QTRY_VERIFY(laeufer->haeltAn());
        const std::uint64_t stand = zaehler.load();
        QCOMPARE(zaehler.load(), stand);  // the job waits inside melden
        laeufer->freigeben();
        QTRY_VERIFY(zaehler.load() > stand);
        QVERIFY(!laeufer->haeltAn());

        laeufer->anhalten();
        QTRY_VERIFY(laeufer->haeltAn());
        laeufer->abbrechen();
        laeufer->warten();
        QVERIFY(!laeufer->laeuft());
        QVERIFY(laeufer->ergebnis().abgebrochen);
    }

    // On the French board the fast search races its table against the count by layers: the
    // table reports the tries from a thread of its own, the count only its stage, on the
    // worker. A held run waits in the stage reports too, so the worker waits.
    void EinWettlaufWartetAuchInDerZaehlung() {
        Spielstand s = stellungen::Vorlage("Franzoesisch", true);
        s.Brett[Mittelfeld - BrettBreite] = Leer;  // the hole above the centre
        QVERIFY(SucheVorbereiten(s));
        std::atomic<int> stufen{0};
        laeufer->starten(s, SchnellAuftrag(laeufer, [&](const std::string&) { ++stufen; }));
        QTRY_VERIFY_WITH_TIMEOUT(stufen.load() > 0, 30000);
        laeufer->anhalten();
        QTRY_VERIFY_WITH_TIMEOUT(laeufer->haeltAn(), 30000);
        laeufer->abbrechen();
        laeufer->warten();
        QVERIFY(laeufer->ergebnis().abgebrochen);
    }

    void KeinArbeiterUeberlebtDenLaeufer() {
        std::atomic<bool> zuEnde{false};
        laeufer->starten(Spielstand(), [&](Spielstand& kopie, const std::atomic<bool>& abbruch,
                                           const Suchlaeufer::Melden& melden) {
            const Laufergebnis e = BisZumAbbruch(kopie, abbruch, melden);
            zuEnde.store(true);
            return e;
        });
        QTest::qWait(10);
        delete laeufer;
        laeufer = nullptr;
        QVERIFY(zuEnde.load());
        // The reports it posted died with it.
        QTest::qWait(10);
        QCOMPARE(fertig, 0);
    }
};

QTEST_MAIN(SuchlaeuferTest)
#include "tst_suchlaeufer.moc"
