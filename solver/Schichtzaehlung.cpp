#include "solver/Schichtzaehlung.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "solver/Bitbrett.h"
#include "solver/Klassen.h"
#include "solver/Stellungstabelle.h"

namespace einsiedler {

std::size_t NutzbarerSpeicher() {
    std::size_t grenze = std::size_t{1} << 30;
    const long seiten = sysconf(_SC_PHYS_PAGES);
    const long seite = sysconf(_SC_PAGE_SIZE);
    if (seiten > 0 && seite > 0) grenze = static_cast<std::size_t>(seiten) * seite;
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
        grenze = std::min<std::size_t>(grenze, r.rlim_cur);
    // the control group's limit, read once as the table's default does
    static const std::optional<std::size_t> gruppenGrenze = [] {
        std::ifstream ein("/proc/self/cgroup");
        const std::string gruppen{std::istreambuf_iterator<char>(ein), {}};
        return GruppenGrenze("/sys/fs/cgroup", gruppen);
    }();
    if (gruppenGrenze) grenze = std::min(grenze, *gruppenGrenze);
    return grenze;
}

std::size_t SchichtSpeicher() {
    return NutzbarerSpeicher() / 2;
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

std::string StandText(const SchichtStand& stand) {
    const std::string stellungen = std::to_string(stand.stellungen) + " Stellungen";
    switch (stand.stufe) {
        case SchichtStufe::Pfadsuche: return "Lösungsweg, " + stellungen + " ohne Lösung";
        case SchichtStufe::Vorwaerts:
            return "Schicht " + std::to_string(stand.schicht) + " von " +
                   std::to_string(stand.schichten) + ", " + stellungen;
        case SchichtStufe::Rueckwaerts:
            return "Rückwärts, Schicht " + std::to_string(stand.schicht) + " von " +
                   std::to_string(stand.schichten);
    }
    return stellungen;
}

namespace {

using Schluessel = std::uint64_t;  // bit i: hole i holds a peg
using Uhr = std::chrono::steady_clock;

constexpr int HoechstLoecher = 44;
constexpr int HoechstSymmetrien = 8;
constexpr int HoechstKinder = 160;  // 4 * min(pegs, empty holes) on at most 81 holes

struct Sprung {
    Schluessel von, ueber, nach, alle;
    std::uint8_t vonFeld, ueberFeld, nachFeld, richtung;
};

struct Zug {
    std::uint8_t von, ueber, nach, richtung;
};

// The holes, jumps and symmetries of a position's board. The holes are the inner cells that are
// empty or hold a peg, numbered in rising cell order; jumps start from holes between ErstesFeld
// and LetztesFeld. A symmetry of the square counts when it maps holes to holes and that range to
// itself, and, when `zielTreu` is set, the target to itself.
struct Geometrie {
    int loecher = 0;
    std::array<int, BrettZellen> loch{};
    std::vector<Sprung> spruenge;  // by rising start hole, then direction: the search order
    std::vector<int> anfang;       // jumps from hole i: spruenge[anfang[i] .. anfang[i + 1])
    std::vector<std::vector<int>> landend;  // [i]: the jumps landing on hole i
    Schluessel alle = 0, beweglich = 0, start = 0;
    bool mitZiel = false;
    Schluessel ziel = 0;  // 0 with a target that is no hole: never reached
    int g = 1;
    std::vector<std::array<Schluessel, 256>> byteBilder;  // [k * 8 + byte]
    std::vector<Schluessel> sprungBilder;                 // [j * g + k]

    Geometrie(const Spielstand& s, bool zielTreu);

    Schluessel Bild(int k, Schluessel x) const {
        Schluessel b = 0;
        for (int byte = 0; x != 0; ++byte, x >>= 8)
            b |= byteBilder[k * 8 + byte][x & 0xFF];
        return b;
    }
    Schluessel Kanonisch(Schluessel x) const {
        Schluessel kleinstes = x;
        for (int k = 1; k < g; ++k)
            kleinstes = std::min(kleinstes, Bild(k, x));
        return kleinstes;
    }

    // Every legal jump of `p`, in any order.
    template <typename Tue>
    void JederSprung(Schluessel p, Tue&& tue) const {
        const Schluessel steine = p & beweglich;
        Schluessel leer = alle & ~p;
        if (__builtin_popcountll(leer) < __builtin_popcountll(steine)) {
            while (leer != 0) {
                const int i = __builtin_ctzll(leer);
                leer &= leer - 1;
                for (int j : landend[i]) {
                    const Sprung& sp = spruenge[j];
                    if ((p & sp.von) != 0 && (p & sp.ueber) != 0) tue(j);
                }
            }
            return;
        }
        JederSprungInOrdnung(p, tue);
    }

    // Every legal jump of `p` in the order of the searches.
    template <typename Tue>
    void JederSprungInOrdnung(Schluessel p, Tue&& tue) const {
        Schluessel steine = p & beweglich;
        while (steine != 0) {
            const int i = __builtin_ctzll(steine);
            steine &= steine - 1;
            for (int j = anfang[i]; j < anfang[i + 1]; ++j) {
                const Sprung& sp = spruenge[j];
                if ((p & sp.ueber) != 0 && (p & sp.nach) == 0) tue(j);
            }
        }
    }
};

Geometrie::Geometrie(const Spielstand& s, bool zielTreu) {
    loch.fill(-1);
    std::vector<int> feldVon;
    schnell::JedesLoch(s, [&](int feld) {
        loch[feld] = static_cast<int>(feldVon.size());
        feldVon.push_back(feld);
    });
    loecher = static_cast<int>(feldVon.size());
    if (loecher > HoechstLoecher) return;
    auto bit = [](int i) { return Schluessel{1} << i; };
    auto istBeweglich = [&](int feld) { return feld >= s.ErstesFeld && feld <= s.LetztesFeld; };

    anfang.assign(loecher + 1, 0);
    landend.resize(loecher);
    for (int i = 0; i < loecher; ++i) {
        const int feld = feldVon[i];
        alle |= bit(i);
        if (s.Brett[feld] == Stein) start |= bit(i);
        anfang[i] = static_cast<int>(spruenge.size());
        if (!istBeweglich(feld)) continue;
        beweglich |= bit(i);
        schnell::JederSprungVon(feld, loch, [&](int d, int ueber, int nach) {
            landend[loch[nach]].push_back(static_cast<int>(spruenge.size()));
            spruenge.push_back({bit(i), bit(loch[ueber]), bit(loch[nach]),
                                bit(i) | bit(loch[ueber]) | bit(loch[nach]),
                                static_cast<std::uint8_t>(feld), static_cast<std::uint8_t>(ueber),
                                static_cast<std::uint8_t>(nach), static_cast<std::uint8_t>(d)});
        });
    }
    anfang[loecher] = static_cast<int>(spruenge.size());
    mitZiel = s.Ziel != 0;
    const bool zielIstLoch = mitZiel && loch[s.Ziel] >= 0;
    if (zielIstLoch) ziel = bit(loch[s.Ziel]);

    // The symmetries of the holes, the identity first; with `zielTreu` only those that keep the
    // target.
    std::vector<std::vector<int>> abbildungen;
    for (auto& bild : schnell::LochSymmetrien(s, feldVon, loch))
        if (!(zielTreu && zielIstLoch) || bild[loch[s.Ziel]] == loch[s.Ziel])
            abbildungen.push_back(std::move(bild));
    if (abbildungen.empty()) abbildungen.push_back(std::vector<int>(loecher, 0));
    if (loecher == 0) abbildungen[0].clear();
    for (int i = 0; i < loecher; ++i)
        abbildungen[0][i] = i;
    g = static_cast<int>(abbildungen.size());

    byteBilder.assign(static_cast<std::size_t>(g) * 8, {});
    for (int k = 0; k < g; ++k)
        for (int byte = 0; byte < 8; ++byte)
            for (int wert = 0; wert < 256; ++wert) {
                Schluessel b = 0;
                for (int i = 0; i < 8; ++i)
                    if ((wert >> i) & 1 && byte * 8 + i < loecher)
                        b |= bit(abbildungen[k][byte * 8 + i]);
                byteBilder[k * 8 + byte][wert] = b;
            }
    for (const Sprung& sp : spruenge)
        for (int k = 0; k < g; ++k)
            sprungBilder.push_back(Bild(k, sp.alle));
}

// A bijection of the keys' n bits, so that the top bits choose a bucket of a layer evenly and
// only the rest of the key is stored.
class Mischer {
  public:
    explicit Mischer(int n)
        : m_maske(n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1),
          m_schieben((n + 1) / 2) {}
    std::uint64_t Hin(std::uint64_t x) const {
        x = (x * A) & m_maske;
        x ^= x >> m_schieben;
        return (x * B) & m_maske;
    }
    std::uint64_t Zurueck(std::uint64_t y) const {
        y = (y * Inverse(B)) & m_maske;
        y ^= y >> m_schieben;  // twice the shift covers all bits: this undoes it
        return (y * Inverse(A)) & m_maske;
    }

  private:
    static constexpr std::uint64_t A = 0x9E3779B97F4A7C15ull, B = 0xD6E8FEB86659FD93ull;
    static constexpr std::uint64_t Inverse(std::uint64_t a) {
        std::uint64_t x = a;  // Newton's step doubles the correct low bits each time
        for (int i = 0; i < 6; ++i)
            x *= 2 - a * x;
        return x;
    }
    std::uint64_t m_maske;
    int m_schieben;
};

// The memory the count holds, against its budget.
struct Konto {
    std::size_t budget = 0;
    std::atomic<std::int64_t> bytes{0};
    std::atomic<std::int64_t> spitze{0};
    std::atomic<bool> voll{false};

    void Buchen(std::int64_t delta) {
        const std::int64_t jetzt = bytes.fetch_add(delta, std::memory_order_relaxed) + delta;
        std::int64_t alt = spitze.load(std::memory_order_relaxed);
        while (jetzt > alt && !spitze.compare_exchange_weak(alt, jetzt)) {
        }
        if (jetzt > static_cast<std::int64_t>(budget)) voll.store(true, std::memory_order_relaxed);
    }
};

// Large blocks come straight from the kernel, in huge pages where it grants them: the tables are
// probed at random, and with small pages nearly every probe would also miss the TLB. Freed, they
// go back at once rather than staying in the heap.
constexpr std::size_t GrosserBlock = std::size_t{2} << 20;

void* Holen(std::size_t bytes, Konto& konto) {
    void* p = nullptr;
    if (bytes >= GrosserBlock) {
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) p = nullptr;
#ifdef MADV_HUGEPAGE
        if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    } else {
        p = std::calloc(bytes, 1);
    }
    if (p == nullptr && bytes != 0) {
        konto.voll = true;
        return nullptr;
    }
    konto.Buchen(static_cast<std::int64_t>(bytes));
    return p;
}

void Abgeben(void* p, std::size_t bytes, Konto& konto) {
    if (p == nullptr) return;
    if (bytes >= GrosserBlock)
        munmap(p, bytes);
    else
        std::free(p);
    konto.Buchen(-static_cast<std::int64_t>(bytes));
}

// Shrinks a block from Holen of `alt` bytes to `neu`, keeping its first `neu` bytes; false when it
// could not, and the block is as it was.
bool Schrumpfen(void*& p, std::size_t alt, std::size_t neu, Konto& konto) {
    void* q = nullptr;
    if (alt >= GrosserBlock && neu >= GrosserBlock) {
        q = mremap(p, alt, neu, 0);  // shrinking stays in place
        if (q == MAP_FAILED) return false;
    } else if (alt < GrosserBlock) {
        q = std::realloc(p, neu);
    } else {
        q = std::malloc(neu);
        if (q != nullptr) {
            std::memcpy(q, p, neu);
            munmap(p, alt);
        }
    }
    if (q == nullptr) return false;
    p = q;
    konto.Buchen(static_cast<std::int64_t>(neu) - static_cast<std::int64_t>(alt));
    return true;
}

// A class of a layer: the rest of its mixed key plus one (0: free) and its count, the summed
// number of paths from the start to its members, in 96 bits.
struct Eintrag {
    std::uint32_t rest;
    std::uint32_t hoch;
    std::uint64_t tief;
};

Zaehler128 Zahl(const Eintrag& e) {
    return (Zaehler128{e.hoch} << 64) | e.tief;
}

// One layer, in buckets by the top bits of the mixed key. While it is built each bucket is an
// open-addressing table of its own, filled by one thread at a time from the inbox; then each is
// packed into a dense array, sorted by key when the layer is kept for a backward pass. A cell
// holds the low 64 bits of a count; the few counts beyond go to a side table, so that the largest
// layers of the French board fit beside each other.
class Schicht {
  public:
    struct Zelle {
        std::uint32_t rest = 0;  // 0: free
        std::uint32_t unten = 0, oben = 0;  // the low 64 bits of the count, in two halves
        std::uint64_t Tief() const { return (std::uint64_t{oben} << 32) | unten; }
        void Tief(std::uint64_t t) {
            unten = static_cast<std::uint32_t>(t);
            oben = static_cast<std::uint32_t>(t >> 32);
        }
    };
    static_assert(sizeof(Zelle) == 12);

    struct Fach {
        void* daten = nullptr;  // the cells; once packed with high counts: Eintrag
        std::uint32_t groesse = 0, belegt = 0;
        std::size_t bytes = 0;  // of the block
        bool breit = false;     // packed as Eintrag
        // the bits of the counts above the low 64, by rest
        std::unique_ptr<std::unordered_map<std::uint32_t, std::uint32_t>> hoch;
        Zelle* Zellen() const { return static_cast<Zelle*>(daten); }
    };

    // Class k of a packed bucket.
    static Eintrag Lesen(const Fach& f, std::uint32_t k) {
        if (f.breit) return static_cast<const Eintrag*>(f.daten)[k];
        const Zelle& z = f.Zellen()[k];
        return {z.rest, 0, z.Tief()};
    }

    Schicht(int fachBits, Konto& konto)
        : m_faecher(std::make_unique<Fach[]>(std::size_t{1} << fachBits)),
          m_anzahl(std::size_t{1} << fachBits),
          m_konto(konto) {}
    ~Schicht() {
        for (std::size_t i = 0; i < m_anzahl; ++i)
            Freigeben(i);
    }
    Schicht(const Schicht&) = delete;
    Schicht& operator=(const Schicht&) = delete;

    std::size_t Faecher() const { return m_anzahl; }
    Fach& operator[](std::size_t i) { return m_faecher[i]; }
    const Fach& operator[](std::size_t i) const { return m_faecher[i]; }

    // Gives every empty bucket room for `plaetze` classes at once, so that the tables of a
    // layer of the expected size do not grow. False when the budget runs out.
    bool Vorbelegen(std::uint32_t plaetze) {
        for (std::size_t i = 0; i < m_anzahl; ++i) {
            Fach& f = m_faecher[i];
            if (f.daten != nullptr) continue;
            f.bytes = std::size_t{plaetze} * sizeof(Zelle);
            f.daten = Holen(f.bytes, m_konto);
            if (f.daten == nullptr) {
                f.bytes = 0;
                return false;
            }
            f.groesse = plaetze;
        }
        return !m_konto.voll.load(std::memory_order_relaxed);
    }

    // Adds the counts of n entries to their classes; false when the budget ran out (nothing is
    // added then) or a count passed 96 bits (`ueberlauf`). The home slots are fetched first, so
    // that their cache misses overlap.
    bool Einfuegen(Fach& f, const Eintrag* eintraege, int n, bool& ueberlauf) {
        while ((std::uint64_t{f.belegt} + n) * 10 > std::uint64_t{f.groesse} * 9)
            if (!Wachsen(f)) return false;
        Zelle* zellen = f.Zellen();
        std::array<std::uint32_t, 64> platz;
        for (int k = 0; k < n; ++k) {
            platz[k] = Platz(eintraege[k].rest, f.groesse);
            __builtin_prefetch(&zellen[platz[k]], 1);
        }
        for (int k = 0; k < n; ++k) {
            const Eintrag& neu = eintraege[k];
            std::uint32_t i = platz[k];
            std::uint32_t uebertrag = neu.hoch;
            for (;;) {
                Zelle& z = zellen[i];
                if (z.rest == 0) {
                    z.rest = neu.rest;
                    z.Tief(neu.tief);
                    ++f.belegt;
                    break;
                }
                if (z.rest == neu.rest) {
                    const std::uint64_t t = z.Tief() + neu.tief;
                    if (t < neu.tief) ++uebertrag;
                    z.Tief(t);
                    break;
                }
                if (++i == f.groesse) i = 0;
            }
            if (uebertrag != 0 && !Hoch(f, neu.rest, uebertrag)) ueberlauf = true;
        }
        return true;
    }

    // `ein` into `aus` by the top bits of the hash that chooses their home slots, which rise with
    // it for a table of any size.
    static void NachPlatz(const std::vector<Eintrag>& ein, std::vector<Eintrag>& aus) {
        constexpr int Bits = 8;
        std::array<std::uint32_t, (1 << Bits) + 1> anfang{};
        auto gruppe = [](const Eintrag& e) { return Streuung(e.rest) >> (32 - Bits); };
        for (const Eintrag& e : ein)
            ++anfang[gruppe(e) + 1];
        for (int i = 1; i <= 1 << Bits; ++i)
            anfang[i] += anfang[i - 1];
        aus.resize(ein.size());
        for (const Eintrag& e : ein)
            aus[anfang[gruppe(e)]++] = e;
    }

    // Packs bucket i densely, sorted by key if asked; as cells unless a count needs more than
    // 64 bits. False when the memory for the wide form is not to be had.
    bool Verdichten(std::size_t i, bool sortieren) {
        Fach& f = m_faecher[i];
        if (f.daten == nullptr) return true;
        Zelle* zellen = f.Zellen();
        Zelle* ende = std::remove_if(zellen, zellen + f.groesse,
                                     [](const Zelle& z) { return z.rest == 0; });
        if (sortieren)
            std::sort(zellen, ende, [](const Zelle& a, const Zelle& b) { return a.rest < b.rest; });
        if (f.belegt == 0) {
            Freigeben(i);
            return true;
        }
        if (f.hoch != nullptr && !f.hoch->empty()) {
            const std::size_t bytes = f.belegt * sizeof(Eintrag);
            auto* breit = static_cast<Eintrag*>(Holen(bytes, m_konto));
            if (breit == nullptr) return false;
            for (std::uint32_t k = 0; k < f.belegt; ++k) {
                const auto h = f.hoch->find(zellen[k].rest);
                breit[k] = {zellen[k].rest, h == f.hoch->end() ? 0 : h->second, zellen[k].Tief()};
            }
            Abgeben(f.daten, f.bytes, m_konto);
            f.daten = breit;
            f.bytes = bytes;
            f.breit = true;
            f.hoch.reset();
        } else {
            void* daten = f.daten;
            const std::size_t bytes = f.belegt * sizeof(Zelle);
            // keeping the larger block is as good
            if (Schrumpfen(daten, f.bytes, bytes, m_konto)) {
                f.daten = daten;
                f.bytes = bytes;
            }
        }
        f.groesse = f.belegt;
        return true;
    }

    void Freigeben(std::size_t i) {
        Fach& f = m_faecher[i];
        if (f.daten != nullptr) Abgeben(f.daten, f.bytes, m_konto);
        f.daten = nullptr;
        f.groesse = f.belegt = 0;
        f.bytes = 0;
        f.breit = false;
        f.hoch.reset();
    }

    std::uint64_t Klassen() const {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < m_anzahl; ++i)
            n += m_faecher[i].belegt;
        return n;
    }

  private:
    static std::uint32_t Streuung(std::uint32_t rest) { return rest * 0x9E3779B1u; }
    static std::uint32_t Platz(std::uint32_t rest, std::uint32_t groesse) {
        return static_cast<std::uint32_t>((std::uint64_t{Streuung(rest)} * groesse) >> 32);
    }

    // Adds `wert` to the high bits of class `rest`; false past 96 bits.
    static bool Hoch(Fach& f, std::uint32_t rest, std::uint32_t wert) {
        if (f.hoch == nullptr) f.hoch = std::make_unique<std::unordered_map<std::uint32_t, std::uint32_t>>();
        std::uint32_t& h = (*f.hoch)[rest];
        const std::uint64_t summe = std::uint64_t{h} + wert;
        h = static_cast<std::uint32_t>(summe);
        return (summe >> 32) == 0;
    }

    bool Wachsen(Fach& f) {
        const std::uint64_t neuGroesse =
            std::max<std::uint64_t>(8, std::uint64_t{f.groesse} * 3 / 2);
        if (neuGroesse > 0xFFFFFFFFull) return false;
        auto* neu = static_cast<Zelle*>(Holen(neuGroesse * sizeof(Zelle), m_konto));
        if (neu == nullptr) return false;
        const auto groesse = static_cast<std::uint32_t>(neuGroesse);
        const Zelle* alt = f.Zellen();
        for (std::uint32_t k = 0; k < f.groesse; ++k) {
            const Zelle& z = alt[k];
            if (z.rest == 0) continue;
            std::uint32_t i = Platz(z.rest, groesse);
            while (neu[i].rest != 0)
                if (++i == groesse) i = 0;
            neu[i] = z;
        }
        if (f.daten != nullptr) Abgeben(f.daten, f.bytes, m_konto);
        f.daten = neu;
        f.groesse = groesse;
        f.bytes = neuGroesse * sizeof(Zelle);
        return !m_konto.voll.load(std::memory_order_relaxed);
    }

    std::unique_ptr<Fach[]> m_faecher;
    std::size_t m_anzahl;
    Konto& m_konto;
};

// The children found in one slice of a parent layer, kept per thread and bucket of the next
// layer until each bucket takes all of its own at once: its table then stays in the cache while it
// takes them, where filling the tables straight from the sweep misses the cache at each child.
// The blocks come from large slabs that are kept from slice to slice.
class Postfach {
  public:
    struct Block {
        Eintrag eintraege[32];
    };
    static constexpr int BlockPlaetze = 32;
    static_assert(sizeof(Block) == 512 && GrosserBlock % sizeof(Block) == 0);
    static constexpr std::size_t ScheibenBytes = GrosserBlock;
    static constexpr std::size_t BloeckeJeScheibe = ScheibenBytes / sizeof(Block);

    Postfach(int faeden, std::size_t faecher, std::size_t grenzeBytes, Konto& konto)
        : m_faeden(faeden),
          m_faecher(faecher),
          m_zeiger(static_cast<std::size_t>(faeden) * faecher, nullptr),
          m_ketten(static_cast<std::size_t>(faeden) * faecher),
          m_laeden(faeden),
          m_grenzeScheiben(std::max<std::size_t>(grenzeBytes / ScheibenBytes, 1)),
          m_konto(konto) {}
    ~Postfach() {
        for (void* scheibe : m_scheiben)
            Abgeben(scheibe, ScheibenBytes, m_konto);
    }
    Postfach(const Postfach&) = delete;
    Postfach& operator=(const Postfach&) = delete;

    // The bytes of the blocks that hold only a few entries when a slice ends.
    static std::size_t Angebrochen(int faeden, std::size_t faecher) {
        return static_cast<std::size_t>(faeden) * faecher * sizeof(Block);
    }

    // By thread `faden` only; false when no memory is left. A block is full when the next free
    // place is the end of it, as the slabs' blocks are aligned to their size: so no count of
    // the current block is touched at each child.
    bool Ablegen(int faden, std::size_t fach, const Eintrag& e) {
        const std::size_t i = static_cast<std::size_t>(faden) * m_faecher + fach;
        Eintrag*& frei = m_zeiger[i];
        if (frei == nullptr || reinterpret_cast<std::uintptr_t>(frei) % sizeof(Block) == 0) {
            Block* neu = NeuerBlock(faden);
            if (neu == nullptr) return false;
            try {
                m_ketten[i].push_back(neu);
            } catch (const std::bad_alloc&) {
                return false;
            }
            frei = neu->eintraege;
        }
        *frei++ = e;
        return true;
    }

    // True when the slice should end.
    bool Voll() const { return m_vergeben.load(std::memory_order_relaxed) >= m_grenzeScheiben; }

    // Hands every entry for bucket `fach` to `tue(eintraege, anzahl)`, block by block, and
    // empties it. One thread per bucket, while no thread puts entries in.
    template <typename Tue>
    void Leeren(std::size_t fach, Tue&& tue) {
        constexpr std::size_t Voraus = 4;  // blocks fetched ahead: they lie anywhere
        for (int faden = 0; faden < m_faeden; ++faden) {
            const std::size_t i = static_cast<std::size_t>(faden) * m_faecher + fach;
            std::vector<Block*>& kette = m_ketten[i];
            for (std::size_t k = 0; k < kette.size(); ++k) {
                if (k + Voraus < kette.size())
                    for (std::size_t z = 0; z < sizeof(Block); z += 64)
                        __builtin_prefetch(reinterpret_cast<const char*>(kette[k + Voraus]) + z);
                const int n = k + 1 < kette.size()
                                  ? BlockPlaetze
                                  : static_cast<int>(m_zeiger[i] - kette[k]->eintraege);
                tue(kette[k]->eintraege, n);
            }
            kette.clear();
            m_zeiger[i] = nullptr;
        }
    }

    // All blocks free again, also those of buckets not emptied after an abort.
    void Zuruecksetzen() {
        for (std::vector<Block*>& kette : m_ketten)
            kette.clear();
        std::fill(m_zeiger.begin(), m_zeiger.end(), nullptr);
        m_vergeben = 0;
        for (Laden& l : m_laeden)
            l = {};
    }

  private:
    struct alignas(64) Laden {
        Block* frei = nullptr;
        Block* ende = nullptr;
    };

    Block* NeuerBlock(int faden) {
        Laden& l = m_laeden[faden];
        if (l.frei == l.ende) {
            const std::size_t nummer = m_vergeben.fetch_add(1);
            void* scheibe = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_sperre);
                while (m_scheiben.size() <= nummer) {
                    void* neu = Holen(ScheibenBytes, m_konto);
                    if (neu == nullptr) return nullptr;
                    m_scheiben.push_back(neu);
                }
                scheibe = m_scheiben[nummer];
            }
            l.frei = static_cast<Block*>(scheibe);
            l.ende = l.frei + BloeckeJeScheibe;
        }
        return l.frei++;
    }

    int m_faeden;
    std::size_t m_faecher;
    // [faden * faecher + fach]: the thread's next free place for the bucket and its blocks
    std::vector<Eintrag*> m_zeiger;
    std::vector<std::vector<Block*>> m_ketten;
    std::vector<Laden> m_laeden;  // per thread the rest of its slab
    std::size_t m_grenzeScheiben;
    std::atomic<std::size_t> m_vergeben{0};  // slabs handed out in this slice
    std::mutex m_sperre;
    std::vector<void*> m_scheiben;
    Konto& m_konto;
};

// A finished layer kept for the backward pass: per bucket the sorted rests.
struct Ablage {
    int steine = 0;
    std::vector<std::uint64_t> anfang;  // bucket i: rest[anfang[i] .. anfang[i + 1])
    std::vector<std::uint32_t> rest;
    std::vector<std::uint8_t> zielfaehig;

    std::int64_t Index(std::size_t fach, std::uint32_t r) const {
        const auto* a = rest.data() + anfang[fach];
        const auto* e = rest.data() + anfang[fach + 1];
        const auto* p = std::lower_bound(a, e, r);
        return p != e && *p == r ? p - rest.data() : -1;
    }
};

// Runs `arbeit(nummer)` on up to `faeden` threads, the calling thread waiting meanwhile and
// calling `warten` about every 10 ms. With no thread to be had, the caller works itself.
template <typename Arbeit, typename Warten>
void Parallel(int faeden, Arbeit&& arbeit, Warten&& warten) {
    std::mutex sperre;
    std::condition_variable fertig;
    int laufend = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < faeden; ++i) {
        try {
            threads.emplace_back([&, i] {
                arbeit(i);
                std::lock_guard<std::mutex> lock(sperre);
                if (--laufend == 0) fertig.notify_one();
            });
            std::lock_guard<std::mutex> lock(sperre);
            ++laufend;
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads.empty()) {
        arbeit(0);
        warten();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(sperre);
        while (
            !fertig.wait_for(lock, std::chrono::milliseconds(10), [&] { return laufend <= 0; })) {
            lock.unlock();
            warten();
            lock.lock();
        }
    }
    for (std::thread& t : threads)
        t.join();
}

// What a sweep over the layers yields.
struct Durchlauf {
    SchichtAusgang ausgang = SchichtAusgang::Fertig;
    Zaehler128 summe = 0;  // the counts of all classes of all layers
    Zaehler128 spiele = 0, loesungen = 0;
    std::uint64_t stellungen = 0;
    std::vector<SchichtStatistik::Schicht> schichten;
    std::vector<Ablage> ablagen;  // when kept
    std::size_t benoetigt = 0;
};

struct Saat {
    int steine;
    Schluessel stellung;
};

class Zaehlung {
  public:
    Zaehlung(const Geometrie& geo, const SchichtOptionen& optionen, Konto& konto)
        : m_geo(geo),
          m_optionen(optionen),
          m_konto(konto),
          m_mischer(geo.loecher),
          m_fachBits(std::max({geo.loecher - 31, std::min(geo.loecher - 18, 10), 0})),
          m_restBits(geo.loecher - m_fachBits),
          m_faeden(std::max(optionen.faeden, 1)),
          m_postBytes(std::max(Postfach::Angebrochen(m_faeden, std::size_t{1} << m_fachBits) * 4,
                               std::clamp<std::size_t>(optionen.speicherBytes / 32, 32 << 20,
                                                       256 << 20))) {}

    // Sweeps the layers from the highest seed down, each seed adding 1 to its class.
    Durchlauf Vorwaerts(std::vector<Saat> saaten, bool behalten) {
        m_behalten = behalten;
        Durchlauf d;
        if (saaten.empty()) return d;
        std::sort(saaten.begin(), saaten.end(),
                  [](const Saat& a, const Saat& b) { return a.steine > b.steine; });
        const int oben = saaten.front().steine;
        std::size_t naechsteSaat = 0;
        auto alt = std::make_unique<Schicht>(m_fachBits, m_konto);
        std::uint64_t vorher = 0;
        double vorWachstum = 0;
        bool ueberlauf = false;
        for (int steine = oben; steine >= 1; --steine) {
            // the seeds of this layer join it before it is packed
            for (; naechsteSaat < saaten.size() && saaten[naechsteSaat].steine == steine;
                 ++naechsteSaat) {
                const auto [fach, rest] = Ort(m_geo.Kanonisch(saaten[naechsteSaat].stellung));
                const Eintrag eins{rest, 0, 1};
                if (!alt->Einfuegen((*alt)[fach], &eins, 1, ueberlauf)) return Voll(d, 0);
            }
            const int verdichter = Faeden(alt->Klassen());
            std::atomic<bool> verdichtet{true};
            Parallel(
                verdichter,
                [&](int nummer) {
                    for (std::size_t i = nummer; i < alt->Faecher(); i += verdichter)
                        if (!alt->Verdichten(i, behalten)) verdichtet = false;
                },
                [] {});
            if (!verdichtet) return Voll(d, 0);
            const std::uint64_t klassen = alt->Klassen();
            if (klassen == 0 && naechsteSaat == saaten.size()) break;
            m_stand = {SchichtStufe::Vorwaerts, oben - steine, oben - 1, d.stellungen, d.summe};
            if (Melden()) return Abbruch(d);

            // A next layer that would not fit is not begun. Its size is guessed from the growth
            // of the last layers, which falls at a steady rate towards the largest layer.
            double wachstum = vorher > 0 ? static_cast<double>(klassen) / vorher : 1.0;
            if (vorWachstum > 0 && wachstum < vorWachstum) wachstum *= wachstum / vorWachstum;
            vorWachstum = vorher > 0 ? static_cast<double>(klassen) / vorher : 0.0;
            wachstum = std::max(1.0, wachstum);
            vorher = klassen;
            const double naechste = static_cast<double>(klassen) * wachstum;
            const auto erwartet = static_cast<std::size_t>(
                m_konto.bytes.load() + naechste * sizeof(Schicht::Zelle) / Fuellung +
                (m_post == nullptr ? m_postBytes : 0));
            if (steine > 1 && erwartet > m_konto.budget) return Voll(d, erwartet);

            auto neu = std::make_unique<Schicht>(m_fachBits, m_konto);
            // tables of the expected size from the start, so that they seldom grow
            const double jeFach = naechste / static_cast<double>(neu->Faecher()) / Fuellung;
            if (steine > 1 && jeFach >= 1024 && jeFach < 0xF0000000 &&
                !neu->Vorbelegen(static_cast<std::uint32_t>(jeFach)))
                return Voll(d, erwartet);
            SchichtStatistik::Schicht zeile{steine, klassen, 0};
            if (!Ausbreiten(*alt, *neu, d, ueberlauf)) {
                if (Abgebrochen()) return Abbruch(d);
                return Voll(d, static_cast<std::size_t>(m_konto.spitze.load()) * 2);
            }
            if (ueberlauf) {
                d.ausgang = SchichtAusgang::NichtZaehlbar;
                return d;
            }
            d.stellungen += klassen;
            d.schichten.push_back(zeile);
            if (behalten) d.ablagen.push_back(Ablegen(*alt, steine));
            alt = std::move(neu);
        }
        return d;
    }

    // Marks in every kept layer the classes from which a goal can be reached.
    bool Rueckwaerts(Durchlauf& d) {
        const int n = static_cast<int>(d.ablagen.size());
        for (int schicht = n - 1; schicht >= 0; --schicht) {
            m_stand = {SchichtStufe::Rueckwaerts, n - 1 - schicht, n, d.stellungen};
            if (Melden()) return false;
            Ablage& a = d.ablagen[schicht];
            const Ablage* darunter =
                schicht + 1 < n && d.ablagen[schicht + 1].steine == a.steine - 1
                    ? &d.ablagen[schicht + 1]
                    : nullptr;
            std::atomic<std::size_t> naechstes{0};
            Parallel(
                Faeden(a.rest.size()),
                [&](int) {
                    for (std::size_t fach; (fach = naechstes.fetch_add(1)) < a.anfang.size() - 1;) {
                        if (Abgebrochen()) return;
                        for (std::uint64_t i = a.anfang[fach]; i < a.anfang[fach + 1]; ++i)
                            a.zielfaehig[i] = Zielfaehig(Zurueck(fach, a.rest[i]), darunter);
                    }
                },
                [&] { Melden(); });
            if (Abgebrochen()) return false;
            std::uint64_t z = 0;
            for (std::uint8_t f : a.zielfaehig)
                z += f;
            d.schichten[schicht].zielfaehig = z;
        }
        return true;
    }

    bool Abgebrochen() const {
        return m_abgebrochen.load(std::memory_order_relaxed) ||
               (m_optionen.abbruch != nullptr &&
                m_optionen.abbruch->load(std::memory_order_relaxed));
    }

  private:
    std::pair<std::size_t, std::uint32_t> Ort(Schluessel k) const {
        const std::uint64_t m = m_mischer.Hin(k);
        return {static_cast<std::size_t>(m >> m_restBits),
                static_cast<std::uint32_t>(m & ((std::uint64_t{1} << m_restBits) - 1)) + 1};
    }
    Schluessel Zurueck(std::size_t fach, std::uint32_t rest) const {
        return m_mischer.Zurueck((std::uint64_t{fach} << m_restBits) | (rest - 1));
    }
    bool IstZiel(Schluessel k) const {
        return __builtin_popcountll(k) == 1 && (!m_geo.mitZiel || k == m_geo.ziel);
    }

    // The load the tables of a layer are given room for at first; they grow at 9/10, which
    // costs little as they take their entries in the order of their slots.
    static constexpr double Fuellung = 0.85;

    // The children of every class of `alt` into `neu`; the sums of `alt` into `d`. Slice by
    // slice: the threads sweep parent buckets until the inbox is full, then empty it bucket by
    // bucket into the tables.
    bool Ausbreiten(Schicht& alt, Schicht& neu, Durchlauf& d, bool& ueberlauf) {
        const int faeden = Faeden(alt.Klassen());
        if (m_post == nullptr) {
            m_post = std::make_unique<Postfach>(m_faeden, neu.Faecher(), m_postBytes, m_konto);
        }
        Postfach& post = *m_post;
        // The work comes in pieces of a bucket, so that a slice ends soon after the inbox is
        // full; a bucket is freed after its last piece.
        constexpr std::uint32_t StueckKlassen = 1 << 14;
        std::vector<std::uint64_t> stueckAnfang(alt.Faecher() + 1, 0);
        auto offen = std::make_unique<std::atomic<std::uint32_t>[]>(alt.Faecher());
        for (std::size_t fach = 0; fach < alt.Faecher(); ++fach) {
            const std::uint32_t stuecke = (alt[fach].belegt + StueckKlassen - 1) / StueckKlassen;
            offen[fach] = stuecke;
            stueckAnfang[fach + 1] = stueckAnfang[fach] + stuecke;
        }
        const std::uint64_t stuecke = stueckAnfang.back();
        std::atomic<std::uint64_t> naechstes{0};
        std::atomic<bool> fehlschlag{false};
        struct alignas(64) Summen {
            Zaehler128 summe = 0, spiele = 0, loesungen = 0;
            bool ueberlauf = false;
        };
        std::vector<Summen> summen(faeden);
        auto schluss = [&] {
            return fehlschlag.load(std::memory_order_relaxed) || Abgebrochen();
        };
        while (naechstes.load() < stuecke && !schluss()) {
            Parallel(
                faeden,
                [&](int nummer) {
                    Summen& s = summen[nummer];
                    const int g = m_geo.g;
                    std::array<Schluessel, HoechstSymmetrien> bilder{};
                    for (std::uint64_t stueck;
                         !post.Voll() && (stueck = naechstes.fetch_add(1)) < stuecke;) {
                        if (schluss()) break;
                        const std::size_t fach = static_cast<std::size_t>(
                            std::upper_bound(stueckAnfang.begin(), stueckAnfang.end(), stueck) -
                            stueckAnfang.begin() - 1);
                        const Schicht::Fach& f = alt[fach];
                        const auto von =
                            static_cast<std::uint32_t>(stueck - stueckAnfang[fach]) * StueckKlassen;
                        const std::uint32_t bis = std::min(f.belegt, von + StueckKlassen);
                        for (std::uint32_t i = von; i < bis; ++i) {
                            const Eintrag e = Schicht::Lesen(f, i);
                            const Schluessel k = Zurueck(fach, e.rest);
                            const Zaehler128 zahl = Zahl(e);
                            s.summe += zahl;
                            if (IstZiel(k)) s.loesungen += zahl;
                            for (int b = 0; b < g; ++b)
                                bilder[b] = m_geo.Bild(b, k);
                            bool sackgasse = true;
                            m_geo.JederSprung(k, [&](int j) {
                                sackgasse = false;
                                const Schluessel* sb =
                                    &m_geo.sprungBilder[static_cast<std::size_t>(j) * g];
                                Schluessel kind = bilder[0] ^ sb[0];
                                for (int b = 1; b < g; ++b)
                                    kind = std::min(kind, bilder[b] ^ sb[b]);
                                const auto [ziel, rest] = Ort(kind);
                                if (!post.Ablegen(nummer, ziel, {rest, e.hoch, e.tief}))
                                    fehlschlag = true;
                            });
                            if (sackgasse) s.spiele += zahl;
                        }
                        if (offen[fach].fetch_sub(1) == 1 && !m_behalten) alt.Freigeben(fach);
                    }
                },
                [&] { Melden(); });
            std::atomic<std::size_t> naechstesZiel{0};
            Parallel(
                faeden,
                [&](int nummer) {
                    std::vector<Eintrag> gesammelt, geordnet;
                    for (std::size_t fach; (fach = naechstesZiel.fetch_add(1)) < neu.Faecher();) {
                        if (schluss()) break;
                        gesammelt.clear();
                        post.Leeren(fach, [&](const Eintrag* eintraege, int n) {
                            gesammelt.insert(gesammelt.end(), eintraege, eintraege + n);
                        });
                        // in the order of their home slots, so that the table is walked from
                        // its start to its end rather than at random
                        Schicht::NachPlatz(gesammelt, geordnet);
                        constexpr std::size_t Schub = 64;
                        for (std::size_t i = 0; i < geordnet.size(); i += Schub)
                            if (!neu.Einfuegen(neu[fach], &geordnet[i],
                                               static_cast<int>(std::min(Schub, geordnet.size() - i)),
                                               summen[nummer].ueberlauf))
                                fehlschlag = true;
                    }
                },
                [&] { Melden(); });
            post.Zuruecksetzen();
        }
        for (const Summen& s : summen) {
            d.summe += s.summe;
            d.spiele += s.spiele;
            d.loesungen += s.loesungen;
            ueberlauf |= s.ueberlauf;
        }
        return !schluss() && !m_konto.voll.load();
    }

    Ablage Ablegen(Schicht& s, int steine) {
        Ablage a;
        a.steine = steine;
        a.anfang.assign(s.Faecher() + 1, 0);
        for (std::size_t i = 0; i < s.Faecher(); ++i)
            a.anfang[i + 1] = a.anfang[i] + s[i].belegt;
        a.rest.resize(a.anfang.back());
        a.zielfaehig.assign(a.anfang.back(), 0);
        m_konto.Buchen(static_cast<std::int64_t>(a.rest.size() * 5));
        for (std::size_t i = 0; i < s.Faecher(); ++i) {
            for (std::uint32_t k = 0; k < s[i].belegt; ++k)
                a.rest[a.anfang[i] + k] = Schicht::Lesen(s[i], k).rest;
            s.Freigeben(i);
        }
        return a;
    }

    std::uint8_t Zielfaehig(Schluessel k, const Ablage* darunter) const {
        if (IstZiel(k)) return 1;
        if (darunter == nullptr) return 0;
        std::array<Schluessel, HoechstSymmetrien> bilder{};
        const int g = m_geo.g;
        for (int b = 0; b < g; ++b)
            bilder[b] = m_geo.Bild(b, k);
        bool gut = false;
        m_geo.JederSprung(k, [&](int j) {
            if (gut) return;
            const Schluessel* sb = &m_geo.sprungBilder[static_cast<std::size_t>(j) * g];
            Schluessel kind = bilder[0] ^ sb[0];
            for (int b = 1; b < g; ++b)
                kind = std::min(kind, bilder[b] ^ sb[b]);
            const auto [fach, rest] = Ort(kind);
            const std::int64_t i = darunter->Index(fach, rest);
            gut = i >= 0 && darunter->zielfaehig[i] != 0;
        });
        return gut ? 1 : 0;
    }

    // Progress and abort; true when aborted.
    bool Melden() {
        if (Abgebrochen()) {
            m_abgebrochen = true;
            return true;
        }
        const auto jetzt = Uhr::now();
        if (m_optionen.fortschritt && jetzt - m_letzteMeldung >= std::chrono::milliseconds(250)) {
            m_letzteMeldung = jetzt;
            m_optionen.fortschritt(m_stand);
        }
        return false;
    }

    Durchlauf& Abbruch(Durchlauf& d) {
        d.ausgang = SchichtAusgang::Abgebrochen;
        return d;
    }
    Durchlauf& Voll(Durchlauf& d, std::size_t benoetigt) {
        d.ausgang = SchichtAusgang::ZuWenigSpeicher;
        d.benoetigt = std::max(benoetigt, m_konto.budget + 1);
        return d;
    }

    // Few threads for small layers: starting one costs more than a thousand classes.
    int Faeden(std::uint64_t klassen) const {
        return static_cast<int>(std::min<std::uint64_t>(m_faeden, klassen / 4096 + 1));
    }

    const Geometrie& m_geo;
    const SchichtOptionen& m_optionen;
    Konto& m_konto;
    Mischer m_mischer;
    int m_fachBits, m_restBits;
    int m_faeden;
    std::size_t m_postBytes;  // the inbox's slabs of one slice
    std::unique_ptr<Postfach> m_post;
    bool m_behalten = false;
    std::atomic<bool> m_abgebrochen{false};
    SchichtStand m_stand;
    Uhr::time_point m_letzteMeldung = Uhr::now();
};

// The positions found to have no solution, as a lossy set: losing one only costs a search again.
class FehlTabelle {
  public:
    FehlTabelle(std::size_t bytes, Konto& konto) : m_konto(konto) {
        std::size_t plaetze = 1 << 10;
        while (plaetze * 2 * sizeof(std::uint64_t) <= bytes && plaetze < (std::size_t{1} << 34))
            plaetze *= 2;
        m_woerter = static_cast<std::uint64_t*>(Holen(plaetze * sizeof(std::uint64_t), konto));
        if (m_woerter == nullptr) throw std::bad_alloc();
        m_maske = plaetze - 1;
    }
    ~FehlTabelle() { Abgeben(m_woerter, (m_maske + 1) * sizeof(std::uint64_t), m_konto); }
    FehlTabelle(const FehlTabelle&) = delete;
    FehlTabelle& operator=(const FehlTabelle&) = delete;

    bool Enthaelt(Schluessel k) const {
        const std::uint64_t h = Streuen(k);
        for (std::uint64_t i = 0; i < 8; ++i) {
            const std::uint64_t w = m_woerter[(h + i) & m_maske];
            if (w == k + 1) return true;
            if (w == 0) return false;
        }
        return false;
    }
    void Merken(Schluessel k) {
        const std::uint64_t h = Streuen(k);
        for (std::uint64_t i = 0; i < 8; ++i) {
            std::uint64_t& w = m_woerter[(h + i) & m_maske];
            if (w == 0) ++m_anzahl;
            if (w == 0 || w == k + 1) {
                w = k + 1;
                return;
            }
        }
        m_woerter[(h + (h >> 61)) & m_maske] = k + 1;
    }
    std::uint64_t Anzahl() const { return m_anzahl; }

  private:
    static std::uint64_t Streuen(Schluessel k) {
        k ^= k >> 31;
        k *= 0x9E3779B97F4A7C15ull;
        return k ^ (k >> 29);
    }
    std::uint64_t* m_woerter = nullptr;
    std::uint64_t m_maske = 0;
    std::uint64_t m_anzahl = 0;
    Konto& m_konto;
};

// The search for the first solution in the order of the other searches, without counting: a
// class found to have no solution is not searched again. It keeps the path and every position
// tried before the successful jump at each level, whose trees the tries then count.
class Pfadsuche {
  public:
    Pfadsuche(const Geometrie& geo, const SchichtOptionen& optionen, Konto& konto, int zuege)
        : m_geo(geo),
          m_optionen(optionen),
          m_fehl(optionen.speicherBytes / 4 * 3, konto),
          m_zuege(zuege),
          m_bilder(static_cast<std::size_t>(zuege + 2) * geo.g),
          m_pfad(zuege + 2) {}

    bool Suchen() {
        for (int k = 0; k < m_geo.g; ++k)
            m_bilder[k] = m_geo.Bild(k, m_geo.start);
        return Erkunde(0, m_zuege);
    }
    bool Abgebrochen() const { return m_abgebrochen; }
    const Sprung& Schritt(int stufe) const { return *m_pfad[stufe]; }
    const std::vector<Saat>& Saaten() const { return m_saaten; }
    std::uint64_t Stellungen() const { return m_fehl.Anzahl(); }

  private:
    bool Erkunde(int tiefe, int rest) {
        if ((++m_knoten & 1023) == 0) Pruefen();
        if (m_abgebrochen) return false;
        const int g = m_geo.g;
        const Schluessel* bilder = &m_bilder[static_cast<std::size_t>(tiefe) * g];
        Schluessel* kindBilder = &m_bilder[static_cast<std::size_t>(tiefe + 1) * g];
        const Schluessel p = bilder[0];
        std::array<int, HoechstKinder> kinder;
        int n = 0;
        m_geo.JederSprungInOrdnung(p, [&](int j) { kinder[n++] = j; });
        for (int i = 0; i < n; ++i) {
            const Sprung& sp = m_geo.spruenge[kinder[i]];
            bool gefunden;
            if (rest == 1) {
                gefunden = !m_geo.mitZiel || ((p ^ sp.alle) & m_geo.ziel) != 0;
            } else {
                const Schluessel* sb = &m_geo.sprungBilder[static_cast<std::size_t>(kinder[i]) * g];
                Schluessel kanonisch = ~Schluessel{0};
                for (int k = 0; k < g; ++k) {
                    kindBilder[k] = bilder[k] ^ sb[k];
                    kanonisch = std::min(kanonisch, kindBilder[k]);
                }
                if (m_fehl.Enthaelt(kanonisch)) continue;
                gefunden = Erkunde(tiefe + 1, rest - 1);
                if (m_abgebrochen) return false;
                if (!gefunden) m_fehl.Merken(kanonisch);
            }
            if (gefunden) {
                m_pfad[tiefe + 1] = &sp;
                const int steine = __builtin_popcountll(p) - 1;
                for (int k = 0; k < i; ++k)
                    m_saaten.push_back({steine, p ^ m_geo.spruenge[kinder[k]].alle});
                return true;
            }
        }
        return false;
    }

    void Pruefen() {
        if (m_optionen.abbruch != nullptr && m_optionen.abbruch->load(std::memory_order_relaxed)) {
            m_abgebrochen = true;
            return;
        }
        const auto jetzt = Uhr::now();
        if (!m_optionen.fortschritt || jetzt - m_letzteMeldung < std::chrono::milliseconds(250))
            return;
        m_letzteMeldung = jetzt;
        SchichtStand stand;
        stand.stufe = SchichtStufe::Pfadsuche;
        stand.schichten = m_zuege;
        stand.stellungen = m_fehl.Anzahl();
        m_optionen.fortschritt(stand);
    }

    const Geometrie& m_geo;
    const SchichtOptionen& m_optionen;
    FehlTabelle m_fehl;
    int m_zuege;
    std::vector<Schluessel> m_bilder;  // [tiefe * g + k]: image k of the position at tiefe
    std::vector<const Sprung*> m_pfad;
    std::vector<Saat> m_saaten;
    std::uint64_t m_knoten = 0;
    bool m_abgebrochen = false;
    Uhr::time_point m_letzteMeldung = Uhr::now();
};

SchichtErgebnis AusDurchlauf(const Durchlauf& d, const Konto& konto) {
    SchichtErgebnis e;
    e.ausgang = d.ausgang;
    e.stellungen = d.stellungen;
    e.benoetigtBytes = d.benoetigt;
    e.spitzenBytes = static_cast<std::size_t>(konto.spitze.load());
    return e;
}

void Melden(const SchichtOptionen& optionen, const SchichtErgebnis& e) {
    if (e.ausgang == SchichtAusgang::ZuWenigSpeicher && optionen.zuWenigSpeicher)
        optionen.zuWenigSpeicher(e.benoetigtBytes);
}

}  // namespace

SchichtErgebnis SucheSchichten(Spielstand& s, bool& geloest, const SchichtOptionen& optionen) {
    geloest = false;
    SchichtErgebnis ergebnis;
    const Geometrie zaehlGeo(s, false);
    if (zaehlGeo.loecher > HoechstLoecher) {
        ergebnis.ausgang = SchichtAusgang::NichtZaehlbar;
        return ergebnis;
    }
    if (s.ZugAnzahl == 0) {
        s.Versuche = 0;
        return ergebnis;
    }
    Konto konto;
    konto.budget = optionen.speicherBytes;
    if (optionen.abbruch != nullptr && optionen.abbruch->load()) {
        ergebnis.ausgang = SchichtAusgang::Abgebrochen;
        return ergebnis;
    }

    std::vector<Saat> saaten;
    const bool klassenErlauben = KlassenErlaubenLoesung(s);
    std::vector<Zug> pfad;
    std::uint64_t pfadStellungen = 0;
    if (klassenErlauben) {
        // The tries of the whole tree do not depend on the target; the search for the path does.
        const Geometrie pfadGeo(s, true);
        std::unique_ptr<Pfadsuche> suche;
        try {
            suche = std::make_unique<Pfadsuche>(pfadGeo, optionen, konto, s.ZugAnzahl);
        } catch (const std::bad_alloc&) {
            ergebnis.ausgang = SchichtAusgang::ZuWenigSpeicher;
            ergebnis.benoetigtBytes = optionen.speicherBytes + 1;
            Melden(optionen, ergebnis);
            return ergebnis;
        }
        const bool gefunden = suche->Suchen();
        if (suche->Abgebrochen()) {
            ergebnis.ausgang = SchichtAusgang::Abgebrochen;
            return ergebnis;
        }
        pfadStellungen = suche->Stellungen();
        if (gefunden) {
            saaten = suche->Saaten();
            for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
                const Sprung& sp = suche->Schritt(stufe);
                pfad.push_back({sp.vonFeld, sp.ueberFeld, sp.nachFeld, sp.richtung});
            }
        }
    }
    const bool mitLoesung = !pfad.empty();
    if (!mitLoesung) saaten = {{__builtin_popcountll(zaehlGeo.start), zaehlGeo.start}};

    Zaehlung zaehlung(zaehlGeo, optionen, konto);
    const Durchlauf d = zaehlung.Vorwaerts(saaten, false);
    ergebnis = AusDurchlauf(d, konto);
    ergebnis.stellungen += pfadStellungen;
    ergebnis.durchKlassen = !klassenErlauben;
    Melden(optionen, ergebnis);
    // after an abort: the tries of the layers counted so far
    if (d.ausgang == SchichtAusgang::Abgebrochen) ergebnis.versuche = d.summe;
    if (d.ausgang != SchichtAusgang::Fertig) return ergebnis;

    // The seeds count themselves: each is a try. The start is none; each move of the path is.
    ergebnis.versuche = mitLoesung ? d.summe + static_cast<Zaehler128>(s.ZugAnzahl) : d.summe - 1;
    s.Versuche = static_cast<std::uint64_t>(ergebnis.versuche);
    if (!mitLoesung) return ergebnis;
    for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
        const Zug& z = pfad[stufe - 1];
        s.Von[stufe] = s.SuchFeld[stufe] = z.von;
        s.Ueber[stufe] = z.ueber;
        s.Nach[stufe] = z.nach;
        s.Wie[stufe] = s.SuchRichtung[stufe] = z.richtung;
        s.Brett[z.von] = Leer;
        s.Brett[z.ueber] = Leer;
        s.Brett[z.nach] = Stein;
    }
    geloest = true;
    return ergebnis;
}

SchichtStatistik StatistikZaehlen(const Spielstand& s, const SchichtOptionen& optionen) {
    SchichtStatistik st;
    const Geometrie geo(s, true);
    if (geo.loecher > HoechstLoecher) {
        st.ausgang = SchichtAusgang::NichtZaehlbar;
        return st;
    }
    Konto konto;
    konto.budget = optionen.speicherBytes;
    Zaehlung zaehlung(geo, optionen, konto);
    Durchlauf d = zaehlung.Vorwaerts({{__builtin_popcountll(geo.start), geo.start}}, true);
    if (d.ausgang == SchichtAusgang::Fertig && !zaehlung.Rueckwaerts(d))
        d.ausgang = SchichtAusgang::Abgebrochen;
    st.ausgang = d.ausgang;
    st.spitzenBytes = static_cast<std::size_t>(konto.spitze.load());
    st.benoetigtBytes = d.benoetigt;
    if (st.ausgang == SchichtAusgang::ZuWenigSpeicher && optionen.zuWenigSpeicher)
        optionen.zuWenigSpeicher(st.benoetigtBytes);
    if (st.ausgang != SchichtAusgang::Fertig) return st;
    st.schichten = d.schichten;
    st.stellungen = d.stellungen;
    st.spiele = d.spiele;
    st.loesungen = d.loesungen;
    st.versuche = d.summe - 1;
    return st;
}

}  // namespace einsiedler
