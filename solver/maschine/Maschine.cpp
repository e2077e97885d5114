/*
 * Turns the kernel's text files and system calls into byte budgets and thread counts.
 * SpeicherDerMaschine gathers the readings into a Speicherlage, where an empty field means no
 * known limit, not zero; the budget functions then take minima over the fields that are set. The
 * overloads taking a Speicherlage are pure arithmetic, and the group functions take their text and
 * root directory as arguments, so both also work on made-up input. GruppenGrenze and GruppenFrei
 * share one walk, JedeGruppe, and differ in what they do at a group.
 */
#include "solver/maschine/Maschine.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace einsiedler {

namespace {

// The number after "name" at the start of a line of `text` ("name: 123 kB" or "name 123"),
// times `einheit`.
std::optional<std::size_t> ZahlNach(std::string_view text, std::string_view name,
                                    std::size_t einheit) {
    while (!text.empty()) {
        const std::size_t ende = std::min(text.find('\n'), text.size());
        std::string_view zeile = text.substr(0, ende);
        // The last line may lack its newline; ende + 1 would then reach past the text, which
        // remove_prefix does not allow.
        text.remove_prefix(std::min(ende + 1, text.size()));
        if (!zeile.starts_with(name)) continue;
        zeile.remove_prefix(name.size());
        if (zeile.starts_with(':')) zeile.remove_prefix(1);
        const std::size_t anfang = zeile.find_first_not_of(' ');
        // A space must follow the name and its optional colon, so a longer name that merely begins
        // with `name` is passed over.
        if (anfang == std::string_view::npos || anfang == 0) continue;
        zeile.remove_prefix(anfang);
        const std::string ziffern(zeile.substr(0, zeile.find_first_not_of("0123456789")));
        if (ziffern.empty()) continue;
        errno = 0;
        const unsigned long long zahl = std::strtoull(ziffern.c_str(), nullptr, 10);
        // Tested before multiplying, as the product would wrap silently: "MemAvailable: 2048 kB"
        // with unit 1024 gives 2097152.
        if (errno != 0 || zahl > SIZE_MAX / einheit) return std::nullopt;
        return static_cast<std::size_t>(zahl) * einheit;
    }
    return std::nullopt;
}

// A file that cannot be opened gives an empty string, which the parsers here take as holding no
// entries.
std::string Lesen(const std::filesystem::path& datei) {
    std::ifstream ein(datei);
    return {std::istreambuf_iterator<char>(ein), {}};
}

// A whole number alone in a file ("max" and the like are none).
std::optional<std::size_t> ZahlIn(const std::filesystem::path& datei) {
    std::ifstream ein(datei);
    std::string wert;
    // The digits are checked first because strtoull would accept "-1" and wrap it to a huge
    // number.
    if (!(ein >> wert) || wert.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long zahl = std::strtoull(wert.c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return static_cast<std::size_t>(zahl);
}

// The files of one memory group.
struct Gruppe {
    std::filesystem::path ordner;
    const char* grenze;   // its limit
    const char* nutzung;  // its use
    const char* inaktiv;  // the name of its inactive file cache in memory.stat
};

// Every group from the process's own up to the root of each memory hierarchy in `gruppen`.
template <typename Tue>
void JedeGruppe(const std::filesystem::path& wurzel, std::string_view gruppen, Tue&& tue) {
    auto aufwaerts = [&](const std::filesystem::path& oben, const std::filesystem::path& pfad,
                         Gruppe g) {
        // For "a/b" this visits oben/a/b, oben/a and oben itself; the empty path is the root's
        // turn and ends the loop.
        for (std::filesystem::path p = pfad;; p = p.parent_path()) {
            g.ordner = p.empty() ? oben : oben / p;
            tue(g);
            if (p.empty()) break;
        }
    };
    // Lines "id:controllers:path"; the unified hierarchy (v2) has id 0 and no controllers.
    while (!gruppen.empty()) {
        const std::size_t ende = std::min(gruppen.find('\n'), gruppen.size());
        const std::string_view zeile = gruppen.substr(0, ende);
        gruppen.remove_prefix(std::min(ende + 1, gruppen.size()));
        const std::size_t a = zeile.find(':');
        // Only the first two colons split the line, so a group's path may contain more of them.
        const std::size_t b = a == std::string_view::npos ? a : zeile.find(':', a + 1);
        if (b == std::string_view::npos) continue;
        const std::string_view steuerung = zeile.substr(a + 1, b - a - 1);
        // The path must be relative: joining an absolute one would discard the mount point, and
        // parent_path of "/" is "/" again, so the walk upwards would never end.
        const std::filesystem::path pfad =
            std::filesystem::path(zeile.substr(b + 1)).relative_path();
        if (zeile.substr(0, a) == "0" && steuerung.empty()) {
            aufwaerts(wurzel, pfad, {{}, "memory.max", "memory.current", "inactive_file"});
        } else {
            // v1: a hierarchy for each list of controllers, "memory" among them
            for (std::string_view rest = steuerung; !rest.empty();) {
                const std::size_t komma = std::min(rest.find(','), rest.size());
                // Whole list entries are compared, so "cpu,memory" matches but a controller whose
                // name only contains the word does not.
                if (rest.substr(0, komma) == "memory") {
                    aufwaerts(wurzel / "memory", pfad,
                              {{},
                               "memory.limit_in_bytes",
                               "memory.usage_in_bytes",
                               "total_inactive_file"});
                    break;
                }
                rest.remove_prefix(std::min(komma + 1, rest.size()));
            }
        }
    }
}

void Kleinste(std::optional<std::size_t>& bisher, std::size_t wert) {
    // An empty `bisher` means nothing found so far, so the first value is taken whatever its size.
    if (!bisher || wert < *bisher) bisher = wert;
}

}  // namespace

std::optional<std::size_t> FreiLaut(std::string_view meminfo) {
    return ZahlNach(meminfo, "MemAvailable", 1024);
}

std::optional<std::size_t> GruppenGrenze(const std::filesystem::path& wurzel,
                                         std::string_view gruppen) {
    // Every group on the way up to the root may set a limit; the smallest holds.
    std::optional<std::size_t> grenze;
    JedeGruppe(wurzel, gruppen, [&](const Gruppe& g) {
        // A group whose limit file is missing or reads "max" yields no number and leaves the
        // minimum alone.
        if (const auto zahl = ZahlIn(g.ordner / g.grenze)) Kleinste(grenze, *zahl);
    });
    return grenze;
}

std::optional<std::size_t> GruppenFrei(const std::filesystem::path& wurzel,
                                       std::string_view gruppen) {
    std::optional<std::size_t> frei;
    JedeGruppe(wurzel, gruppen, [&](const Gruppe& g) {
        const auto grenze = ZahlIn(g.ordner / g.grenze);
        const auto nutzung = ZahlIn(g.ordner / g.nutzung);
        if (!grenze || !nutzung) return;
        const std::size_t inaktiv =
            ZahlNach(Lesen(g.ordner / "memory.stat"), g.inaktiv, 1).value_or(0);
        // The use and the cache are read from separate files one after the other, so the cache can
        // exceed the use; the inner minimum keeps the unsigned difference from wrapping. With
        // limit 1000, use 700 and inactive 200, 500 count as used and 500 are left.
        const std::size_t genutzt = *nutzung - std::min(*nutzung, inaktiv);
        // Use above the limit leaves 0 instead of wrapping to a huge value.
        Kleinste(frei, *grenze - std::min(*grenze, genutzt));
    });
    return frei;
}

Speicherlage SpeicherDerMaschine() {
    Speicherlage lage;
    const long seiten = sysconf(_SC_PHYS_PAGES);
    const long seite = sysconf(_SC_PAGE_SIZE);
    if (seiten > 0 && seite > 0) lage.physisch = static_cast<std::size_t>(seiten) * seite;
    lage.frei = FreiLaut(Lesen("/proc/meminfo"));
    // the groups the process belongs to are read once; their use on every call
    static const std::string gruppen = Lesen("/proc/self/cgroup");
    // Initialised after `gruppen`, which it reads. A limit changed later does not show up here,
    // but does in gruppeFrei, since GruppenFrei reads the limit files again on every call.
    static const std::optional<std::size_t> gruppenGrenze =
        GruppenGrenze("/sys/fs/cgroup", gruppen);
    lage.gruppe = gruppenGrenze;
    lage.gruppeFrei = GruppenFrei("/sys/fs/cgroup", gruppen);
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
        lage.adressraum = static_cast<std::size_t>(r.rlim_cur);
    return lage;
}

namespace {

// What the kernel and the control groups can give now.
std::size_t JetztFrei(const Speicherlage& lage) {
    // Falls back from MemAvailable to the physical memory and then to 1 GiB, so the budgets have a
    // figure even when nothing could be read. The address space is left to the callers, which
    // weigh it differently: one takes it whole, the other half.
    std::size_t frei = lage.frei.value_or(lage.physisch.value_or(std::size_t{1} << 30));
    if (lage.physisch) frei = std::min(frei, *lage.physisch);
    if (lage.gruppe) frei = std::min(frei, *lage.gruppe);
    if (lage.gruppeFrei) frei = std::min(frei, *lage.gruppeFrei);
    return frei;
}

}  // namespace

std::size_t NutzbarerSpeicher(const Speicherlage& lage) {
    std::size_t frei = JetztFrei(lage);
    if (lage.adressraum) frei = std::min(frei, *lage.adressraum);
    return frei;
}

std::size_t NutzbarerSpeicher() {
    return NutzbarerSpeicher(SpeicherDerMaschine());
}

std::size_t SchichtSpeicher(const Speicherlage& lage) {
    // 8 GiB free give 6 GiB; an address-space limit of 10 GiB then lowers that to 5. Dividing
    // first keeps the product from overflowing.
    std::size_t budget = JetztFrei(lage) / 4 * 3;
    if (lage.adressraum) budget = std::min(budget, *lage.adressraum / 2);
    return budget;
}

std::size_t SchichtSpeicher() {
    return SchichtSpeicher(SpeicherDerMaschine());
}

std::size_t StandardSpeicher(const Speicherlage& lage) {
    return std::min(std::size_t{4} << 30, SchichtSpeicher(lage));
}

std::size_t StandardSpeicher() {
    return StandardSpeicher(SpeicherDerMaschine());
}

int AlleFaeden() {
    int n = 0;
#ifdef __linux__
    cpu_set_t menge;
    // The affinity mask counts only processors this thread is allowed on, which can be fewer than
    // the machine has.
    if (sched_getaffinity(0, sizeof(menge), &menge) == 0) n = CPU_COUNT(&menge);
#endif
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown; callers still get at least one
    // thread.
    return std::max(n, 1);
}

int StandardFaeden() {
    return std::min(AlleFaeden(), 8);
}

}  // namespace einsiedler
