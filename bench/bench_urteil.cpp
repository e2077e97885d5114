// The verdict on its suite: every single-vacancy start of the English and of the French board,
// without target and with the vacancy as the target. Per start it prints the seconds of a
// verdict with an empty table, then the slowest verdict after one move (each move of the start
// in turn, the table warm from the verdicts before it), and the slowest verdict along a game of
// random moves played to its end, as the window asks after every move.
// On the diamond board (Raute), where the single vacancies are the hard part, it judges every
// single-vacancy start without target with an empty table, as `einsiedler-loesen --pruefen`
// does, and prints each verdict with its seconds; a verdict not reached within the limit is
// aborted.
//
//   bench_urteil [--faeden N] [--speicher MiB] [--partien N]
//                [--brett Englisch|Franzoesisch|Raute] [--loch FELD] [--zuege]
//                [--raute-faeden N] [--raute-speicher MiB] [--grenze SEKUNDEN]
//   (--loch: only that start; --zuege: the time of each verdict after one move)
//   (defaults 1 thread, 256 MiB, 1 game per start; on the diamond 4 threads, 2048 MiB and 60 s;
//   pin it with taskset for figures on N cores)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/urteil/Urteil.h"

using namespace einsiedler;

namespace {

using Uhr = std::chrono::steady_clock;

double Sekunden(Uhr::time_point seit) {
    return std::chrono::duration<double>(Uhr::now() - seit).count();
}

struct Zug {
    int von, ueber, nach;
};

std::vector<Zug> Zuege(const Spielstand& s) {
    std::vector<Zug> zuege;
    for (int feld = s.ErstesFeld; feld <= s.LetztesFeld; ++feld) {
        if (s.Brett[feld] != Stein) continue;
        for (int d = 1; d <= 4; ++d) {
            const int ueber = feld + Richtung[d], nach = ueber + Richtung[d];
            if (s.Brett[ueber] == Stein && s.Brett[nach] == Leer)
                zuege.push_back({feld, ueber, nach});
        }
    }
    return zuege;
}

void Ziehen(Spielstand& s, const Zug& z) {
    s.Brett[z.von] = Leer;
    s.Brett[z.ueber] = Leer;
    s.Brett[z.nach] = Stein;
}

bool zuegeZeigen = false;

// The aim of a verdict on the English board and after a move: 50 ms.
constexpr double Ziel = 0.050;

struct Summe {
    double langsamsterStart = 0, langsamsterZug = 0, langsamstePartie = 0;
    int loesbar = 0, starts = 0;
    int startsUeber = 0, zuege = 0, zuegeUeber = 0, partieUrteile = 0, partieUeber = 0;
};

const char* Text(Urteil u) {
    return u == Urteil::Loesbar ? "lösbar" : u == Urteil::NichtLoesbar ? "nicht lösbar" : "ABBRUCH";
}

void Pruefen(const char* name, const char* vorlage, int loch, bool mitZiel,
             const RichterOptionen& optionen, int partien, Summe& summe) {
    const Spielstand s = stellungen::VollBisAuf(vorlage, loch, mitZiel);

    Richter richter(optionen);
    auto anfang = Uhr::now();
    const UrteilErgebnis start = richter.Urteilen(s);
    const double startSek = Sekunden(anfang);

    // One move from the decided start, each in turn.
    double zugSek = 0;
    for (const Zug& z : Zuege(s)) {
        Spielstand kind = s;
        Ziehen(kind, z);
        anfang = Uhr::now();
        const UrteilErgebnis u = richter.Urteilen(kind);
        const double sek = Sekunden(anfang);
        if (zuegeZeigen)
            std::printf("    Zug %3d-%3d  %-12s %9.2f ms\n", z.von, z.nach, Text(u.urteil),
                        sek * 1e3);
        zugSek = std::max(zugSek, sek);
        ++summe.zuege;
        summe.zuegeUeber += sek > Ziel;
    }

    // Games of random moves, a verdict after each, on one table as in the window.
    double partieSek = 0;
    std::mt19937 zufall(static_cast<unsigned>(loch * 2 + mitZiel));
    for (int p = 0; p < partien; ++p) {
        Spielstand spiel = s;
        for (;;) {
            const auto zuege = Zuege(spiel);
            if (zuege.empty()) break;
            Ziehen(spiel, zuege[zufall() % zuege.size()]);
            anfang = Uhr::now();
            richter.Urteilen(spiel);
            const double sek = Sekunden(anfang);
            partieSek = std::max(partieSek, sek);
            ++summe.partieUrteile;
            summe.partieUeber += sek > Ziel;
        }
    }

    std::printf(
        "%-12s Loch %3d %-9s %-12s %9.2f ms  nach einem Zug höchstens %8.2f ms  "
        "in Partien höchstens %8.2f ms  gespeichert %9llu\n",
        name, loch, mitZiel ? "mit Ziel" : "ohne Ziel", Text(start.urteil), startSek * 1e3,
        zugSek * 1e3, partieSek * 1e3, static_cast<unsigned long long>(richter.Gespeichert()));
    std::fflush(stdout);
    summe.langsamsterStart = std::max(summe.langsamsterStart, startSek);
    summe.langsamsterZug = std::max(summe.langsamsterZug, zugSek);
    summe.langsamstePartie = std::max(summe.langsamstePartie, partieSek);
    summe.loesbar += start.urteil == Urteil::Loesbar;
    summe.startsUeber += startSek > Ziel;
    ++summe.starts;
}

void Ausgeben(const char* name, const Summe& s) {
    std::printf(
        "%s: %d von %d lösbar; langsamster Start %.2f ms, nach einem Zug höchstens "
        "%.2f ms, in Partien höchstens %.2f ms\n",
        name, s.loesbar, s.starts, s.langsamsterStart * 1e3, s.langsamsterZug * 1e3,
        s.langsamstePartie * 1e3);
    std::printf(
        "%s: über 50 ms: %d von %d Starts, %d von %d Urteilen nach einem Zug, %d von %d "
        "Urteilen in Partien\n",
        name, s.startsUeber, s.starts, s.zuegeUeber, s.zuege, s.partieUeber, s.partieUrteile);
}

// Sets the abort flag after `sekunden` unless it ends first.
class Wecker {
  public:
    Wecker(double sekunden, std::atomic<bool>& abbruch)
        : m_faden([this, sekunden, &abbruch] {
              std::unique_lock lock(m_sperre);
              if (!m_fertig.wait_for(lock, std::chrono::duration<double>(sekunden),
                                     [this] { return m_ende; }))
                  abbruch = true;
          }) {}
    ~Wecker() {
        {
            std::lock_guard lock(m_sperre);
            m_ende = true;
        }
        m_fertig.notify_one();
        m_faden.join();
    }

  private:
    std::mutex m_sperre;
    std::condition_variable m_fertig;
    bool m_ende = false;
    std::thread m_faden;
};

struct RauteEinstellung {
    RichterOptionen optionen{std::size_t{2048} << 20, 4};
    double grenze = 60;
    int nurLoch = -1;
};

// Every single vacancy of the diamond without target, each with a fresh judge.
void RautePruefen(const RauteEinstellung& e) {
    std::printf("Raute: Tafel höchstens %zu MiB, %d Fäden, Grenze %.0f s je Start\n",
                e.optionen.speicherBytes >> 20, e.optionen.faeden, e.grenze);
    const Spielstand voll = stellungen::Vorlage("Raute", true);
    int starts = 0, entschieden = 0, loesbar = 0;
    double langsamster = 0, summe = 0;
    for (int loch = 0; loch < BrettZellen; ++loch) {
        if (voll.Schablone[loch] != Stein || (e.nurLoch >= 0 && loch != e.nurLoch)) continue;
        const Spielstand s = stellungen::VollBisAuf("Raute", loch, false);
        std::atomic<bool> abbruch{false};
        Richter richter(e.optionen);
        const auto anfang = Uhr::now();
        UrteilErgebnis u;
        {
            Wecker wecker(e.grenze, abbruch);
            u = richter.Urteilen(s, false, &abbruch);
        }
        const double sek = Sekunden(anfang);
        std::printf("Raute        Loch %3d ohne Ziel %-12s %9.2f s  gespeichert %11llu\n", loch,
                    Text(u.urteil), sek, static_cast<unsigned long long>(richter.Gespeichert()));
        std::fflush(stdout);
        ++starts;
        entschieden += u.urteil != Urteil::Abgebrochen;
        loesbar += u.urteil == Urteil::Loesbar;
        langsamster = std::max(langsamster, sek);
        summe += sek;
    }
    std::printf(
        "Raute: %d von %d Starts entschieden (%d lösbar), langsamster %.2f s, zusammen %.1f s\n",
        entschieden, starts, loesbar, langsamster, summe);
}

}  // namespace

int main(int argc, char** argv) {
    RichterOptionen optionen;
    int partien = 1;
    std::string nurBrett;  // only this template
    int nurLoch = -1;
    RauteEinstellung raute;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--faeden") == 0) optionen.faeden = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--speicher") == 0)
            optionen.speicherBytes = std::strtoull(argv[i + 1], nullptr, 10) << 20;
        if (std::strcmp(argv[i], "--partien") == 0) partien = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--brett") == 0) nurBrett = argv[i + 1];
        if (std::strcmp(argv[i], "--loch") == 0) nurLoch = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--raute-faeden") == 0)
            raute.optionen.faeden = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--raute-speicher") == 0)
            raute.optionen.speicherBytes = std::strtoull(argv[i + 1], nullptr, 10) << 20;
        if (std::strcmp(argv[i], "--grenze") == 0) raute.grenze = std::atof(argv[i + 1]);
    }
    raute.nurLoch = nurLoch;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--zuege") == 0) zuegeZeigen = true;
    }
    std::printf("Tafel höchstens %zu MiB, %d Fäden, %d Partien je Start\n",
                optionen.speicherBytes >> 20, optionen.faeden, partien);

    for (const auto& [name, vorlage] :
         {std::pair{"Englisch", "Englisch"}, std::pair{"Französisch", "Franzoesisch"}}) {
        if (!nurBrett.empty() && nurBrett != vorlage) continue;
        const Spielstand voll = stellungen::Vorlage(vorlage, true);
        Summe summe;
        for (int loch = 0; loch < BrettZellen; ++loch) {
            if (voll.Schablone[loch] != Stein || (nurLoch >= 0 && loch != nurLoch)) continue;
            for (bool mitZiel : {false, true})
                Pruefen(name, vorlage, loch, mitZiel, optionen, partien, summe);
        }
        Ausgeben(name, summe);
    }
    if (nurBrett.empty() || nurBrett == "Raute") RautePruefen(raute);
    return 0;
}
