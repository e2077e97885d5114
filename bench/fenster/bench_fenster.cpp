// The main window under long runs, on the offscreen platform unless another is set.
//
// 1. The French board with only the centre empty, which has no solution: the portable search
//    would run for hours. While it runs, a second thread posts Esc to the board every 300 ms, as
//    the window system would deliver a key; the scripted messages answer "Programmabbruch" with
//    No several times, then with Yes. Printed: the delay from each post to the key's handler,
//    and the delay from a posted repaint request to the board's paint.
// 2. A replay with the longest delay, 2000 ms: the process's CPU time over its pauses, which
//    must stay near zero, and the delay of events posted during a pause.
//
// Options: --nein N (answers No before the Yes, default 9), --abstand MS (default 300).
#include <sys/resource.h>

#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Schriften.h"
#include "TSoli.h"
#include "Zugdemo/Drehfeld.h"
#include "files/Dateibefehle.h"
#include "tests/ui/Attrappen.h"

using namespace einsiedler;
using Uhr = std::chrono::steady_clock;

namespace {

double Millisekunden(Uhr::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Ausgeben(const char* was, std::vector<double> werte) {
    if (werte.empty()) {
        std::printf("%-44s keine Messwerte\n", was);
        return;
    }
    std::sort(werte.begin(), werte.end());
    const double mitte = werte.size() % 2
                             ? werte[werte.size() / 2]
                             : (werte[werte.size() / 2 - 1] + werte[werte.size() / 2]) / 2;
    std::printf("%-44s n=%2zu  min %7.3f  Median %7.3f  max %7.3f ms\n", was, werte.size(),
                werte.front(), mitte, werte.back());
}

double CpuMillisekunden() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(r.ru_utime) + ms(r.ru_stime);
}

// Records when the board paints, to pair each posted repaint request with the paint it gives.
class Malzaehler : public QObject {
  public:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (ereignis->type() == QEvent::Paint) {
            std::lock_guard sperre(mutex);
            gemalt.push_back(Uhr::now());
        }
        return QObject::eventFilter(objekt, ereignis);
    }
    std::mutex mutex;
    std::vector<Uhr::time_point> gemalt;
};

// Posts events into the main thread from outside, every `abstand`, as the window system would.
class Zusteller {
  public:
    template <typename F>
    Zusteller(std::chrono::milliseconds abstand, int anzahl, F senden)
        : m_faden([this, abstand, anzahl, senden] {
              for (int i = 0; i < anzahl && !m_ende; ++i) {
                  std::this_thread::sleep_for(abstand);
                  if (m_ende) break;
                  {
                      std::lock_guard sperre(mutex);
                      gesendet.push_back(Uhr::now());
                  }
                  senden();
              }
          }) {}
    ~Zusteller() {
        m_ende = true;
        m_faden.join();
    }
    std::mutex mutex;
    std::vector<Uhr::time_point> gesendet;

  private:
    std::atomic<bool> m_ende{false};
    std::thread m_faden;
};

// The delays between each post and the first time at or after it in `danach`.
std::vector<double> Verzoegerungen(const std::vector<Uhr::time_point>& gesendet,
                                   const std::vector<Uhr::time_point>& danach) {
    std::vector<double> werte;
    for (const auto& t : gesendet) {
        const auto it = std::lower_bound(danach.begin(), danach.end(), t);
        if (it != danach.end()) werte.push_back(Millisekunden(*it - t));
    }
    return werte;
}

void LangeSuche(TSoli& soli, TZuganzeige& zuganzeige, MeldungenAttrappe& meldungen, int nein,
                std::chrono::milliseconds abstand) {
    Spielstand& s = soli.Spiel;
    bool aktiv = false;
    SchabloneLaden(s, aktiv, EINSIEDLER_QUELLEN "/Schablonen/Franzoesisch.fld", true);
    s.Brett[Mittelfeld] = Leer;
    s.Ziel = 0;
    soli.Ausgabe->neuZeichnen();
    soli.DelphiClick();

    meldungen.gezeigt.clear();
    meldungen.antworten.assign(static_cast<std::size_t>(nein), Knopf::Nein);
    meldungen.antworten.push_back(Knopf::Ja);
    meldungen.antworten.push_back(Knopf::OK);
    std::vector<Uhr::time_point> gefragt;
    std::vector<std::uint64_t> versucheBeiFrage;
    meldungen.beimZeigen = [&](const MeldungenAttrappe::Eintrag& e) {
        if (e.text == QStringLiteral("Programmabbruch")) {
            gefragt.push_back(Uhr::now());
            versucheBeiFrage.push_back(s.Versuche);
        }
    };

    // A key event names its device; the first one asked for is made here, in the main thread.
    QInputDevice::primaryKeyboard();
    Malzaehler maler;
    soli.Ausgabe->installEventFilter(&maler);
    std::vector<Uhr::time_point> malAuftraege;
    const auto anfang = Uhr::now();
    {
        // Esc first, then a repaint request half a period later, so the two never queue together.
        Zusteller tasten(abstand, nein + 1, [&] {
            QCoreApplication::postEvent(
                soli.Ausgabe, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier,
                                            QString(QChar(27))));
        });
        std::this_thread::sleep_for(abstand / 2);
        Zusteller malen(abstand, nein + 1, [&] {
            QMetaObject::invokeMethod(soli.Ausgabe, "update", Qt::QueuedConnection);
        });
        soli.Start->trigger();  // returns when the search has been aborted
        std::lock_guard sperre(malen.mutex);
        malAuftraege = malen.gesendet;
        std::lock_guard sperre2(tasten.mutex);
        std::printf("Französisches Brett, nur die Mitte leer (ohne Lösung), portable Suche:\n");
        std::printf("  abgebrochen nach %.2f s und %llu Versuchen; Bericht: \"%s\"\n",
                    Millisekunden(Uhr::now() - anfang) / 1000,
                    static_cast<unsigned long long>(s.Versuche),
                    zuganzeige.zeile(2).toUtf8().constData());
        std::printf(
            "  Esc gesendet: %zu, Frage \"Programmabbruch\" gezeigt: %zu (%d x Nein, 1 x Ja)\n",
            tasten.gesendet.size(), gefragt.size(), nein);
        Ausgeben("  Esc bis zur Frage:", Verzoegerungen(tasten.gesendet, gefragt));
    }
    soli.Ausgabe->removeEventFilter(&maler);
    std::vector<Uhr::time_point> gemalt;
    {
        std::lock_guard sperre(maler.mutex);
        gemalt = maler.gemalt;
    }
    Ausgeben("  Neuzeichnen angefordert bis gemalt:", Verzoegerungen(malAuftraege, gemalt));
    std::size_t waehrendDerSuche = 0;
    for (std::size_t i = 1; i < versucheBeiFrage.size(); ++i)
        waehrendDerSuche += versucheBeiFrage[i] > versucheBeiFrage[i - 1];
    std::printf("  die Suche lief zwischen zwei Fragen weiter: %zu von %zu Mal; gemalt: %zu Mal\n",
                waehrendDerSuche, versucheBeiFrage.empty() ? 0 : versucheBeiFrage.size() - 1,
                gemalt.size());
    meldungen.beimZeigen = nullptr;
}

void LangsamsteDemo(TSoli& soli, TZuganzeige& zuganzeige, MeldungenAttrappe& meldungen) {
    Spielstand& s = soli.Spiel;
    bool aktiv = false;
    SchabloneLaden(s, aktiv, EINSIEDLER_QUELLEN "/Schablonen/Englisch.fld", false);
    StellungLaden(s, aktiv, EINSIEDLER_QUELLEN "/Stellungen/Englisch/Rest4MitZiel.sol");
    soli.DelphiClick();
    soli.Start->trigger();
    if (!soli.Demo->isEnabled()) {
        std::printf("Demo: keine Lösung gefunden\n");
        return;
    }
    zuganzeige.VerZoe->setText(QStringLiteral("2000"));
    meldungen.antworten.clear();

    const int pausen = s.ZugAnzahl + 1;
    std::vector<Uhr::time_point> behandelt;
    QObject empfaenger;
    const double cpuVorher = CpuMillisekunden();
    const auto anfang = Uhr::now();
    std::vector<Uhr::time_point> gesendet;
    {
        // Events from outside during the pauses: each is answered at once by the waiting loop.
        Zusteller zusteller(std::chrono::milliseconds(250), pausen * 8, [&] {
            QMetaObject::invokeMethod(
                &empfaenger, [&] { behandelt.push_back(Uhr::now()); }, Qt::QueuedConnection);
        });
        soli.Demo->trigger();  // returns after the last pause
        QCoreApplication::processEvents();
        std::lock_guard sperre(zusteller.mutex);
        gesendet = zusteller.gesendet;
    }
    const double wand = Millisekunden(Uhr::now() - anfang);
    const double cpu = CpuMillisekunden() - cpuVorher;
    std::printf("\nDemo von %s mit Verzögerung %d ms: %d Pausen\n", "Rest4MitZiel.sol",
                soli.verzoegerung(), pausen);
    std::printf("  Dauer %.0f ms, CPU-Zeit des Prozesses %.1f ms (%.2f %% einer CPU)\n", wand, cpu,
                100.0 * cpu / wand);
    Ausgeben("  Ereignis während der Pause bis behandelt:", Verzoegerungen(gesendet, behandelt));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int nein = 9;
    int abstand = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--nein") == 0) nein = std::max(0, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--abstand") == 0) abstand = std::max(10, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    SchriftenEinrichten();
    MeldungenAttrappe meldungen;
    Programmfenster fenster(meldungen);
    fenster.Soli.show();
    QCoreApplication::processEvents();

    LangeSuche(fenster.Soli, fenster.Zuganzeige, meldungen, nein,
               std::chrono::milliseconds(abstand));
    LangsamsteDemo(fenster.Soli, fenster.Zuganzeige, meldungen);
    return 0;
}
