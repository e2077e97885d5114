#include "solver/maschine/Maschine.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace einsiedler {

std::optional<std::size_t> GruppenGrenze(const std::filesystem::path& wurzel,
                                         std::string_view gruppen) {
    std::optional<std::size_t> grenze;
    // Every group on the way up to the root may set a limit; the smallest holds.
    auto lesen = [&](const std::filesystem::path& oben, const std::filesystem::path& pfad,
                     const char* datei) {
        for (std::filesystem::path p = pfad;; p = p.parent_path()) {
            std::ifstream ein((p.empty() ? oben : oben / p) / datei);
            std::string wert;
            if (ein >> wert && wert.find_first_not_of("0123456789") == std::string::npos) {
                errno = 0;
                const unsigned long long zahl = std::strtoull(wert.c_str(), nullptr, 10);
                if (errno == 0 && (!grenze || zahl < *grenze)) grenze = zahl;
            }
            if (p.empty()) break;
        }
    };
    // Lines "id:controllers:path"; the unified hierarchy (v2) has id 0 and no controllers.
    while (!gruppen.empty()) {
        const std::size_t ende = std::min(gruppen.find('\n'), gruppen.size());
        const std::string_view zeile = gruppen.substr(0, ende);
        gruppen.remove_prefix(std::min(ende + 1, gruppen.size()));
        const std::size_t a = zeile.find(':');
        const std::size_t b = a == std::string_view::npos ? a : zeile.find(':', a + 1);
        if (b == std::string_view::npos) continue;
        const std::string_view steuerung = zeile.substr(a + 1, b - a - 1);
        const std::filesystem::path pfad =
            std::filesystem::path(zeile.substr(b + 1)).relative_path();
        if (zeile.substr(0, a) == "0" && steuerung.empty()) {
            lesen(wurzel, pfad, "memory.max");
        } else {
            // v1: a hierarchy for each list of controllers, "memory" among them
            for (std::string_view rest = steuerung; !rest.empty();) {
                const std::size_t komma = std::min(rest.find(','), rest.size());
                if (rest.substr(0, komma) == "memory") {
                    lesen(wurzel / "memory", pfad, "memory.limit_in_bytes");
                    break;
                }
                rest.remove_prefix(std::min(komma + 1, rest.size()));
            }
        }
    }
    return grenze;
}

Speicherlage SpeicherDerMaschine() {
    Speicherlage lage;
    const long seiten = sysconf(_SC_PHYS_PAGES);
    const long seite = sysconf(_SC_PAGE_SIZE);
    if (seiten > 0 && seite > 0) lage.physisch = static_cast<std::size_t>(seiten) * seite;
    // read once: it takes a few files, and every default of the options asks
    static const std::optional<std::size_t> gruppenGrenze = [] {
        std::ifstream ein("/proc/self/cgroup");
        const std::string gruppen{std::istreambuf_iterator<char>(ein), {}};
        return GruppenGrenze("/sys/fs/cgroup", gruppen);
    }();
    lage.gruppe = gruppenGrenze;
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
        lage.adressraum = static_cast<std::size_t>(r.rlim_cur);
    return lage;
}

std::size_t NutzbarerSpeicher() {
    const Speicherlage lage = SpeicherDerMaschine();
    std::size_t grenze = lage.physisch.value_or(std::size_t{1} << 30);
    if (lage.adressraum) grenze = std::min(grenze, *lage.adressraum);
    if (lage.gruppe) grenze = std::min(grenze, *lage.gruppe);
    return grenze;
}

std::size_t SchichtSpeicher() {
    return NutzbarerSpeicher() / 2;
}

std::size_t StandardSpeicher() {
    constexpr std::size_t Hoechstens = std::size_t{4} << 30;
    const Speicherlage lage = SpeicherDerMaschine();
    // a quarter of the memory the process may have: the machine's, or its group's if less
    std::size_t speicher = lage.physisch.value_or(std::size_t{4} << 30);
    if (lage.gruppe) speicher = std::min(speicher, *lage.gruppe);
    std::size_t budget = std::min(Hoechstens, speicher / 4);
    // half the address space the process may take; the rest is for the program
    if (lage.adressraum) budget = std::min(budget, *lage.adressraum / 2);
    return budget;
}

int AlleFaeden() {
    int n = 0;
#ifdef __linux__
    cpu_set_t menge;
    if (sched_getaffinity(0, sizeof(menge), &menge) == 0) n = CPU_COUNT(&menge);
#endif
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(n, 1);
}

int StandardFaeden() {
    return std::min(AlleFaeden(), 8);
}

}  // namespace einsiedler
