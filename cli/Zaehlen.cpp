// einsiedler-zaehlen: the count by layers of a position file over the ranks of an MPI job, for
// trees larger than one machine holds. Each rank holds the classes of its share of the buckets
// and sends the children of its parents to their owners; rank 0 prints what einsiedler-loesen
// prints for the same count: the report with the tries, or with --statistik the layers and the
// sums. Exit status 0 when counted, with or without a solution, 2 on a failure.
#include <mpi.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "board/Brett.h"
#include "cli/MpiRaenge.h"
#include "cli/Terminal.h"
#include "files/Datei.h"
#include "files/Dateibefehle.h"
#include "files/Datenordner.h"
#include "files/Fehlertext.h"
#include "solver/Bericht.h"
#include "solver/Vorbereitung.h"
#include "solver/maschine/Maschine.h"
#include "solver/schichten/Platte.h"
#include "solver/schichten/Schichtzaehlung.h"
#include "solver/schichten/Vorschau.h"

namespace einsiedler {
namespace {

using namespace terminal;

const char* const Aufruf =
    "Aufruf: mpirun -np N einsiedler-zaehlen [--statistik] [--speicher MiB] [--platte]\n"
    "                                        [--faeden N] [--schablone DATEI.fld] DATEI.sol\n"
    "\n"
    "Zählt den Baum der Stellung DATEI.sol nach Schichten über die Ränge eines MPI-Laufs\n"
    "und gibt auf Rang 0 denselben Bericht aus wie einsiedler-loesen: Rechenzeit und\n"
    "Versuche, mit --statistik je Zahl der Steine die Stellungen und die Summen.\n"
    "\n"
    "  --statistik         zählt den ganzen Baum: Stellungen, Spiele, Lösungen, Versuche\n"
    "  --speicher MiB      Speicher jedes Rangs (Vorgabe: drei Viertel dessen, was der\n"
    "                      Rechner jetzt hergibt, geteilt durch die Ränge auf ihm)\n"
    "  --platte            legt Schichten der Zählung, die der Speicher eines Rangs nicht\n"
    "                      fasst, als Dateien in $XDG_CACHE_HOME/einsiedlerspiel ab\n"
    "                      (Vorgabe: ~/.cache/einsiedlerspiel), jeder Rang auf seinem\n"
    "                      Rechner, und löscht sie am Ende wieder\n"
    "  --faeden N          Threads jedes Rangs (Vorgabe: die Prozessoren des Rechners,\n"
    "                      geteilt durch die Ränge auf ihm)\n"
    "  --schablone DATEI   prüft die Stellung gegen diese Schablone\n"
    "  --messen            schreibt je Schicht die Stellungen, die gesendeten Bytes aller\n"
    "                      Ränge und die Zeit, am Ende je Rang den größten Speicher, die\n"
    "                      meisten Teile einer Schicht und die Platte auf die Fehlerausgabe\n"
    "  --help              zeigt diesen Text\n"
    "\n"
    "Rückgabewert: 0, wenn gezählt wurde (mit oder ohne Lösung), 2 bei einem Fehler.\n";

struct Argumente {
    bool statistik = false, hilfe = false, messen = false;
    std::optional<std::size_t> speicherMiB;
    std::optional<int> faeden;
    std::optional<std::string> schablone;
    std::filesystem::path platte;  // --platte: the layers' folder on the disk
    std::string stellung;
    std::string fehler;
};

std::optional<long> ZahlLesen(std::string_view text, long hoechstens) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > hoechstens) return std::nullopt;
    return n;
}

Argumente Auswerten(int argc, char** argv) {
    Argumente a;
    std::vector<std::string_view> dateien;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            a.hilfe = true;
            return a;
        }
        if (arg == "--statistik") {
            a.statistik = true;
            continue;
        }
        if (arg == "--messen") {
            a.messen = true;
            continue;
        }
        if (arg == "--platte") {
            a.platte = Cacheordner();
            if (a.platte.empty()) {
                a.fehler = OhnePlattenordner;
                return a;
            }
            continue;
        }
        if (arg == "--speicher" || arg == "--faeden" || arg == "--schablone") {
            if (i + 1 == argc) {
                a.fehler = "Zur Option " + std::string(arg) + " fehlt der Wert.";
                return a;
            }
            const std::string_view wert = argv[++i];
            if (arg == "--schablone") {
                a.schablone = std::string(wert);
            } else if (arg == "--speicher") {
                const auto mib = ZahlLesen(wert, long{1} << 20);
                if (!mib) {
                    a.fehler = "Ungültige Speichergröße \"" + std::string(wert) + "\" (MiB).";
                    return a;
                }
                a.speicherMiB = static_cast<std::size_t>(*mib);
            } else {
                const auto n = ZahlLesen(wert, 4096);
                if (!n) {
                    a.fehler = "Ungültige Zahl der Threads \"" + std::string(wert) + "\".";
                    return a;
                }
                a.faeden = static_cast<int>(*n);
            }
            continue;
        }
        if (arg.starts_with("-") && arg != "-") {
            a.fehler = "Unbekannte Option \"" + std::string(arg) + "\".";
            return a;
        }
        dateien.push_back(arg);
    }
    if (dateien.size() != 1) {
        a.fehler = dateien.empty() ? "Es fehlt die Stellungsdatei."
                                   : "Nur eine Stellungsdatei ist erlaubt.";
        return a;
    }
    a.stellung = std::string(dateien.front());
    return a;
}

// Rank 0 loads the files and hands the prepared state to every rank, so that the files need to
// be on rank 0's machine only. An empty text: loaded; else the German refusal.
std::string Laden(const Argumente& a, MpiRaenge& raenge, Spielstand& s) {
    static_assert(std::is_trivially_copyable_v<Spielstand>);
    std::string fehler;
    if (raenge.Rang() == 0) {
        try {
            DateienLaden(s, a.stellung, a.schablone);
            if (!SucheVorbereiten(s)) fehler = "Das Brett stammt aus Ostfriesland!";
        } catch (const DateiFehler& f) {
            fehler = f.what();
        }
    }
    int laenge = static_cast<int>(fehler.size());
    MPI_Bcast(&laenge, 1, MPI_INT, 0, MPI_COMM_WORLD);
    fehler.resize(static_cast<std::size_t>(laenge));
    MPI_Bcast(fehler.data(), laenge, MPI_CHAR, 0, MPI_COMM_WORLD);
    if (fehler.empty()) MPI_Bcast(&s, sizeof s, MPI_BYTE, 0, MPI_COMM_WORLD);
    return fehler;
}

// The progress line of rank 0 on a terminal.
class Fortschritt {
  public:
    explicit Fortschritt(bool zeigen) : m_zeigen(zeigen && ::isatty(2)) {}
    void Zeigen(const std::string& text) {
        if (!m_zeigen) return;
        std::fprintf(stderr, "\r%s\033[K", SteuerzeichenMaskiert(text).c_str());
        m_offen = true;
    }
    void Loeschen() {
        if (m_offen) std::fputs("\r\033[K", stderr);
        m_offen = false;
    }

  private:
    bool m_zeigen, m_offen = false;
};

std::string MiB(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

// What a rank's count took at its most.
struct Verbrauch {
    std::size_t spitze = 0;         // bytes booked at once
    int teile = 1;                  // the most parts a layer was built in
    std::uint64_t platteBytes = 0;  // the most its layers took on the disk at once
};

// --messen, at the end: each rank's largest memory, that of the count's budget and the
// process's resident set, the most parts of a layer, its disk and the bytes it sent.
void Messen(MpiRaenge& raenge, const Verbrauch& v) {
    rusage nutzung{};
    ::getrusage(RUSAGE_SELF, &nutzung);
    const std::vector<std::uint64_t> spitzen = raenge.BeiNull(v.spitze);
    const std::vector<std::uint64_t> rss =
        raenge.BeiNull(static_cast<std::uint64_t>(nutzung.ru_maxrss) * 1024);
    const std::vector<std::uint64_t> teile =
        raenge.BeiNull(static_cast<std::uint64_t>(std::max(v.teile, 1)));
    const std::vector<std::uint64_t> platte = raenge.BeiNull(v.platteBytes);
    const std::vector<std::uint64_t> gesendet = raenge.BeiNull(raenge.Gesendet());
    std::string text;
    for (std::size_t r = 0; r < spitzen.size(); ++r)
        text += "Rang " + std::to_string(r) + ": höchstens " + MiB(spitzen[r]) +
                " in der Zählung, " + MiB(rss[r]) + " im Prozess, " + std::to_string(teile[r]) +
                (teile[r] == 1 ? " Teil" : " Teile") + " je Schicht, " + MiB(platte[r]) +
                " auf der Platte, " + std::to_string(gesendet[r]) + " Bytes gesendet\n";
    std::cerr << text;
}

// When the disk of a rank failed: rank 0 tells what the first such rank found.
void PlattenFehler(MpiRaenge& raenge, const std::string& meldung) {
    const std::vector<std::string> alle = raenge.TexteBeiNull(meldung);
    for (std::size_t r = 0; r < alle.size(); ++r)
        if (!alle[r].empty()) {
            Melden("Rang " + std::to_string(r) + " von " + std::to_string(raenge.Raenge()) + ": " +
                   alle[r]);
            return;
        }
}

// When the budget of a rank ran out: rank 0 names the rank that needed the most.
void ZuWenigSpeicher(MpiRaenge& raenge, std::size_t benoetigt, std::size_t budget) {
    const std::vector<std::uint64_t> alle = raenge.BeiNull(benoetigt);
    if (raenge.Rang() != 0) return;
    const auto groesste = std::max_element(alle.begin(), alle.end());
    Melden("Zu wenig Speicher: Rang " + std::to_string(groesste - alle.begin()) + " von " +
           std::to_string(raenge.Raenge()) + " bräuchte für die Zählung etwa " +
           schichten::Menge(*groesste) + ", erlaubt sind " + schichten::Menge(budget) +
           " je Rang (--speicher).");
}

// The end of a job from outside. When a rank dies, mpirun ends the others with SIGTERM and a
// second later with SIGKILL; Ctrl-C on mpirun sends the same. Rank 0 then looks which ranks of
// its machine are gone and names them; the other ranks wait a little before they end, so that
// they are not taken for dead. Ranks on other machines cannot be looked at from here.
class Wache {
  public:
    // Before MPI starts its threads: they, and every thread after them, leave the signals to
    // the watch.
    static sigset_t Signale() {
        sigset_t signale;
        sigemptyset(&signale);
        sigaddset(&signale, SIGTERM);
        sigaddset(&signale, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signale, nullptr);
        return signale;
    }

    // `platte`: the folder of the layers on the disk (empty: none), emptied of this rank's files
    // before it ends.
    Wache(const MpiRaenge& raenge, sigset_t signale, std::filesystem::path platte)
        : m_rang(raenge.Rang()), m_platte(std::move(platte)) {
        struct Prozess {
            char rechner[64];
            std::int64_t pid;
        } ich{};
        ::gethostname(ich.rechner, sizeof ich.rechner - 1);
        ich.pid = ::getpid();
        std::vector<Prozess> alle(m_rang == 0 ? static_cast<std::size_t>(raenge.Raenge()) : 0);
        MPI_Gather(&ich, sizeof ich, MPI_BYTE, alle.data(), sizeof ich, MPI_BYTE, 0,
                   MPI_COMM_WORLD);
        for (std::size_t r = 0; r < alle.size(); ++r)
            m_pids.push_back(std::strncmp(alle[r].rechner, ich.rechner, sizeof ich.rechner) == 0
                                 ? static_cast<pid_t>(alle[r].pid)
                                 : 0);
        std::thread([this, signale] { Wachen(signale); }).detach();
    }

  private:
    void Wachen(sigset_t signale) const {
        int signal = 0;
        sigwait(&signale, &signal);
        if (!m_platte.empty()) schichten::EigeneEntfernen(m_platte);
        if (m_rang != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::_exit(Fehler);
        }
        std::string tote;
        for (std::size_t r = 0; r < m_pids.size(); ++r)
            if (m_pids[r] != 0 && ::kill(m_pids[r], 0) != 0 && errno == ESRCH)
                tote += (tote.empty() ? "" : ", ") + std::to_string(r);
        const std::string text =
            tote.empty()
                ? "\nDie Zählung wurde abgebrochen.\n"
                : "\n" + std::string(tote.find(',') == std::string::npos ? "Rang " : "Ränge ") +
                      tote + " von " + std::to_string(m_pids.size()) +
                      (tote.find(',') == std::string::npos ? " ist" : " sind") +
                      " ausgefallen; die Zählung ist abgebrochen.\n";
        [[maybe_unused]] const auto n = ::write(2, text.data(), text.size());
        ::_exit(Fehler);
    }

    int m_rang;
    std::filesystem::path m_platte;
    std::vector<pid_t> m_pids;  // on rank 0: each rank's process where it runs on this machine
};

int Zaehlen(const Argumente& a, MpiRaenge& raenge) {
    Spielstand s;
    if (const std::string fehler = Laden(a, raenge, s); !fehler.empty()) {
        if (raenge.Rang() == 0) Melden(fehler);
        return Fehler;
    }
    const int hier = std::max(raenge.HierRaenge(), 1);
    SchichtOptionen optionen;
    optionen.speicherBytes = a.speicherMiB ? *a.speicherMiB << 20 : SchichtSpeicher() / hier;
    optionen.faeden = a.faeden ? *a.faeden : std::max(1, AlleFaeden() / hier);
    optionen.verteilung = &raenge;
    optionen.plattenOrdner = a.platte;
    Fortschritt fortschritt(raenge.Rang() == 0);
    const std::string rang =
        ", Rang " + std::to_string(raenge.Rang()) + " von " + std::to_string(raenge.Raenge());
    optionen.fortschritt = [&](const SchichtStand& stand) {
        fortschritt.Zeigen(StandText(stand) + rang);
    };
    const auto start = std::chrono::steady_clock::now();
    const auto sekunden = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (a.messen)
        raenge.schichtFertig = [&](int steine, std::uint64_t klassen, std::uint64_t bytes) {
            fortschritt.Loeschen();
            char zeile[160];
            std::snprintf(zeile, sizeof zeile,
                          "Schicht mit %d Steinen: %llu Stellungen, %llu Bytes gesendet, %.1f "
                          "Sek.\n",
                          steine, static_cast<unsigned long long>(klassen),
                          static_cast<unsigned long long>(bytes), sekunden());
            std::cerr << zeile;
        };
    std::string text;
    SchichtAusgang ausgang;
    std::size_t benoetigt = 0;
    Verbrauch verbrauch;
    std::string meldung;
    bool geloest = false;
    if (a.statistik) {
        const SchichtStatistik st = StatistikZaehlen(s, optionen);
        ausgang = st.ausgang;
        benoetigt = st.benoetigtBytes;
        verbrauch = {st.spitzenBytes, st.teile, st.platteBytes};
        meldung = st.meldung;
        text = StatistikText(st);
    } else {
        s.Startstellung = s.Brett;
        const SchichtErgebnis e = SucheSchichten(s, geloest, optionen);
        ausgang = e.ausgang;
        benoetigt = e.benoetigtBytes;
        verbrauch = {e.spitzenBytes, e.teile, e.platteBytes};
        meldung = e.meldung;
        s.Geloest = geloest;
        if (geloest) s.Brett = s.Startstellung;
        for (const std::string& zeile : BerichtZeilen(s, sekunden(), e.versuche, false, "."))
            text += zeile + '\n';
    }
    fortschritt.Loeschen();
    if (a.messen) Messen(raenge, verbrauch);
    if (ausgang == SchichtAusgang::ZuWenigSpeicher) {
        ZuWenigSpeicher(raenge, benoetigt, optionen.speicherBytes);
        return Fehler;
    }
    if (ausgang == SchichtAusgang::PlatteFehler) {
        PlattenFehler(raenge, meldung);
        return Fehler;
    }
    if (ausgang != SchichtAusgang::Fertig) {
        if (raenge.Rang() == 0) Melden("Diese Stellung hat mehr Löcher, als die Zählung fasst.");
        return Fehler;
    }
    if (raenge.Rang() == 0) {
        std::cout << text << std::flush;
        if (!std::cout) {
            Melden("Die Ausgabe kann nicht geschrieben werden.");
            return Fehler;
        }
    }
    // a finished count is a success with or without a solution: mpirun takes any other status
    // of a rank for a failure of the job and says so
    return MitLoesung;
}

}  // namespace
}  // namespace einsiedler

int main(int argc, char** argv) {
    std::setlocale(LC_MESSAGES, "");
    const sigset_t signale = einsiedler::Wache::Signale();
    int stufe = 0;
    // one thread calls MPI: the count's helpers only sweep and fill tables
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &stufe) != MPI_SUCCESS) {
        einsiedler::terminal::Melden("MPI lässt sich nicht starten.");
        return einsiedler::terminal::Fehler;
    }
    int ergebnis = einsiedler::terminal::Fehler;
    {
        einsiedler::MpiRaenge raenge;
        const einsiedler::Argumente a = einsiedler::Auswerten(argc, argv);
        const einsiedler::Wache wache(raenge, signale, a.platte);
        // the arguments are the same on every rank, but not the environment of --platte
        const std::vector<std::string> fehler = raenge.TexteBeiNull(a.fehler);
        if (raenge.Oder(a.fehler.empty() ? 0 : 1) != 0) {
            for (std::size_t r = 0; r < fehler.size(); ++r)
                if (!fehler[r].empty()) {
                    einsiedler::terminal::Melden(
                        (r == 0 ? "" : "Rang " + std::to_string(r) + ": ") + fehler[r]);
                    std::cerr << '\n' << einsiedler::Aufruf;
                    break;
                }
        } else if (a.hilfe) {
            if (raenge.Rang() == 0) std::cout << einsiedler::Aufruf;
            ergebnis = einsiedler::terminal::MitLoesung;
        } else {
            try {
                ergebnis = einsiedler::Zaehlen(a, raenge);
            } catch (...) {
                // the others would wait for this rank for ever
                einsiedler::terminal::Melden("Rang " + std::to_string(raenge.Rang()) + ": " +
                                             einsiedler::FehlerText(std::current_exception()));
                if (!a.platte.empty()) einsiedler::schichten::EigeneEntfernen(a.platte);
                MPI_Abort(MPI_COMM_WORLD, einsiedler::terminal::Fehler);
            }
        }
    }
    MPI_Finalize();
    return ergebnis;
}
