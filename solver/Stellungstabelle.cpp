#include "solver/Stellungstabelle.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "files/Fehlertext.h"
#include "solver/Seiten.h"
#include "solver/SucheSchnell.h"  // StandardSpeicher, the default budget

namespace einsiedler {

std::size_t TabellenSpeicherHoechstens = ~std::size_t{0};

namespace {

constexpr int KleinsteBits = 1;
constexpr int AnfangsBits = 12;  // 256 KiB to begin with
// When the budget cannot be had, the table takes the largest half of it that can, down to this.
constexpr std::size_t KleinsterSpeicher = std::size_t{1} << 20;

int HoechstBits(std::size_t speicherBytes, std::size_t fachBytes) {
    int bits = KleinsteBits;
    while (bits < 62 && (std::size_t{2} << bits) * fachBytes <= speicherBytes)
        ++bits;
    return bits;
}

// Address space of `bytes`, or nullptr when the system (or a test's limit) refuses it.
void* Nehmen(std::size_t bytes) {
    if (bytes > TabellenSpeicherHoechstens) return nullptr;
    return SeitenNehmen(bytes, true);
}

// Reserves the address space of 2^bits buckets; the pages are touched as the table grows, so
// a small search costs little memory. The size never changes a result, so while the system
// refuses, `bits` goes down by one, to KleinsterSpeicher at the least (or the budget, if that
// is smaller). Throws Meldungsfehler when not even that can be had.
void* Reservieren(int& bits, std::size_t fachBytes) {
    const int boden = std::min(bits, HoechstBits(KleinsterSpeicher, fachBytes));
    for (;; --bits) {
        if (void* p = Nehmen((std::size_t{1} << bits) * fachBytes)) return p;
        if (bits <= boden) break;
    }
    const std::size_t kib = ((std::size_t{1} << boden) * fachBytes) >> 10;
    const std::string menge =
        kib >= 1024 ? std::to_string(kib >> 10) + " MiB" : std::to_string(kib) + " KiB";
    throw Meldungsfehler(
        "Der Speicher reicht nicht für die Tabelle der schnellen Suche: "
        "nicht einmal " +
        menge + " sind zu haben.");
}

}  // namespace

SchnellTabelle::SchnellTabelle(std::size_t speicherBytes) {
    m_hoechstBits = HoechstBits(speicherBytes, sizeof(Fach));
    m_faecher = static_cast<Fach*>(Reservieren(m_hoechstBits, sizeof(Fach)));
    m_bits = std::min(AnfangsBits, m_hoechstBits);
    m_reserviert = (std::size_t{1} << m_hoechstBits) * sizeof(Fach);
}

SchnellTabelle::~SchnellTabelle() {
    munmap(m_faecher, m_reserviert);
}

void SchnellTabelle::Speichere(Lochbits stellung, Zaehler128 versuche, std::uint8_t merkmal) {
    Ablegen(*this, Greife(stellung), versuche, merkmal);
}

void SchnellTabelle::Verdoppeln() {
    if (m_bits >= m_hoechstBits) return;
    const std::size_t alt = std::size_t{1} << m_bits;
    ++m_bits;
    schnell::FaecherTeilen(
        m_faecher, alt, [](const Eintrag& e) { return e.oben == 0; },
        [this](const Eintrag& e) {
            const Lochbits stellung =
                (Lochbits{e.oben & SchluesselObenMaske} << 64) | Lochbits{e.unten};
            return Index(Greife(stellung).streuwert);
        });
}

KompakteTabelle::KompakteTabelle(std::size_t speicherBytes, int loecher) {
    m_breite = std::max(loecher, 16);
    m_hoechstBits = std::min(HoechstBits(speicherBytes, 64), m_breite);
    m_woerter = static_cast<std::uint64_t*>(Reservieren(m_hoechstBits, 64));
    m_bits = std::min(AnfangsBits, m_hoechstBits);
    m_reserviert = (std::size_t{1} << m_hoechstBits) * 64;
}

KompakteTabelle::~KompakteTabelle() {
    munmap(m_woerter, m_reserviert);
}

// Old bucket i splits into new buckets 2i and 2i + 1 by the top kept key bit, which the index
// takes over; the rest moves down by one, so the count gains a bit.
void KompakteTabelle::Verdoppeln() {
    if (m_bits >= m_hoechstBits) return;
    const std::size_t alt = std::size_t{1} << m_bits;
    const int r = RestBits();
    ++m_bits;
    for (std::size_t i = alt; i-- > 0;) {
        std::uint64_t inhalt[8];
        std::copy(&m_woerter[8 * i], &m_woerter[8 * i + 8], inhalt);
        std::fill(&m_woerter[16 * i], &m_woerter[16 * i + 16], 0);
        int belegt[2] = {0, 0};
        for (std::uint64_t e : inhalt) {
            if (e == 0) continue;
            const int oben = static_cast<int>((e >> (r - 1)) & 1);
            const std::uint64_t neu =
                ((e >> r) << (r - 1)) | (e & ((std::uint64_t{1} << (r - 1)) - 1));
            m_woerter[16 * i + 8 * oben + belegt[oben]++] = neu;
        }
    }
}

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

std::size_t StandardSpeicher() {
    constexpr std::size_t Hoechstens = std::size_t{4} << 30;
    const long seiten = sysconf(_SC_PHYS_PAGES);
    const long seite = sysconf(_SC_PAGE_SIZE);
    // a quarter of the memory the process may have: the machine's, or its group's if less
    std::size_t speicher =
        seiten > 0 && seite > 0 ? static_cast<std::size_t>(seiten) * seite : std::size_t{4} << 30;
    // read once: it takes a few files, and every default of the options asks
    static const std::optional<std::size_t> gruppenGrenze = [] {
        std::ifstream ein("/proc/self/cgroup");
        const std::string gruppen{std::istreambuf_iterator<char>(ein), {}};
        return GruppenGrenze("/sys/fs/cgroup", gruppen);
    }();
    if (gruppenGrenze) speicher = std::min(speicher, *gruppenGrenze);
    std::size_t budget = std::min(Hoechstens, speicher / 4);
    // half the address space the process may take; the rest is for the program
    rlimit adressraum{};
    if (getrlimit(RLIMIT_AS, &adressraum) == 0 && adressraum.rlim_cur != RLIM_INFINITY)
        budget = std::min<std::size_t>(budget, adressraum.rlim_cur / 2);
    return budget;
}

}  // namespace einsiedler
