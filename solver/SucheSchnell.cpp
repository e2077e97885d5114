#include "solver/SucheSchnell.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace einsiedler {

// ---------------------------------------------------------------------------------------------
// The table

namespace {

constexpr int SchluesselObenBits = 17;  // key bits above 64: 81 holes at most
constexpr std::uint64_t SchluesselObenMaske = (std::uint64_t{1} << SchluesselObenBits) - 1;
constexpr int ZahlAb = SchluesselObenBits + 8;
constexpr int KleinsteBits = 1;
constexpr int AnfangsBits = 12;  // 256 KiB to begin with

// Reserves the address space of the whole budget; the pages are touched as the table grows,
// so a small search costs little memory.
void* Reservieren(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Large pages: the lookups go all over the table, and with small pages nearly every one
    // would also miss the address translation cache.
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

int HoechstBits(std::size_t speicherBytes, std::size_t fachBytes) {
    int bits = KleinsteBits;
    while (bits < 62 && (std::size_t{2} << bits) * fachBytes <= speicherBytes) ++bits;
    return bits;
}

}  // namespace

SchnellTabelle::SchnellTabelle(std::size_t speicherBytes) {
    hoechstBits_ = HoechstBits(speicherBytes, sizeof(Fach));
    bits_ = std::min(AnfangsBits, hoechstBits_);
    reserviert_ = (std::size_t{1} << hoechstBits_) * sizeof(Fach);
    faecher_ = static_cast<Fach*>(Reservieren(reserviert_));
}

SchnellTabelle::~SchnellTabelle() { munmap(faecher_, reserviert_); }

SchnellTabelle::Griff SchnellTabelle::Greife(Lochbits stellung) const {
    const auto unten = static_cast<std::uint64_t>(stellung);
    const auto oben = static_cast<std::uint64_t>(stellung >> 64);
    // Multiply-shift twice: the top bits of the product depend on every bit of the key, and
    // the upper word cannot cancel the lower one for a simple relation between the two.
    return {stellung, ((unten * 0xD6E8FEB86659FD93ull) ^ oben) * 0x9E3779B97F4A7C15ull};
}

void SchnellTabelle::Vorladen(const Griff& g) const {
    __builtin_prefetch(&faecher_[Index(g.streuwert)]);
}

bool SchnellTabelle::Finde(const Griff& g, Zaehler128& versuche, std::uint8_t& merkmal) const {
    const auto unten = static_cast<std::uint64_t>(g.stellung);
    const auto oben = static_cast<std::uint64_t>(g.stellung >> 64);
    const Fach& fach = faecher_[Index(g.streuwert)];
    for (const Eintrag& e : fach.e) {
        if (e.unten == unten && (e.oben & SchluesselObenMaske) == oben && e.oben != 0) {
            versuche = e.oben >> ZahlAb;
            merkmal = static_cast<std::uint8_t>(e.oben >> SchluesselObenBits);
            return true;
        }
    }
    return false;
}

void SchnellTabelle::Speichere(Lochbits stellung, Zaehler128 versuche, std::uint8_t merkmal) {
    const Griff g = Greife(stellung);
    if (SollWachsen()) Verdoppeln();
    if (!Speichere(g, versuche, merkmal, !DarfWachsen())) {
        Verdoppeln();
        Speichere(g, versuche, merkmal, true);
    }
}

bool SchnellTabelle::Speichere(const Griff& g, Zaehler128 versuche, std::uint8_t merkmal,
                               bool verdraengen) {
    if (versuche == 0 || versuche > GroessteZahl) return true;
    const auto unten = static_cast<std::uint64_t>(g.stellung);
    const auto oben = static_cast<std::uint64_t>(g.stellung >> 64);
    const Eintrag neu{unten, oben | (std::uint64_t{merkmal} << SchluesselObenBits) |
                                 (static_cast<std::uint64_t>(versuche) << ZahlAb)};
    Fach& fach = faecher_[Index(g.streuwert)];
    Eintrag* ziel = &fach.e[0];
    for (Eintrag& e : fach.e) {
        if (e.oben == 0) {
            e = neu;
            ++anzahl_;
            return true;
        }
        if (e.unten == unten && (e.oben & SchluesselObenMaske) == oben) {
            e = neu;
            return true;
        }
        if ((e.oben >> ZahlAb) < (ziel->oben >> ZahlAb)) ziel = &e;
    }
    if (!verdraengen) return false;
    *ziel = neu;
    return true;
}

// Doubles the buckets in place: old bucket i splits into new buckets 2i and 2i + 1 (the next
// bit of the hash). Working from the top down, both have been emptied before they are filled.
void SchnellTabelle::Verdoppeln() {
    if (bits_ >= hoechstBits_) return;
    const std::size_t alt = std::size_t{1} << bits_;
    ++bits_;
    for (std::size_t i = alt; i-- > 0;) {
        const Fach inhalt = faecher_[i];
        faecher_[i] = Fach{};
        int belegt[2] = {0, 0};
        for (const Eintrag& e : inhalt.e) {
            if (e.oben == 0) continue;
            const Lochbits stellung =
                (Lochbits{e.oben & SchluesselObenMaske} << 64) | Lochbits{e.unten};
            const std::size_t j = Index(Greife(stellung).streuwert);
            faecher_[j].e[belegt[j - 2 * i]++] = e;
        }
    }
}

// The compact entry, with r = RestBits(): the kept key bits in 0 .. r - 1, the facts in r .. r + 7,
// the count above.
KompakteTabelle::KompakteTabelle(std::size_t speicherBytes, int loecher) {
    breite_ = std::max(loecher, 16);
    hoechstBits_ = std::min(HoechstBits(speicherBytes, 64), breite_);
    bits_ = std::min(AnfangsBits, hoechstBits_);
    reserviert_ = (std::size_t{1} << hoechstBits_) * 64;
    woerter_ = static_cast<std::uint64_t*>(Reservieren(reserviert_));
}

KompakteTabelle::~KompakteTabelle() { munmap(woerter_, reserviert_); }

KompakteTabelle::Griff KompakteTabelle::Greife(Lochbits stellung) const {
    // Odd multipliers and shifts to the right, each a bijection of the low breite_ bits; after
    // the last multiplication the top bits depend on every bit of the key.
    const std::uint64_t maske = (std::uint64_t{1} << breite_) - 1;
    std::uint64_t x = static_cast<std::uint64_t>(stellung);
    x = (x * 0x9E3779B97F4A7C15ull) & maske;
    x ^= x >> (breite_ / 2);
    x = (x * 0xD6E8FEB86659FD93ull) & maske;
    return x;
}

void KompakteTabelle::Vorladen(Griff g) const {
    __builtin_prefetch(&woerter_[(g >> RestBits()) * 8]);
}

bool KompakteTabelle::Finde(Griff g, Zaehler128& versuche, std::uint8_t& merkmal) const {
    const int r = RestBits();
    const std::uint64_t rest = g & ((std::uint64_t{1} << r) - 1);
    std::uint64_t* fach = &woerter_[(g >> r) * 8];
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t e = std::atomic_ref<std::uint64_t>(fach[i]).load(std::memory_order_relaxed);
        if (((e ^ rest) & ((std::uint64_t{1} << r) - 1)) == 0 && e != 0) {
            versuche = e >> (r + 8);
            merkmal = static_cast<std::uint8_t>(e >> r);
            return true;
        }
    }
    return false;
}

bool KompakteTabelle::Speichere(Griff g, Zaehler128 versuche, std::uint8_t merkmal,
                                bool verdraengen) {
    if (versuche == 0 || versuche > GroessteZahl()) return true;
    const int r = RestBits();
    const std::uint64_t restMaske = (std::uint64_t{1} << r) - 1;
    const std::uint64_t rest = g & restMaske;
    const std::uint64_t neu = (static_cast<std::uint64_t>(versuche) << (r + 8)) |
                              (std::uint64_t{merkmal} << r) | rest;
    std::uint64_t* fach = &woerter_[(g >> r) * 8];
    int ziel = 0;
    std::uint64_t zielWort = ~std::uint64_t{0};
    for (int i = 0; i < 8; ++i) {
        std::atomic_ref<std::uint64_t> e(fach[i]);
        const std::uint64_t alt = e.load(std::memory_order_relaxed);
        if (alt == 0) {
            e.store(neu, std::memory_order_relaxed);
            anzahl_.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        if (((alt ^ rest) & restMaske) == 0) {
            e.store(neu, std::memory_order_relaxed);
            return true;
        }
        // the count is the top of the word: the smaller word holds the smaller count
        if (alt < zielWort) {
            zielWort = alt;
            ziel = i;
        }
    }
    if (!verdraengen) return false;
    std::atomic_ref<std::uint64_t>(fach[ziel]).store(neu, std::memory_order_relaxed);
    return true;
}

// Old bucket i splits into new buckets 2i and 2i + 1 by the top kept key bit, which the index
// takes over; the rest moves down by one, so the count gains a bit.
void KompakteTabelle::Verdoppeln() {
    if (bits_ >= hoechstBits_) return;
    const std::size_t alt = std::size_t{1} << bits_;
    const int r = RestBits();
    ++bits_;
    for (std::size_t i = alt; i-- > 0;) {
        std::uint64_t inhalt[8];
        std::copy(&woerter_[8 * i], &woerter_[8 * i + 8], inhalt);
        std::fill(&woerter_[16 * i], &woerter_[16 * i + 16], 0);
        int belegt[2] = {0, 0};
        for (std::uint64_t e : inhalt) {
            if (e == 0) continue;
            const int oben = static_cast<int>((e >> (r - 1)) & 1);
            const std::uint64_t neu =
                ((e >> r) << (r - 1)) | (e & ((std::uint64_t{1} << (r - 1)) - 1));
            woerter_[16 * i + 8 * oben + belegt[oben]++] = neu;
        }
    }
}

std::size_t StandardSpeicher() {
    const long seiten = sysconf(_SC_PHYS_PAGES);
    const long seite = sysconf(_SC_PAGE_SIZE);
    constexpr std::size_t Hoechstens = std::size_t{4} << 30;
    if (seiten <= 0 || seite <= 0) return std::size_t{1} << 30;
    return std::min(Hoechstens, static_cast<std::size_t>(seiten) * seite / 4);
}

int StandardFaeden() {
    int n = 0;
#ifdef __linux__
    cpu_set_t menge;
    if (sched_getaffinity(0, sizeof(menge), &menge) == 0) n = CPU_COUNT(&menge);
#endif
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 8);
}

// ---------------------------------------------------------------------------------------------
// The search

namespace {

constexpr int HoechstSymmetrien = 8;
// Each legal move has its own empty landing hole and direction, and its own peg and direction:
// at most 4 * min(pegs, empty holes) <= 4 * 40 moves on 81 holes.
constexpr int HoechstKinder = 160;
// Children with fewer moves to go are searched again rather than looked up: their subtrees
// are smaller than a cache miss.
constexpr int MindestRest = 3;
// Helpers take positions with at least this many moves to go: smaller ones the search finishes
// sooner than a helper could be told of them ...
constexpr int HelferRest = 12;
// ... and at most this many: a helper in a larger one would spend itself far from the search.
constexpr int HelferHoechst = 22;

// B: the bitboard, 64 bits where the board has no more holes, else 128.
template <typename B>
struct Sprung {
    B ueber;  // bit of the jumped-over hole
    B nach;   // bit of the landing hole
    B alle;   // the three bits a move flips
    std::uint64_t gitterAlle;  // the same on the grid (see Aufbau)
    std::uint8_t von, ueberFeld, nachFeld, richtung;
};

struct Zug {
    std::uint8_t von, ueber, nach, richtung;
};

// What the search knows of the board, the same for every thread.
template <typename B>
struct Aufbau {
    std::vector<Sprung<B>> spruenge;
    std::vector<int> anfang;  // jumps of hole i: spruenge[anfang[i] .. anfang[i + 1])
    int loecher = 0;
    int g = 1;                         // number of symmetries
    std::vector<B> sprungBilder;  // [j * g + k]: the bits jump j flips in image k
    std::vector<B> startBilder;   // [k]: image k of the start
    B beweglich = 0;              // holes between ErstesFeld and LetztesFeld
    B ziel = 0;                   // 0 with a target that is no hole: never reached
    bool mitZiel = false;
    std::vector<int> orbit;  // hole indices
    B orbitMaske = 0;
    std::array<std::array<std::uint8_t, 256>, HoechstSymmetrien> hin{}, zurueck{};
    int zuege = 0;
    // Where the holes' bounding box, one column wider, fits in 64 bits, the moves are found on
    // a grid of it: a move in one direction is a shift, and the extra column, never a hole,
    // stops moves from wrapping into the next row.
    bool gitter = false;
    std::uint64_t gitterStart = 0, gitterLoecher = 0, gitterBeweglich = 0;
    std::array<int, 5> verschiebung{};  // per direction, in grid bits
    std::vector<std::int16_t> sprungNr;  // [bit * 4 + direction - 1]: jump index, -1 none

    explicit Aufbau(const Spielstand& s);
};

Lochbits Bit(int i) { return Lochbits{1} << i; }

// The search on bitboards. Besides the position itself it carries its images under the
// symmetries of the board (those of the square that map holes to holes and the scan range to
// itself), each updated by the move's three bits, so the key of a child is the smallest image at
// the cost of a few XORs. The tries below a position without solution do not depend on the
// order of the search, so they are the same for all its images. Whether an image has a solution
// depends on the target; for that an entry keeps which cells of the target's orbit a last peg
// can reach from it.
// The holes of the board: the cells inside the 9 x 9 that are empty or hold a peg.
template <typename Tue>
void JedesLoch(const Spielstand& s, Tue&& tue) {
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein)) tue(feld);
}

template <typename B>
Aufbau<B>::Aufbau(const Spielstand& s) {
    std::array<int, BrettZellen> loch;
    loch.fill(-1);
    std::vector<int> feldVon;
    Lochbits start = 0;
    JedesLoch(s, [&](int feld) {
        loch[feld] = static_cast<int>(feldVon.size());
        feldVon.push_back(feld);
        if (s.Brett[feld] == Stein) start |= Bit(loch[feld]);
    });
    loecher = static_cast<int>(feldVon.size());
    auto istBeweglich = [&](int feld) { return feld >= s.ErstesFeld && feld <= s.LetztesFeld; };

    // Holes in rising cell order, the jumps of each in direction order: scanning the pegs by
    // rising bit and their jumps in turn is the order of the other searches.
    std::vector<std::array<int, 3>> sprungLoecher;
    anfang.assign(loecher + 1, 0);
    for (int i = 0; i < loecher; ++i) {
        const int feld = feldVon[i];
        anfang[i] = static_cast<int>(spruenge.size());
        if (!istBeweglich(feld)) continue;
        beweglich |= Bit(i);
        for (int d = 1; d <= 4; ++d) {
            const int ueber = feld + Richtung[d];
            const int nach = ueber + Richtung[d];
            if (loch[ueber] < 0 || loch[nach] < 0) continue;
            spruenge.push_back({static_cast<B>(Bit(loch[ueber])), static_cast<B>(Bit(loch[nach])),
                                static_cast<B>(Bit(i) | Bit(loch[ueber]) | Bit(loch[nach])), 0,
                                static_cast<std::uint8_t>(feld), static_cast<std::uint8_t>(ueber),
                                static_cast<std::uint8_t>(nach), static_cast<std::uint8_t>(d)});
            sprungLoecher.push_back({i, loch[ueber], loch[nach]});
        }
    }
    anfang[loecher] = static_cast<int>(spruenge.size());

    // The bounding box of the holes.
    int zeileMin = 99, zeileMax = -1, spalteMin = 99, spalteMax = -1;
    for (int feld : feldVon) {
        zeileMin = std::min(zeileMin, feld / BrettBreite);
        zeileMax = std::max(zeileMax, feld / BrettBreite);
        spalteMin = std::min(spalteMin, feld % BrettBreite);
        spalteMax = std::max(spalteMax, feld % BrettBreite);
    }
    if (loecher > 0) {
        const int breite = spalteMax - spalteMin + 2;
        gitter = breite * (zeileMax - zeileMin + 1) <= 64;
        auto gitterBit = [&](int feld) {
            return (feld / BrettBreite - zeileMin) * breite + feld % BrettBreite - spalteMin;
        };
        if (gitter) {
            for (int d = 1; d <= 4; ++d)
                verschiebung[d] = Richtung[d] == 1 || Richtung[d] == -1
                                      ? Richtung[d]
                                      : Richtung[d] / BrettBreite * breite;
            sprungNr.assign(64 * 4, -1);
            for (int feld : feldVon) {
                const std::uint64_t b = std::uint64_t{1} << gitterBit(feld);
                gitterLoecher |= b;
                if (istBeweglich(feld)) gitterBeweglich |= b;
                if (s.Brett[feld] == Stein) gitterStart |= b;
            }
            for (std::size_t j = 0; j < spruenge.size(); ++j) {
                Sprung<B>& sp = spruenge[j];
                sp.gitterAlle = (std::uint64_t{1} << gitterBit(sp.von)) |
                                (std::uint64_t{1} << gitterBit(sp.ueberFeld)) |
                                (std::uint64_t{1} << gitterBit(sp.nachFeld));
                sprungNr[gitterBit(sp.von) * 4 + sp.richtung - 1] = static_cast<std::int16_t>(j);
            }
        }
    }

    // The symmetries, as maps of hole indices; the identity comes first.
    std::vector<std::vector<int>> abbildungen;
    if (loecher > 0) {
        const int mz = zeileMin + zeileMax, ms = spalteMin + spalteMax;  // twice the centre
        for (int t = 0; t < HoechstSymmetrien; ++t) {
            std::vector<int> bild(loecher);
            bool gilt = true;
            for (int i = 0; i < loecher && gilt; ++i) {
                int dz = 2 * (feldVon[i] / BrettBreite) - mz;
                int ds = 2 * (feldVon[i] % BrettBreite) - ms;
                if (t & 4) std::swap(dz, ds);
                if (t & 2) dz = -dz;
                if (t & 1) ds = -ds;
                const int z2 = dz + mz, s2 = ds + ms;
                gilt = z2 % 2 == 0 && s2 % 2 == 0 && z2 >= 0 && s2 >= 0 &&
                       s2 / 2 < BrettBreite && z2 / 2 < BrettBreite;
                if (!gilt) break;
                const int ziel = (z2 / 2) * BrettBreite + s2 / 2;
                gilt = loch[ziel] >= 0 && istBeweglich(ziel) == istBeweglich(feldVon[i]);
                if (gilt) bild[i] = loch[ziel];
            }
            if (gilt) abbildungen.push_back(std::move(bild));
        }
    }
    if (abbildungen.empty()) abbildungen.push_back({});
    g = static_cast<int>(abbildungen.size());
    auto abbilden = [&](int k, Lochbits b) {
        Lochbits ergebnis = 0;
        for (int i = 0; i < loecher; ++i)
            if ((b >> i) & 1) ergebnis |= Bit(abbildungen[k][i]);
        return ergebnis;
    };
    for (const auto& l : sprungLoecher)
        for (int k = 0; k < g; ++k)
            sprungBilder.push_back(abbilden(k, Bit(l[0]) | Bit(l[1]) | Bit(l[2])));

    // The target's orbit: orbit[0] is the target itself.
    mitZiel = s.Ziel != 0;
    if (mitZiel && loch[s.Ziel] >= 0) {
        const int z = loch[s.Ziel];
        ziel = Bit(z);
        for (int k = 0; k < g; ++k) {
            const int o = abbildungen[k][z];
            if (std::find(orbit.begin(), orbit.end(), o) == orbit.end()) orbit.push_back(o);
        }
        for (int o : orbit) orbitMaske |= Bit(o);
    }
    const int m = static_cast<int>(orbit.size());
    for (int k = 0; k < g; ++k) {
        for (int menge = 0; menge < (1 << m); ++menge) {
            int bild = 0;
            for (int i = 0; i < m; ++i) {
                if (!((menge >> i) & 1)) continue;
                const int o = abbildungen[k][orbit[i]];
                bild |= 1 << (std::find(orbit.begin(), orbit.end(), o) - orbit.begin());
            }
            hin[k][menge] = static_cast<std::uint8_t>(bild);
            zurueck[k][bild] = static_cast<std::uint8_t>(menge);
        }
    }

    zuege = s.ZugAnzahl;
    for (int k = 0; k < g; ++k) startBilder.push_back(abbilden(k, start));
}

void Warten() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The search's node at one depth, as offered to the helpers: they take the moves after the one
// the search is in. `kennung` changes whenever the node there changes or is given up.
struct Ebene {
    std::atomic<std::uint64_t> kennung{0};
    std::atomic<int> aktuell{0};  // the child the search is in
    // guarded by Verbund::sperre
    int naechstes = 0, anzahl = 0;
    std::array<int, HoechstKinder> sprung{};
    std::array<std::uint64_t, 2 * HoechstSymmetrien> bilder{};  // the images, 128 bits each
    std::uint64_t gitter = 0;
};

// What the threads of one search share besides the table. Signal bit 0: the helpers are to
// park so the search can double the table; bit 1: the search is over.
struct Verbund {
    explicit Verbund(int tiefen) : ebenen(tiefen) {}
    std::vector<Ebene> ebenen;
    std::mutex sperre;
    std::uint64_t kennungen = 0;  // guarded by sperre
    std::atomic<int> tiefste{-1};  // the deepest depth on offer
    std::atomic<int> hungrig{0};   // helpers waiting for work
    std::atomic<int> signal{0};
    std::atomic<int> geparkt{0};
    int helfer = 0;
};

// One thread's search. The main search (Helfer false) walks the tree in search order and is
// the only one to count; a helper explores a later sibling of the main search's path, its moves
// in reverse order so that it meets the main search rather than trailing it, and only stores
// what it fully explored.
template <typename Tabelle, typename B>
class Sucher {
public:
    Sucher(const Aufbau<B>& a, Tabelle& tabelle, const SchnellOptionen& optionen, Verbund* verbund)
        : a_(a), optionen_(optionen), tabelle_(tabelle), verbund_(verbund) {
        bilder_.assign(static_cast<std::size_t>(a.zuege + 2) * a.g, 0);
        gitter_.assign(a.zuege + 2, 0);
        kinder_.resize(static_cast<std::size_t>(a.zuege + 1) * HoechstKinder);
        letzteMeldung_ = std::chrono::steady_clock::now();
    }

    bool Suchen() {
        if (a_.zuege == 0) return false;
        std::copy(a_.startBilder.begin(), a_.startBilder.end(), bilder_.begin());
        gitter_[0] = a_.gitterStart;
        std::uint8_t erreicht = 0;
        switch (a_.g) {
            case 1: return Erkunde<1, false>(0, a_.zuege, erreicht);
            case 2: return Erkunde<2, false>(0, a_.zuege, erreicht);
            case 4: return Erkunde<4, false>(0, a_.zuege, erreicht);
            default: return Erkunde<8, false>(0, a_.zuege, erreicht);
        }
    }

    void Helfen() {
        switch (a_.g) {
            case 1: return HelferSchleife<1>();
            case 2: return HelferSchleife<2>();
            case 4: return HelferSchleife<4>();
            default: return HelferSchleife<8>();
        }
    }

    const Zug& ZugAufStufe(int stufe) const { return pfad_[stufe]; }
    Zaehler128 Versuche() const { return versuche_; }
    bool Abgebrochen() const { return abgebrochen_; }

private:
    struct Kind {
        typename Tabelle::Griff griff;  // of the smallest image: the same for symmetric positions
        int sprung;
        int bild;  // the image that gave the key
    };

    // Calls `tue` with the index of each legal jump of the pegs in the scan range, in search
    // order, until it returns true.
    template <typename Tue>
    bool JederSprung(int tiefe, B stellung, Tue&& tue) const {
        if (a_.gitter) {
            const std::uint64_t p = gitter_[tiefe];
            const std::uint64_t leer = a_.gitterLoecher & ~p;
            std::array<std::uint64_t, 5> von;
            std::uint64_t alle = 0;
            for (int d = 1; d <= 4; ++d) {
                const int v = a_.verschiebung[d];
                von[d] = v > 0 ? p & (p >> v) & (leer >> (2 * v))
                               : p & (p << -v) & (leer << (-2 * v));
                von[d] &= a_.gitterBeweglich;
                alle |= von[d];
            }
            while (alle != 0) {
                const int bit = __builtin_ctzll(alle);
                alle &= alle - 1;
                for (int d = 1; d <= 4; ++d)
                    if (((von[d] >> bit) & 1) != 0 && tue(a_.sprungNr[bit * 4 + d - 1])) return true;
            }
            return false;
        }
        const B steine = stellung & a_.beweglich;
        for (int haelfte = 0; haelfte < static_cast<int>(sizeof(B) / 8); ++haelfte) {
            auto w = static_cast<std::uint64_t>(steine >> (64 * haelfte));
            while (w != 0) {
                const int i = __builtin_ctzll(w) + 64 * haelfte;
                w &= w - 1;
                for (int j = a_.anfang[i]; j < a_.anfang[i + 1]; ++j) {
                    const Sprung<B>& sp = a_.spruenge[j];
                    if ((stellung & sp.ueber) != 0 && (stellung & sp.nach) == 0 && tue(j))
                        return true;
                }
            }
        }
        return false;
    }

    // The cells of the target's orbit that hold a peg, as a set over orbit.
    std::uint8_t OrbitMenge(B stellung) const {
        std::uint8_t menge = 0;
        for (std::size_t i = 0; i < a_.orbit.size(); ++i)
            if ((stellung >> a_.orbit[i]) & 1) menge |= static_cast<std::uint8_t>(1u << i);
        return menge;
    }

    void Merke(int tiefe, const Sprung<B>& sp) {
        pfad_[tiefe + 1] = {sp.von, sp.ueberFeld, sp.nachFeld, sp.richtung};
    }

    // The key of the position reached by jump j from the images at `bilder`.
    template <int G>
    void Schluessel(const B* bilder, int j, Kind& kind) const {
        const B* sb = &a_.sprungBilder[static_cast<std::size_t>(j) * G];
        B kleinstes = bilder[0] ^ sb[0];
        kind.bild = 0;
        for (int k = 1; k < G; ++k) {
            const B b = bilder[k] ^ sb[k];
            if (b < kleinstes) {
                kleinstes = b;
                kind.bild = k;
            }
        }
        kind.sprung = j;
        kind.griff = tabelle_.Greife(kleinstes);
    }

    void Speichern(const typename Tabelle::Griff& g, Zaehler128 versuche, std::uint8_t merkmal,
                   bool helfer) {
        if (helfer) {
            tabelle_.Speichere(g, versuche, merkmal, true);
            return;
        }
        if (tabelle_.SollWachsen()) Wachsen();
        if (!tabelle_.Speichere(g, versuche, merkmal, !tabelle_.DarfWachsen())) {
            Wachsen();
            tabelle_.Speichere(g, versuche, merkmal, true);
        }
    }

    // Doubles the table while the helpers wait outside it.
    void Wachsen() {
        if (verbund_ == nullptr) {
            tabelle_.Verdoppeln();
            return;
        }
        Verbund& v = *verbund_;
        v.signal.fetch_or(1);
        while (v.geparkt.load() < v.helfer) Warten();
        tabelle_.Verdoppeln();
        v.signal.fetch_and(~1);
        while (v.geparkt.load() > 0) Warten();
    }

    // A helper's stop: parks while the table grows; true when it is to give up its task.
    bool HelferHalt() {
        Verbund& v = *verbund_;
        int sig = v.signal.load(std::memory_order_relaxed);
        if (sig & 1) {
            v.geparkt.fetch_add(1);
            while ((sig = v.signal.load()) == 1) Warten();
            v.geparkt.fetch_sub(1);
        }
        if (sig & 2) return true;
        if ((++knoten_ & 255) != 0) return false;
        const Ebene& e = v.ebenen[aufgabeTiefe_];
        return e.kennung.load(std::memory_order_acquire) != aufgabeKennung_ ||
               e.aktuell.load(std::memory_order_relaxed) > aufgabeKind_;
    }

    // Offers the moves after child `aktuell` of the node at `tiefe` to the helpers.
    template <int G>
    void Anbieten(int tiefe, const Kind* kinder, int n, int aktuell) {
        Verbund& v = *verbund_;
        Ebene& e = v.ebenen[tiefe];
        std::lock_guard<std::mutex> lock(v.sperre);
        e.kennung.store(++v.kennungen, std::memory_order_release);
        e.aktuell.store(aktuell, std::memory_order_relaxed);
        e.naechstes = aktuell + 1;
        e.anzahl = n;
        for (int i = 0; i < n; ++i) e.sprung[i] = kinder[i].sprung;
        for (int k = 0; k < G; ++k) {
            const Lochbits b = bilder_[static_cast<std::size_t>(tiefe) * G + k];
            e.bilder[2 * k] = static_cast<std::uint64_t>(b);
            e.bilder[2 * k + 1] = static_cast<std::uint64_t>(b >> 64);
        }
        e.gitter = gitter_[tiefe];
        v.tiefste.store(tiefe, std::memory_order_relaxed);
    }

    void Zurueckziehen(int tiefe) {
        Verbund& v = *verbund_;
        Ebene& e = v.ebenen[tiefe];
        std::lock_guard<std::mutex> lock(v.sperre);
        e.kennung.store(++v.kennungen, std::memory_order_release);
        e.anzahl = 0;
        int t = tiefe - 1;
        while (t >= 0 && v.ebenen[t].anzahl == 0) --t;
        v.tiefste.store(t, std::memory_order_relaxed);
    }

    // A helper takes the first move not yet taken after the one the search is in, at the
    // deepest depth on offer; its position goes to the helper's images at that depth + 1.
    template <int G>
    bool AufgabeNehmen() {
        Verbund& v = *verbund_;
        std::lock_guard<std::mutex> lock(v.sperre);
        for (int t = v.tiefste.load(std::memory_order_relaxed); t >= 0; --t) {
            Ebene& e = v.ebenen[t];
            const int von = std::max(e.naechstes, e.aktuell.load(std::memory_order_relaxed) + 1);
            if (von >= e.anzahl) continue;
            e.naechstes = von + 1;
            aufgabeTiefe_ = t;
            aufgabeKennung_ = e.kennung.load(std::memory_order_relaxed);
            aufgabeKind_ = von;
            aufgabeSprung_ = e.sprung[von];
            for (int k = 0; k < G; ++k)
                bilder_[static_cast<std::size_t>(t) * G + k] =
                    static_cast<B>((Lochbits{e.bilder[2 * k + 1]} << 64) | e.bilder[2 * k]);
            gitter_[t] = e.gitter;
            return true;
        }
        return false;
    }

    template <int G>
    void HelferSchleife() {
        Verbund& v = *verbund_;
        int leer = 0;
        for (;;) {
            abgebrochen_ = false;
            if (HelferHalt() && (v.signal.load() & 2)) return;
            if (!AufgabeNehmen<G>()) {
                if (leer++ == 0) v.hungrig.fetch_add(1);
                if (leer > 64) std::this_thread::yield();
                continue;
            }
            if (leer > 0) v.hungrig.fetch_sub(1);
            leer = 0;
            const int tiefe = aufgabeTiefe_ + 1;
            const B* bilder = &bilder_[static_cast<std::size_t>(aufgabeTiefe_) * G];
            Kind kind;
            Schluessel<G>(bilder, aufgabeSprung_, kind);
            Zaehler128 darunter;
            std::uint8_t merkmal;
            if (tabelle_.Finde(kind.griff, darunter, merkmal)) continue;
            const B* sb = &a_.sprungBilder[static_cast<std::size_t>(aufgabeSprung_) * G];
            B* kindBilder = &bilder_[static_cast<std::size_t>(tiefe) * G];
            for (int k = 0; k < G; ++k) kindBilder[k] = bilder[k] ^ sb[k];
            gitter_[tiefe] = gitter_[aufgabeTiefe_] ^ a_.spruenge[aufgabeSprung_].gitterAlle;
            std::uint8_t erreicht = 0;
            const Zaehler128 vorher = versuche_;
            if (Erkunde<G, true>(tiefe, a_.zuege - tiefe, erreicht) || abgebrochen_) continue;
            tabelle_.Speichere(kind.griff, versuche_ - vorher, a_.hin[kind.bild][erreicht], true);
        }
    }

    // True when a solution lies below the position at `tiefe` (moves made so far); then the
    // path holds it from there down. `rest` is the number of moves still to make, at least 1.
    // Without a solution, `erreicht` gets the orbit cells that a last peg reaches.
    // G is the number of symmetries (a subgroup of the square's eight), fixed for the loops.
    template <int G, bool Helfer>
    bool Erkunde(int tiefe, int rest, std::uint8_t& erreicht) {
        if constexpr (Helfer) {
            if (HelferHalt()) abgebrochen_ = true;
        } else if ((++knoten_ & 1023) == 0) {
            Pruefen();
        }
        if (abgebrochen_) return false;
        const B* bilder = &bilder_[static_cast<std::size_t>(tiefe) * G];
        const B stellung = bilder[0];
        erreicht = 0;
        if (rest == 1) {
            return JederSprung(tiefe, stellung, [&](int j) {
                const Sprung<B>& sp = a_.spruenge[j];
                ++versuche_;
                const B ende = stellung ^ sp.alle;
                if (!a_.mitZiel || (ende & a_.ziel) != 0) {
                    Merke(tiefe, sp);
                    return true;
                }
                if ((ende & a_.orbitMaske) != 0) erreicht |= OrbitMenge(ende);
                return false;
            });
        }

        // First the legal moves and their keys, so the table's buckets load meanwhile.
        const bool nachschlagen = rest - 1 >= MindestRest;
        Kind* kinder = &kinder_[static_cast<std::size_t>(tiefe) * HoechstKinder];
        int n = 0;
        JederSprung(tiefe, stellung, [&](int j) {
            Kind& kind = kinder[n++];
            kind.sprung = j;
            if (nachschlagen) {
                Schluessel<G>(bilder, j, kind);
                tabelle_.Vorladen(kind.griff);
            }
            return false;
        });

        // The helpers learn of this node when one of them waits for work.
        bool angeboten = false;
        const bool anbietbar = !Helfer && verbund_ != nullptr && rest - 1 >= HelferRest &&
                               rest - 1 <= HelferHoechst && n > 1;
        struct Rueckzug {
            Sucher* s;
            int tiefe;
            const bool& aktiv;
            ~Rueckzug() {
                if (aktiv) s->Zurueckziehen(tiefe);
            }
        } rueckzug{this, tiefe, angeboten};

        bool loesbar = false;
        B* kindBilder = &bilder_[static_cast<std::size_t>(tiefe + 1) * G];
        for (int schritt = 0; schritt < n; ++schritt) {
            const int i = Helfer ? n - 1 - schritt : schritt;
            const Kind& kind = kinder[i];
            ++versuche_;
            std::uint8_t darunterErreicht = 0;
            if (nachschlagen) {
                if (angeboten) {
                    verbund_->ebenen[tiefe].aktuell.store(i, std::memory_order_relaxed);
                } else if (anbietbar && i + 1 < n &&
                           verbund_->hungrig.load(std::memory_order_relaxed) > 0) {
                    Anbieten<G>(tiefe, kinder, n, i);
                    angeboten = true;
                }
                Zaehler128 darunter;
                std::uint8_t merkmal;
                if (tabelle_.Finde(kind.griff, darunter, merkmal)) {
                    darunterErreicht = a_.zurueck[kind.bild][merkmal];
                    // bit 0 is the target: set only when the child has a solution
                    if ((darunterErreicht & 1) == 0) {
                        versuche_ += darunter;
                        erreicht |= darunterErreicht;
                        continue;
                    }
                    if (Helfer) {
                        loesbar = true;
                        continue;
                    }
                }
            }
            const B* sb = &a_.sprungBilder[static_cast<std::size_t>(kind.sprung) * G];
            for (int k = 0; k < G; ++k) kindBilder[k] = bilder[k] ^ sb[k];
            gitter_[tiefe + 1] = gitter_[tiefe] ^ a_.spruenge[kind.sprung].gitterAlle;
            const Zaehler128 vorher = versuche_;
            if (Erkunde<G, Helfer>(tiefe + 1, rest - 1, darunterErreicht)) {
                // a helper goes on: the other moves may fail, and those it can store
                if (Helfer) {
                    loesbar = true;
                    continue;
                }
                Merke(tiefe, a_.spruenge[kind.sprung]);
                return true;
            }
            if (abgebrochen_) return false;
            erreicht |= darunterErreicht;
            if (nachschlagen) {
                Speichern(kind.griff, versuche_ - vorher, a_.hin[kind.bild][darunterErreicht],
                          Helfer);
                // the subtree may have pushed the next bucket out of the cache
                const int weiter = Helfer ? i - 1 : i + 1;
                if (weiter >= 0 && weiter < n) tabelle_.Vorladen(kinder[weiter].griff);
            }
        }
        return loesbar;
    }

    void Pruefen() {
        if (optionen_.abbruch != nullptr && optionen_.abbruch->load(std::memory_order_relaxed)) {
            abgebrochen_ = true;
            return;
        }
        if (!optionen_.fortschritt) return;
        const auto jetzt = std::chrono::steady_clock::now();
        if (jetzt - letzteMeldung_ < std::chrono::milliseconds(250)) return;
        letzteMeldung_ = jetzt;
        optionen_.fortschritt(versuche_, tabelle_.Gespeichert());
    }

    const Aufbau<B>& a_;
    const SchnellOptionen& optionen_;
    Tabelle& tabelle_;
    Verbund* verbund_;
    std::vector<B> bilder_;  // [tiefe * g + k]: image k of the position at tiefe
    std::vector<std::uint64_t> gitter_;  // [tiefe]: the position on the grid
    std::vector<Kind> kinder_;      // [tiefe * HoechstKinder + i]
    Zaehler128 versuche_ = 0;
    std::uint64_t knoten_ = 0;
    bool abgebrochen_ = false;
    std::chrono::steady_clock::time_point letzteMeldung_;
    std::array<Zug, BrettZellen> pfad_{};
    // a helper's task: child aufgabeKind_ (jump aufgabeSprung_) of the node at aufgabeTiefe_
    int aufgabeTiefe_ = 0, aufgabeKind_ = 0, aufgabeSprung_ = 0;
    std::uint64_t aufgabeKennung_ = 0;
};

template <typename Tabelle, typename B>
SchnellErgebnis Durchsuchen(Spielstand& s, bool& geloest, const SchnellOptionen& optionen,
                            const Aufbau<B>& aufbau, Tabelle& tabelle, int faeden) {
    std::unique_ptr<Verbund> verbund;
    std::vector<std::unique_ptr<Sucher<Tabelle, B>>> helfer;
    std::vector<std::thread> threads;
    if (faeden > 1) {
        verbund = std::make_unique<Verbund>(aufbau.zuege + 1);
        verbund->helfer = faeden - 1;
        for (int i = 1; i < faeden; ++i) {
            helfer.push_back(std::make_unique<Sucher<Tabelle, B>>(aufbau, tabelle, optionen, verbund.get()));
            threads.emplace_back([h = helfer.back().get()] { h->Helfen(); });
        }
    }
    Sucher<Tabelle, B> sucher(aufbau, tabelle, optionen, verbund.get());
    const bool gefunden = sucher.Suchen();
    if (verbund) {
        verbund->signal.fetch_or(2);
        for (std::thread& t : threads) t.join();
    }
    SchnellErgebnis ergebnis;
    ergebnis.versuche = sucher.Versuche();
    ergebnis.gespeichert = tabelle.Gespeichert();
    ergebnis.spitzenBytes = tabelle.SpitzenBytes();
    ergebnis.abgebrochen = sucher.Abgebrochen();
    s.Versuche = static_cast<std::uint64_t>(ergebnis.versuche);
    if (!gefunden || ergebnis.abgebrochen) return ergebnis;
    for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
        const Zug& z = sucher.ZugAufStufe(stufe);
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

}  // namespace

SchnellErgebnis SucheSchnell(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    geloest = false;
    int loecher = 0;
    JedesLoch(s, [&](int) { ++loecher; });
    if (loecher <= KompakteTabelle::HoechstLoecher) {
        const Aufbau<std::uint64_t> aufbau(s);
        // Small searches are over before a helper would start.
        const int faeden = aufbau.zuege > 2 * HelferRest ? std::max(optionen.faeden, 1) : 1;
        KompakteTabelle tabelle(optionen.speicherBytes, loecher);
        return Durchsuchen(s, geloest, optionen, aufbau, tabelle, faeden);
    }
    const Aufbau<Lochbits> aufbau(s);
    SchnellTabelle tabelle(optionen.speicherBytes);
    return Durchsuchen(s, geloest, optionen, aufbau, tabelle, 1);
}

}  // namespace einsiedler
