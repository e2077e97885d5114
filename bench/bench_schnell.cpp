// The fast search on its suite, on the sample templates: the English board with a single vacancy
// at each of its 33 holes, each without target and with that hole as the target, then the French
// board with the hole above the centre empty, without and with target. Prints per position the
// seconds, the tries, the positions stored and the table's peak memory, and the sum of all tries
// as the signature (a change that alters it alters the search).
//
// A position still searching after the time limit is aborted and marked so.
//
//   bench_schnell [--speicher MiB] [--grenze Sekunden] [--faeden N] [--loch Feld]
//   (defaults 1024 MiB, 60 s and the processors this program may use; --loch: only that hole
//   of the English board)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/SucheSchnell.h"
#include "solver/Zaehler.h"

using namespace einsiedler;

namespace {

struct Summe {
    Zaehler128 versuche = 0;
    double sekunden = 0, langsamste = 0;
    std::size_t spitze = 0;
    int abgebrochen = 0;
};

void Loesen(const char* brett, const char* vorlage, int loch, bool mitZiel, std::size_t bytes,
            int faeden, double grenze, Summe& summe) {
    Spielstand s = stellungen::VollBisAuf(vorlage, loch, mitZiel);
    s.ZugAnzahl = static_cast<std::uint8_t>(SteineZaehlen(s.Brett) - 1);
    s.SuchAnfang = static_cast<std::uint8_t>(s.ErstesFeld - 1);
    std::atomic<bool> abbruch{false};
    SchnellOptionen optionen;
    optionen.speicherBytes = bytes;
    optionen.faeden = faeden;
    optionen.abbruch = &abbruch;
    bool geloest = false;
    const auto anfang = std::chrono::steady_clock::now();
    optionen.fortschritt = [&](Zaehler128, std::uint64_t) {
        const std::chrono::duration<double> bisher = std::chrono::steady_clock::now() - anfang;
        if (bisher.count() > grenze) abbruch = true;
    };
    const SchnellErgebnis e = SucheSchnell(s, geloest, optionen);
    const double sek =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
    std::printf("%-12s Loch %3d %-9s %-6s %8.3f s  Versuche %22s  gespeichert %10llu  %7.1f MiB\n",
                brett, loch, mitZiel ? "mit Ziel" : "ohne Ziel",
                e.abgebrochen ? "ABBRUCH"
                : geloest     ? "gelöst"
                              : "keine",
                sek, Dezimal(e.versuche).c_str(), static_cast<unsigned long long>(e.gespeichert),
                e.spitzenBytes / 1048576.0);
    std::fflush(stdout);
    summe.abgebrochen += e.abgebrochen;
    summe.versuche += e.versuche;
    summe.sekunden += sek;
    summe.langsamste = std::max(summe.langsamste, sek);
    summe.spitze = std::max(summe.spitze, e.spitzenBytes);
}

void Ausgeben(const char* name, const Summe& s) {
    std::printf("%s: %.3f s zusammen, langsamste %.3f s, Spitze %.1f MiB, Signatur %s%s\n", name,
                s.sekunden, s.langsamste, s.spitze / 1048576.0, Dezimal(s.versuche).c_str(),
                s.abgebrochen ? " (mit Abbrüchen: keine Signatur)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 1024;
    double grenze = 60;
    int faeden = StandardFaeden();
    int nurLoch = -1;  // only this hole of the English board, for profiling
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--faeden") == 0) faeden = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--loch") == 0) nurLoch = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--speicher") == 0) mib = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--grenze") == 0) grenze = std::strtod(argv[i + 1], nullptr);
    }
    const std::size_t bytes = mib << 20;
    std::printf("Tabelle höchstens %zu MiB, %d Fäden, Abbruch nach %.0f s\n", mib, faeden, grenze);

    const Spielstand englisch = stellungen::Vorlage("Englisch", true);
    Summe suite;
    for (int loch = 0; loch < BrettZellen; ++loch) {
        if (englisch.Schablone[loch] != Stein || (nurLoch >= 0 && loch != nurLoch)) continue;
        for (bool mitZiel : {false, true})
            Loesen("Englisch", "Englisch", loch, mitZiel, bytes, faeden, grenze, suite);
    }
    Ausgeben(nurLoch >= 0 ? "Englisch, ein Loch" : "Englisch, 66 Stellungen", suite);
    if (nurLoch >= 0) return 0;

    const int ueberMitte = Mittelfeld - BrettBreite;
    Summe frz;
    for (bool mitZiel : {false, true})
        Loesen("Französisch", "Franzoesisch", ueberMitte, mitZiel, bytes, faeden, grenze, frz);
    Ausgeben("Französisch", frz);
    return 0;
}
