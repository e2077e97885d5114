// einsiedler-loesen: solves a position file without a window and prints the report that the
// move display would list, one line each. Exit status 0 with a solution, 1 without, 2 when a
// file is refused or unreadable or the arguments are wrong.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "board/Brett.h"
#include "board/Zugliste.h"
#include "cli/Terminal.h"
#include "files/Datei.h"
#include "files/Dateibefehle.h"
#include "files/Datenordner.h"
#include "files/Fehlertext.h"
#include "files/Tabellendatei.h"
#include "solver/Bericht.h"
#include "solver/Suche.h"
#include "solver/SucheAsm.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"
#include "solver/loesbar/Loesungstabelle.h"
#include "solver/loesbar/Tabellenurteil.h"
#include "solver/schichten/Platte.h"
#include "solver/schichten/Schichtzaehlung.h"
#include "solver/urteil/Urteil.h"

namespace einsiedler {
namespace {

using namespace terminal;

// Writes `text` to standard output. A report that cannot be written counts as a failure, with
// the reason on standard error.
bool Ausgeben(const std::string& text) {
    std::size_t geschrieben = 0;
    while (geschrieben < text.size()) {
        const ssize_t n = ::write(1, text.data() + geschrieben, text.size() - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int grund = n < 0 ? errno : EIO;
            Melden("Die Ausgabe kann nicht geschrieben werden: " +
                   (grund == EBADF ? std::string("Die Standardausgabe ist geschlossen")
                                   : FehlerGrund(grund)));
            return false;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    return true;
}

// What a variant may need beyond the position.
struct Einstellungen {
    std::size_t speicherBytes = StandardSpeicher();  // the fast search's table
    std::size_t schichtBytes = SchichtSpeicher();    // its count by layers
    std::filesystem::path plattenOrdner;             // --platte: the layers' folder on the disk
};

// What a count by layers tells the terminal besides the tries: its stage, shown instead of the
// tries while there is one, and notes that get a line of their own. Set on the worker thread,
// read on the main thread.
class Stufenanzeige {
  public:
    void Stufe(std::string text) {
        std::lock_guard sperre(m_mutex);
        m_stufe = std::move(text);
    }
    void Hinweis(std::string text) {
        std::lock_guard sperre(m_mutex);
        m_hinweise.push_back(std::move(text));
    }
    std::string Stufe() {
        std::lock_guard sperre(m_mutex);
        return m_stufe;
    }
    std::vector<std::string> Hinweise() {
        std::lock_guard sperre(m_mutex);
        return std::exchange(m_hinweise, {});
    }

  private:
    std::mutex m_mutex;
    std::string m_stufe;
    std::vector<std::string> m_hinweise;
};

// What a running search tells the main thread: the tries so far, and the memory its table
// took (0 for none).
struct Zwischenstand {
    // the count of the searches of 64 bits
    std::atomic<std::uint64_t> versuche{0};
    std::atomic<std::size_t> tabelle{0};
    Stufenanzeige stufen;

    // The fast search's count, which outgrows 64 bits on the larger boards.
    void VersucheSetzen(Zaehler128 wert) {
        std::lock_guard sperre(m_mutex);
        m_versuche = wert;
        m_genau = true;
    }
    Zaehler128 Versuche() {
        std::lock_guard sperre(m_mutex);
        return m_genau ? m_versuche : Zaehler128{versuche.load(std::memory_order_relaxed)};
    }

  private:
    std::mutex m_mutex;
    Zaehler128 m_versuche = 0;
    bool m_genau = false;
};

// A search variant.
struct Variante {
    std::string_view name;
    std::string_view beschreibung;
    Zaehler128 (*suchen)(Spielstand& s, Zwischenstand& bisher, const Einstellungen& einstellungen);
};

Zaehler128 PortabelSuchen(Spielstand& s, Zwischenstand& bisher, const Einstellungen&) {
    const bool abbruch = false;
    Suche(s, s.Geloest, abbruch,
          [&] { bisher.versuche.store(s.Versuche, std::memory_order_relaxed); });
    return s.Versuche;
}

Zaehler128 RegisterSuchen(Spielstand& s, Zwischenstand& bisher, const Einstellungen&) {
    SucheAsm(s, s.Geloest, &bisher.versuche);
    return s.Versuche;
}

Zaehler128 SchnellSuchen(Spielstand& s, Zwischenstand& bisher, const Einstellungen& einstellungen) {
    SchnellOptionen optionen;
    optionen.speicherBytes = einstellungen.speicherBytes;
    optionen.fortschritt = [&](Zaehler128 versuche, std::uint64_t) {
        bisher.VersucheSetzen(versuche);
    };
    optionen.tabelle = [&](std::size_t bytes) {
        bisher.tabelle.store(bytes, std::memory_order_relaxed);
    };
    optionen.schichtBytes = einstellungen.schichtBytes;
    optionen.plattenOrdner = einstellungen.plattenOrdner;
    optionen.stufe = [&](const SchichtStand* stand) {
        bisher.stufen.Stufe(stand != nullptr ? StandText(*stand) : std::string());
    };
    optionen.hinweis = [&](const std::string& text) { bisher.stufen.Hinweis(text); };
    return SucheSchnell(s, s.Geloest, optionen).versuche;
}

constexpr std::array Varianten{
    Variante{"delphi", "die portable Suche", PortabelSuchen},
    Variante{"assembler", "die Suche auf Registerebene (Vorgabe)", RegisterSuchen},
    Variante{"schnell", "dieselbe Suche ohne wiederholte Teilbäume", SchnellSuchen},
};
constexpr std::string_view VorgabeVariante = "assembler";

const Variante* VarianteNamens(std::string_view name) {
    for (const auto& variante : Varianten)
        if (variante.name == name) return &variante;
    return nullptr;
}

std::string Aufruf() {
    std::string namen;
    for (const auto& variante : Varianten) {
        if (!namen.empty()) namen += '|';
        namen += variante.name;
    }
    std::string text = "Aufruf: einsiedler-loesen [--variante " + namen +
                       "] [--speicher MiB] [--platte]\n"
                       "                         [--schablone DATEI.fld] DATEI.sol\n"
                       "       einsiedler-loesen --statistik [--speicher MiB] [--platte]\n"
                       "                         [--schablone DATEI.fld] DATEI.sol\n"
                       "       einsiedler-loesen --pruefen [--tipp] [--speicher MiB]\n"
                       "                         [--schablone DATEI.fld] DATEI.sol\n"
                       "       einsiedler-loesen --tabelle [--speicher MiB] [--platte]\n"
                       "                         [--schablone DATEI.fld] DATEI.sol\n"
                       "\n"
                       "Sucht eine Lösung der Stellung DATEI.sol und gibt den Bericht aus:\n"
                       "Rechenzeit, Versuche und die Züge der Lösung.\n"
                       "\n"
                       "  --variante NAME     welche Suche läuft:\n";
    for (const auto& variante : Varianten)
        text += "                        " + std::string(variante.name) + ": " +
                std::string(variante.beschreibung) + "\n";
    text +=
        "  --schablone DATEI   prüft die Stellung gegen diese Schablone; ohne sie ist jedes\n"
        "                      Feld der Stellung außer \"#\" ein Loch der Schablone\n"
        "  --speicher MiB      wie viel Speicher die Suche nehmen darf (Vorgabe: drei\n"
        "                      Viertel dessen, was die Maschine beim Start frei hat, nach\n"
        "                      MemAvailable, der Grenze der Kontrollgruppe und ulimit -v;\n"
        "                      der Rest bleibt den anderen Programmen). Die Tabelle der\n"
        "                      Variante schnell nimmt ihn, auf eine Zweierpotenz abgerundet\n"
        "                      (ohne --speicher höchstens 4096); neben ihrer Zählung nach\n"
        "                      Schichten bis zur Hälfte davon, und hört die Zählung auf,\n"
        "                      das Ganze. Die Statistik nimmt ihn ganz, --pruefen wie die\n"
        "                      Tabelle. Reicht er für die Zählung nicht, sagt sie nach den\n"
        "                      ersten Schichten, wie viel sie bräuchte, und hört auf\n"
        "                      (Rückgabewert 2).\n"
        "  --platte            legt Schichten der Zählung, die der Speicher nicht fasst,\n"
        "                      als Dateien in $XDG_CACHE_HOME/einsiedlerspiel ab (Vorgabe:\n"
        "                      ~/.cache/einsiedlerspiel) und löscht sie am Ende wieder\n"
        "  --pruefen           sagt nur, ob die Stellung lösbar ist: \"lösbar\" oder\n"
        "                      \"nicht lösbar\", ohne Versuche zu zählen; aus ihrer\n"
        "                      Lösungstabelle, wenn --tabelle sie gebaut hat\n"
        "  --tipp              mit --pruefen: dazu die Zugzeile des ersten Zuges, nach dem\n"
        "                      die Stellung lösbar bleibt\n"
        "  --tabelle           baut die Lösungstabelle der Stellung: alle Stellungen, die\n"
        "                      sie erreicht und von denen aus das Ziel erreichbar ist, im\n"
        "                      Ordner $XDG_CACHE_HOME/einsiedlerspiel (Vorgabe:\n"
        "                      ~/.cache/einsiedlerspiel); das Fenster und --pruefen lesen\n"
        "                      sie dort\n"
        "  --statistik         zählt statt einer Suche den ganzen Baum der Stellung: je Zahl\n"
        "                      der Steine die Stellungen (Spiegelbilder einmal) und wie viele\n"
        "                      davon das Ziel noch erreichen können, dann alle Stellungen,\n"
        "                      Spiele, Lösungen und Versuche\n"
        "  --help              zeigt diesen Text\n"
        "\n"
        "Rückgabewert: 0 mit Lösung, 1 ohne Lösung, 2 bei einem Fehler.\n"
        "Mit --pruefen: 0 lösbar, 1 nicht lösbar, 2 bei einem Fehler; mit --statistik 0,\n"
        "wenn gezählt wurde; mit --tabelle 0, wenn die Tabelle gespeichert ist.\n";
    return text;
}

struct Argumente {
    const Variante* variante = VarianteNamens(VorgabeVariante);
    bool statistik = false;
    bool tabelle = false;  // --tabelle: build the table of solvable positions
    Einstellungen einstellungen;
    std::optional<std::string> schablone;
    std::string stellung;
    // --pruefen: only the verdict; --tipp adds the first move that keeps the goal reachable
    bool pruefen = false;
    bool tipp = false;
    bool varianteGewaehlt = false;
};

// The arguments, or the German complaint about them.
struct Auswertung {
    std::optional<Argumente> argumente;
    std::string fehler;
    bool hilfe = false;
};

// A whole number of MiB from 1 to 1048576 (1 TiB).
std::optional<std::size_t> MiBLesen(std::string_view text) {
    if (text.empty() || text.size() > 7) return std::nullopt;
    std::size_t mib = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        mib = mib * 10 + static_cast<std::size_t>(c - '0');
    }
    if (mib == 0 || mib > (std::size_t{1} << 20)) return std::nullopt;
    return mib;
}

Auswertung ArgumenteAuswerten(const std::vector<std::string_view>& liste) {
    Auswertung aus;
    Argumente argumente;
    std::vector<std::string_view> dateien;
    bool nurNochDateien = false;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        std::string_view arg = liste[i];
        if (nurNochDateien || arg == "-" || !arg.starts_with("-")) {
            dateien.push_back(arg);
            continue;
        }
        if (arg == "--") {
            nurNochDateien = true;
            continue;
        }
        if (arg == "--statistik") {
            argumente.statistik = true;
            continue;
        }
        if (arg == "--tabelle") {
            argumente.tabelle = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            aus.hilfe = true;
            return aus;
        }
        if (arg == "--platte") {
            argumente.einstellungen.plattenOrdner = Cacheordner();
            if (argumente.einstellungen.plattenOrdner.empty()) {
                aus.fehler = OhnePlattenordner;
                return aus;
            }
            continue;
        }
        if (arg == "--pruefen" || arg == "--tipp") {
            argumente.pruefen = true;
            argumente.tipp = argumente.tipp || arg == "--tipp";
            continue;
        }
        std::string_view option = arg;
        std::optional<std::string_view> wert;
        if (const auto gleich = arg.find('='); gleich != std::string_view::npos) {
            option = arg.substr(0, gleich);
            wert = arg.substr(gleich + 1);
        }
        if (option != "--variante" && option != "--schablone" && option != "--speicher") {
            aus.fehler = "Unbekannte Option \"" + std::string(arg) + "\".";
            return aus;
        }
        if (!wert) {
            if (i + 1 == liste.size()) {
                aus.fehler = "Zur Option " + std::string(option) + " fehlt der Wert.";
                return aus;
            }
            wert = liste[++i];
        }
        if (option == "--variante") {
            argumente.varianteGewaehlt = true;
            argumente.variante = VarianteNamens(*wert);
            if (!argumente.variante) {
                aus.fehler = "Unbekannte Variante \"" + std::string(*wert) + "\".";
                return aus;
            }
        } else if (option == "--speicher") {
            const auto mib = MiBLesen(*wert);
            if (!mib) {
                aus.fehler = "Ungültige Speichergröße \"" + std::string(*wert) + "\" (MiB).";
                return aus;
            }
            argumente.einstellungen.speicherBytes = *mib << 20;
            argumente.einstellungen.schichtBytes = *mib << 20;
        } else {
            argumente.schablone = std::string(*wert);
        }
    }
    if (argumente.pruefen && argumente.varianteGewaehlt) {
        aus.fehler = "--pruefen sucht ohne Variante; --variante passt nicht dazu.";
        return aus;
    }
    if (argumente.tabelle &&
        (argumente.pruefen || argumente.statistik || argumente.varianteGewaehlt)) {
        aus.fehler =
            "--tabelle baut nur die Tabelle; es passt nicht zu --pruefen, --tipp, "
            "--statistik oder --variante.";
        return aus;
    }
    if (dateien.empty()) {
        aus.fehler = "Es fehlt die Stellungsdatei.";
        return aus;
    }
    if (dateien.size() > 1) {
        aus.fehler = "Nur eine Stellungsdatei ist erlaubt.";
        return aus;
    }
    argumente.stellung = std::string(dateien.front());
    aus.argumente = std::move(argumente);
    return aus;
}

// Set while the progress line stands on the terminal without a line break.
volatile std::sig_atomic_t ZeileOffen = 0;
// Set while the main thread watches a search on the worker thread, or counts by layers itself;
// the signal that asked the program to end, for the main thread to report, and the same as the
// abort flag that a count by layers polls (so that it removes its layers from the disk first).
volatile std::sig_atomic_t Beobachtet = 0;
volatile std::sig_atomic_t EndeSignal = 0;
std::atomic<bool> EndeVerlangt{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

// Ctrl-C (or a request to end) during a search. While the main thread watches the search, it
// is told, and it reports the tries so far before it ends by the signal; otherwise the
// progress line is ended here, so that the shell's prompt starts on a line of its own, and the
// process ends by the signal as it would have.
extern "C" void AbbruchBeenden(int signal) {
    if (Beobachtet) {
        EndeSignal = signal;
        EndeVerlangt.store(true);
        return;
    }
    if (ZeileOffen) {
        const char ende = '\n';
        [[maybe_unused]] const auto n = ::write(2, &ende, 1);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void AbbruchAbfangen() {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction alt {};
        // A signal ignored by the caller (a job started in the background) stays ignored.
        if (::sigaction(signal, nullptr, &alt) != 0 || alt.sa_handler == SIG_IGN) continue;
        struct sigaction neu {};
        neu.sa_handler = AbbruchBeenden;
        sigemptyset(&neu.sa_mask);
        ::sigaction(signal, &neu, nullptr);
    }
}

// Shows the tries so far on a terminal once the search has run a second; clears the line at
// the end. Runs on the main thread while the search works on its own.
class Fortschritt {
  public:
    Fortschritt() : m_anzeigen(::isatty(2) == 1) {}

    // `tabelle`: the bytes of the fast search's table, 0 for a search without one. The notes of
    // `stufen` get lines of their own; its stage follows the tries, or stands alone without.
    void Zeigen(double sekunden, Zaehler128 versuche, std::size_t tabelle, Stufenanzeige& stufen) {
        HinweiseZeigen(stufen);
        if (!m_anzeigen || sekunden < 1.0) return;
        char zeile[320];
        const double rate = static_cast<double>(versuche) / sekunden;
        char groesse[40] = "";
        if (tabelle != 0)
            std::snprintf(groesse, sizeof groesse, ", Tabelle %zu MiB", tabelle >> 20);
        const std::string stufe = stufen.Stufe();
        if (versuche == 0 && !stufe.empty())
            std::snprintf(zeile, sizeof zeile, "\r%s, %.1f Sek.\033[K", stufe.c_str(), sekunden);
        else
            std::snprintf(zeile, sizeof zeile,
                          "\rVersuche bisher: %s, %.1f Mio. pro Sekunde, %.1f Sek.%s%s%s\033[K",
                          Dezimal(versuche).c_str(), rate / 1e6, sekunden, groesse,
                          stufe.empty() ? "" : "; ", stufe.c_str());
        // Set first: a Ctrl-C right after the write must see the line as open.
        ZeileOffen = 1;
        std::fputs(zeile, stderr);
        std::fflush(stderr);
        m_gezeigt = true;
    }

    void HinweiseZeigen(Stufenanzeige& stufen) {
        for (const std::string& hinweis : stufen.Hinweise()) {
            if (m_gezeigt) std::fputs("\r\033[K", stderr);
            Melden(hinweis);
        }
    }

    void Loeschen() {
        if (!m_gezeigt) return;
        ZeileOffen = 0;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

  private:
    bool m_anzeigen;
    bool m_gezeigt = false;
};

// Ends the process by the signal that asked it to end, as its default action would have.
[[noreturn]] void DurchDasSignalEnden() {
    const int signal = EndeSignal;
    Beobachtet = 0;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal);  // not reached: the default action of both signals ends
}

// The last line of a search ended by a signal: the tries so far and the time, on standard
// output where the report would have stood; then the process ends by that signal.
[[noreturn]] void AbgebrochenBeenden(Fortschritt& fortschritt, double sekunden,
                                     Zwischenstand& bisher,
                                     const std::filesystem::path& plattenOrdner) {
    fortschritt.Loeschen();
    // the search's layers on the disk go before the process does, which waits for no thread
    if (!plattenOrdner.empty()) schichten::EigeneEntfernen(plattenOrdner);
    char zeit[64];
    std::snprintf(zeit, sizeof zeit, "%0.2f", sekunden);
    Ausgeben("Abgebrochen nach " + Dezimal(bisher.Versuche()) + " Versuchen, Rechenzeit=" + zeit +
             " Sek.\n");
    DurchDasSignalEnden();
}

// Runs the search on a worker thread and returns the seconds it took; what the search threw
// comes back in `fehler`. When the system gives no thread, the search runs here, without the
// progress line.
double SucheLaufenLassen(const Variante& variante, const Einstellungen& einstellungen,
                         Spielstand& s, Zaehler128& versuche, std::exception_ptr& fehler) {
    using Uhr = std::chrono::steady_clock;
    Zwischenstand bisher;
    std::mutex mutex;
    std::condition_variable fertigMeldung;
    bool fertig = false;
    double sekunden = 0;
    auto suchen = [&] {
        const auto anfang = Uhr::now();
        try {
            versuche = variante.suchen(s, bisher, einstellungen);
        } catch (...) {
            fehler = std::current_exception();
        }
        sekunden = std::chrono::duration<double>(Uhr::now() - anfang).count();
    };

    const auto start = Uhr::now();
    std::thread arbeiter;
    try {
        arbeiter = std::thread([&] {
            suchen();
            std::lock_guard sperre(mutex);
            fertig = true;
            fertigMeldung.notify_one();
        });
    } catch (const std::system_error&) {
        suchen();
        Fortschritt().HinweiseZeigen(bisher.stufen);
        return sekunden;
    }

    Fortschritt fortschritt;
    Beobachtet = 1;
    {
        std::unique_lock sperre(mutex);
        auto gezeigt = start;
        // A tenth of a second between two looks for a signal; the progress every half second.
        while (!fertigMeldung.wait_for(sperre, std::chrono::milliseconds(100),
                                       [&] { return fertig; })) {
            const auto jetzt = Uhr::now();
            const double bisJetzt = std::chrono::duration<double>(jetzt - start).count();
            if (EndeSignal)
                AbgebrochenBeenden(fortschritt, bisJetzt, bisher, einstellungen.plattenOrdner);
            if (jetzt - gezeigt < std::chrono::milliseconds(500)) continue;
            gezeigt = jetzt;
            fortschritt.Zeigen(bisJetzt, bisher.Versuche(),
                               bisher.tabelle.load(std::memory_order_relaxed), bisher.stufen);
        }
    }
    Beobachtet = 0;
    // A signal that came as the search ended counts as the end by the signal.
    if (EndeSignal)
        AbgebrochenBeenden(fortschritt, std::chrono::duration<double>(Uhr::now() - start).count(),
                           bisher, einstellungen.plattenOrdner);
    arbeiter.join();
    fortschritt.Loeschen();
    fortschritt.HinweiseZeigen(bisher.stufen);
    return sekunden;
}

// A count by layers on the terminal: its options from the settings, and a progress line with its
// stage as `text` tells it. Ctrl-C or SIGTERM meanwhile aborts the count, which removes its
// layers from the disk; `SignalBeenden` then ends the process by that signal.
class Zaehlanzeige {
  public:
    Zaehlanzeige() { Beobachtet = 1; }
    ~Zaehlanzeige() { Beobachtet = 0; }
    Zaehlanzeige(const Zaehlanzeige&) = delete;
    Zaehlanzeige& operator=(const Zaehlanzeige&) = delete;

    SchichtOptionen Optionen(const Einstellungen& einstellungen,
                             std::function<std::string(const SchichtStand&)> text) {
        SchichtOptionen optionen;
        optionen.speicherBytes = einstellungen.schichtBytes;
        optionen.plattenOrdner = einstellungen.plattenOrdner;
        optionen.abbruch = &EndeVerlangt;
        optionen.fortschritt = [this, text = std::move(text)](const SchichtStand& stand) {
            m_stufen.Stufe(text(stand));
            m_fortschritt.Zeigen(std::chrono::duration<double>(Uhr::now() - m_start).count(), 0, 0,
                                 m_stufen);
        };
        return optionen;
    }
    void Loeschen() { m_fortschritt.Loeschen(); }
    // After the count: a signal that came meanwhile ends the process now, as it would have.
    void SignalBeenden() {
        if (!EndeSignal) return;
        Loeschen();
        DurchDasSignalEnden();
    }

  private:
    using Uhr = std::chrono::steady_clock;
    Uhr::time_point m_start = Uhr::now();
    Fortschritt m_fortschritt;
    Stufenanzeige m_stufen;
};

// A count by layers of the statistics or of a table that ended without its result says why;
// false where it has its result.
template <typename Ende>
bool OhneErgebnis(const Ende& ende, const Einstellungen& einstellungen) {
    switch (ende.ausgang) {
        case SchichtAusgang::Fertig: return false;
        case SchichtAusgang::ZuWenigSpeicher: {
            SchichtErgebnis e;
            e.benoetigtBytes = ende.benoetigtBytes;
            e.platteBedarf = ende.platteBedarf;
            e.sekunden = ende.sekunden;
            Melden(ZuWenigSpeicherText(e, einstellungen.schichtBytes, einstellungen.plattenOrdner));
            return true;
        }
        case SchichtAusgang::PlatteFehler: Melden(ende.meldung); return true;
        default: Melden("Diese Stellung hat mehr Löcher, als die Zählung fasst."); return true;
    }
}

// The whole tree of the position: one line per layer, then the four sums. It runs here; its
// progress line names the stage.
int StatistikAusgeben(const Spielstand& s, const Einstellungen& einstellungen) {
    Zaehlanzeige anzeige;
    const SchichtStatistik st = StatistikZaehlen(
        s, anzeige.Optionen(einstellungen,
                            [](const SchichtStand& stand) { return StandText(stand); }));
    anzeige.Loeschen();
    anzeige.SignalBeenden();
    if (OhneErgebnis(st, einstellungen)) return Fehler;
    return Ausgeben(StatistikText(st)) ? MitLoesung : Fehler;
}

// --tabelle: builds the table of solvable positions of the position with a progress line and
// saves it into the cache folder; one line tells what it holds and where.
int TabelleAusgeben(const Spielstand& s, const Einstellungen& einstellungen) {
    using Uhr = std::chrono::steady_clock;
    const auto start = Uhr::now();
    Zaehlanzeige anzeige;
    const Tabellenbau bau =
        TabelleBauen(s, anzeige.Optionen(einstellungen, [](const SchichtStand& stand) {
            return "Lösungstabelle wird aufgebaut … " + std::to_string(TabellenProzent(stand)) +
                   " %, " + StandText(stand);
        }));
    anzeige.Loeschen();
    anzeige.SignalBeenden();
    if (OhneErgebnis(bau, einstellungen)) return Fehler;
    const std::filesystem::path ordner = Cacheordner();
    try {
        TabelleSpeichern(ordner, *bau.tabelle);
    } catch (const DateiFehler& fehler) {
        Melden(fehler.what());
        return Fehler;
    }
    char zeit[32];
    std::snprintf(zeit, sizeof zeit, "%0.2f",
                  std::chrono::duration<double>(Uhr::now() - start).count());
    const std::string text =
        "Lösungstabelle: " + std::to_string(bau.tabelle->Stellungen()) + " lösbare Stellungen, " +
        std::to_string((bau.tabelle->Bytes() + (1 << 19)) >> 20) + " MiB, Rechenzeit=" + zeit +
        " Sek.\n" + Tabellendatei(ordner, s).string() + "\n";
    return Ausgeben(text) ? MitLoesung : Fehler;
}

// --pruefen: one line with the verdict, and with --tipp the move line of the hint. From the
// position's table in the cache folder when --tabelle built one; else the judge searches with
// as many threads as StandardFaeden gives (at most 8) and returns with the verdict; it counts
// nothing, so there is no progress to show.
int Pruefen(const Argumente& argumente, const Spielstand& s) {
    RichterOptionen optionen;
    optionen.speicherBytes = argumente.einstellungen.speicherBytes;
    optionen.faeden = StandardFaeden();
    Richter richter(optionen);
    const std::optional<Loesungstabelle> tabelle = TabelleLaden(Cacheordner(), s);
    // the position is the table's start
    const UrteilErgebnis ergebnis =
        UrteilenMitTabelle(tabelle ? &*tabelle : nullptr, true, richter, s, argumente.tipp);
    const bool loesbar = ergebnis.urteil == Urteil::Loesbar;
    std::string text = loesbar ? "lösbar\n" : "nicht lösbar\n";
    if (loesbar && ergebnis.tipp)
        text +=
            ZugZeile(1, ergebnis.tipp->von, ergebnis.tipp->richtung, ergebnis.tipp->nach) + '\n';
    if (!Ausgeben(text)) return Fehler;
    return loesbar ? MitLoesung : OhneLoesung;
}

int Hauptprogramm(const std::vector<std::string_view>& liste) {
    const Auswertung aus = ArgumenteAuswerten(liste);
    if (aus.hilfe) return Ausgeben(Aufruf()) ? MitLoesung : Fehler;
    if (!aus.argumente) {
        Melden(aus.fehler);
        std::cerr << '\n' << Aufruf();
        return Fehler;
    }
    // Without standard output the report would be lost: say so before searching in vain.
    if (::fcntl(1, F_GETFL) < 0) {
        Melden("Die Ausgabe kann nicht geschrieben werden: Die Standardausgabe ist geschlossen");
        return Fehler;
    }

    Spielstand s;
    try {
        DateienLaden(s, aus.argumente->stellung, aus.argumente->schablone);
    } catch (const DateiFehler& fehler) {
        Melden(fehler.what());
        return Fehler;
    }
    if (!SucheVorbereiten(s)) {
        Melden("Das Brett stammt aus Ostfriesland!");
        return Fehler;
    }
    if (aus.argumente->pruefen) return Pruefen(*aus.argumente, s);
    AbbruchAbfangen();
    if (aus.argumente->statistik) return StatistikAusgeben(s, aus.argumente->einstellungen);
    if (aus.argumente->tabelle) return TabelleAusgeben(s, aus.argumente->einstellungen);

    Zaehler128 versuche = 0;
    std::exception_ptr fehler;
    const double sekunden = SucheLaufenLassen(*aus.argumente->variante,
                                              aus.argumente->einstellungen, s, versuche, fehler);
    if (fehler) {
        Melden(FehlerText(fehler));
        return Fehler;
    }
    if (s.Geloest) s.Brett = s.Startstellung;
    std::string bericht;
    for (const auto& zeile : BerichtZeilen(s, sekunden, versuche, false, "."))
        bericht += zeile + '\n';
    if (!Ausgeben(bericht)) return Fehler;
    return s.Geloest ? MitLoesung : OhneLoesung;
}

}  // namespace
}  // namespace einsiedler

int main(int argc, char** argv) {
    // The system's reasons for file errors in the user's language; numbers stay with ".".
    std::setlocale(LC_MESSAGES, "");
    try {
        return einsiedler::Hauptprogramm(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (...) {
        einsiedler::terminal::Melden(einsiedler::FehlerText(std::current_exception()));
        return 2;
    }
}
