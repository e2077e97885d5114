// The counting engine on its suite: the French board with a single vacancy at each of its 37
// holes, each without target and with that hole as the target. Prints per position the seconds,
// the tries, the positions swept, the peak memory of the count and whether the classes alone
// said "no solution", the peak resident memory of the process during it (RSS), the most parts a
// layer was built in (and how many buckets dropped out of a part, to be built again in a later
// one) and the most bytes on the disk, and for a count refused for want of memory the outlook's
// sentence; then the sum of all tries as the signature.
//
//   bench_schichten [--speicher MiB] [--faeden N] [--loch Feld] [--englisch] [--vergleich Sek.]
//                   [--ohne-ziel | --mit-ziel] [--platte]
//   (defaults: the count's budget, every processor; --loch: only that hole; --englisch: the
//   English board instead; --vergleich: also the table's search alone, aborted after that
//   many seconds, and its count checked against the engine's; --ohne-ziel, --mit-ziel: only
//   the starts without or with their target; --platte: layers beyond the budget go to the user's
//   cache folder)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "files/Datenordner.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"
#include "solver/schichten/Schichtzaehlung.h"

using namespace einsiedler;

namespace {

// The peak resident memory of the process is set back to what it holds now (Linux: "5" into
// clear_refs), so that VmHWM afterwards is the peak of one position.
void SpitzeZuruecksetzen() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// VmHWM of /proc/self/status in MiB, 0 where unknown.
double SpitzeMiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char zeile[256];
    double kib = 0;
    while (std::fgets(zeile, sizeof zeile, f) != nullptr)
        if (std::strncmp(zeile, "VmHWM:", 6) == 0) kib = std::strtod(zeile + 6, nullptr);
    std::fclose(f);
    return kib / 1024;
}

double Sekunden(std::chrono::steady_clock::time_point anfang) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

struct Summe {
    Zaehler128 versuche = 0;
    double sekunden = 0, langsamste = 0, rss = 0;
    std::size_t spitze = 0;
    int unfertig = 0, abweichend = 0;
};

void Loesen(const Spielstand& form, int loch, bool mitZiel, const SchichtOptionen& optionen,
            double vergleich, Summe& summe) {
    Spielstand s = form;
    s.Brett[loch] = Leer;
    s.Ziel = mitZiel ? static_cast<std::uint8_t>(loch) : 0;
    SucheVorbereiten(s);
    const Spielstand start = s;
    bool geloest = false;
    SpitzeZuruecksetzen();
    const auto anfang = std::chrono::steady_clock::now();
    const SchichtErgebnis e = SucheSchichten(s, geloest, optionen);
    const double sek = Sekunden(anfang);
    const double rss = SpitzeMiB();
    const char* ausgang = e.ausgang == SchichtAusgang::Fertig ? (geloest ? "gelöst" : "keine")
                          : e.ausgang == SchichtAusgang::ZuWenigSpeicher ? "SPEICHER"
                          : e.ausgang == SchichtAusgang::PlatteFehler    ? "PLATTE"
                                                                         : "UNFERTIG";
    std::printf(
        "Loch %3d %-9s %-8s %8.2f s  Versuche %28s  Klassen %11llu  %8.1f MiB  RSS %8.1f MiB  "
        "Teile %2d (%d ausgefallen)  Platte %6.2f GB%s",
        loch, mitZiel ? "mit Ziel" : "ohne Ziel", ausgang, sek, Dezimal(e.versuche).c_str(),
        static_cast<unsigned long long>(e.stellungen), e.spitzenBytes / 1048576.0, rss, e.teile,
        e.ausgefallen, e.platteBytes / 1e9, e.durchKlassen ? "  (Klassen)" : "");
    if (!e.meldung.empty()) std::printf("  %s", e.meldung.c_str());
    // the outlook's sentence: what the count would need, in memory and on the disk
    if (e.ausgang == SchichtAusgang::ZuWenigSpeicher)
        std::printf("  %s",
                    ZuWenigSpeicherText(e, optionen.speicherBytes, optionen.plattenOrdner).c_str());
    if (vergleich > 0) {
        Spielstand t = start;
        bool g = false;
        std::atomic<bool> abbruch{false};
        SchnellOptionen schnell;
        schnell.schichten = false;  // the table's search alone
        schnell.abbruch = &abbruch;
        const auto beginn = std::chrono::steady_clock::now();
        schnell.fortschritt = [&](Zaehler128, std::uint64_t) {
            if (Sekunden(beginn) > vergleich) abbruch = true;
        };
        const SchnellErgebnis r = SucheSchnell(t, g, schnell);
        const double rs = Sekunden(beginn);
        if (r.abgebrochen) {
            std::printf("  schnell > %.0f s", vergleich);
        } else {
            const bool gleich = r.versuche == e.versuche && g == geloest;
            std::printf("  schnell %.2f s %s", rs, gleich ? "gleich" : "ABWEICHUNG");
            summe.abweichend += !gleich && e.ausgang == SchichtAusgang::Fertig;
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    summe.unfertig += e.ausgang != SchichtAusgang::Fertig;
    summe.versuche += e.versuche;
    summe.sekunden += sek;
    summe.langsamste = std::max(summe.langsamste, sek);
    summe.spitze = std::max(summe.spitze, e.spitzenBytes);
    summe.rss = std::max(summe.rss, rss);
}

}  // namespace

int main(int argc, char** argv) {
    SchichtOptionen optionen;
    int nurLoch = -1;
    bool englisch = false;
    bool ohneZiel = true, mitZiel = true;
    double vergleich = 0;
    for (int i = 1; i < argc; ++i) {
        const bool wert = i + 1 < argc;
        if (std::strcmp(argv[i], "--englisch") == 0) englisch = true;
        if (std::strcmp(argv[i], "--ohne-ziel") == 0) mitZiel = false;
        if (std::strcmp(argv[i], "--mit-ziel") == 0) ohneZiel = false;
        if (std::strcmp(argv[i], "--platte") == 0)
            optionen.plattenOrdner =
                Cacheordner(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
        if (!wert) continue;
        if (std::strcmp(argv[i], "--faeden") == 0) optionen.faeden = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--loch") == 0) nurLoch = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--vergleich") == 0) vergleich = std::strtod(argv[i + 1], nullptr);
        if (std::strcmp(argv[i], "--speicher") == 0)
            optionen.speicherBytes = std::strtoull(argv[i + 1], nullptr, 10) << 20;
    }
    std::printf("Budget %zu MiB, %d Fäden\n", optionen.speicherBytes >> 20, optionen.faeden);

    const Spielstand form = stellungen::Vorlage(englisch ? "Englisch" : "Franzoesisch", true);
    Summe summe;
    for (int loch = 0; loch < BrettZellen; ++loch) {
        if (form.Schablone[loch] != Stein || (nurLoch >= 0 && loch != nurLoch)) continue;
        for (bool ziel : {false, true})
            if (ziel ? mitZiel : ohneZiel) Loesen(form, loch, ziel, optionen, vergleich, summe);
    }
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    std::printf(
        "%s: %.2f s zusammen, langsamste %.2f s, Spitze der Zählung %.1f MiB, des Prozesses %.1f "
        "MiB, Signatur %s%s%s\n",
        englisch ? "Englisch" : "Französisch", summe.sekunden, summe.langsamste,
        summe.spitze / 1048576.0, std::max(summe.rss, r.ru_maxrss / 1024.0),
        Dezimal(summe.versuche).c_str(),
        summe.unfertig ? " (nicht alle fertig: keine Signatur)" : "",
        summe.abweichend ? " ABWEICHUNGEN" : "");
    return summe.abweichend ? 1 : 0;
}
