#include "solver/SucheSchnell.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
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

}  // namespace

SchnellTabelle::SchnellTabelle(std::size_t speicherBytes) {
    hoechstBits_ = KleinsteBits;
    while (hoechstBits_ < 62 && (std::size_t{2} << hoechstBits_) * sizeof(Fach) <= speicherBytes)
        ++hoechstBits_;
    bits_ = std::min(AnfangsBits, hoechstBits_);
    reserviert_ = (std::size_t{1} << hoechstBits_) * sizeof(Fach);
    // Only the address space of the whole budget is reserved; the pages are touched as the
    // table grows, so a small search costs little memory.
    void* p = mmap(nullptr, reserviert_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Large pages: the lookups go all over the table, and with small pages nearly every one
    // would also miss the address translation cache.
    madvise(p, reserviert_, MADV_HUGEPAGE);
    faecher_ = static_cast<Fach*>(p);
}

SchnellTabelle::~SchnellTabelle() { munmap(faecher_, reserviert_); }

std::size_t SchnellTabelle::Index(Lochbits stellung) const {
    const auto unten = static_cast<std::uint64_t>(stellung);
    const auto oben = static_cast<std::uint64_t>(stellung >> 64);
    // Multiply-shift twice: the top bits of the product depend on every bit of the key, and
    // the upper word cannot cancel the lower one for a simple relation between the two.
    const std::uint64_t h = ((unten * 0xD6E8FEB86659FD93ull) ^ oben) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> (64 - bits_));
}

void SchnellTabelle::Vorladen(Lochbits stellung) const {
    __builtin_prefetch(&faecher_[Index(stellung)]);
}

bool SchnellTabelle::Finde(Lochbits stellung, Zaehler128& versuche,
                           std::uint8_t& merkmal) const {
    const auto unten = static_cast<std::uint64_t>(stellung);
    const auto oben = static_cast<std::uint64_t>(stellung >> 64);
    const Fach& fach = faecher_[Index(stellung)];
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
    if (versuche == 0 || versuche > GroessteZahl) return;
    if (bits_ < hoechstBits_ && anzahl_ >= (std::uint64_t{3} << bits_)) Verdoppeln();
    const auto unten = static_cast<std::uint64_t>(stellung);
    const auto oben = static_cast<std::uint64_t>(stellung >> 64);
    const Eintrag neu{unten, oben | (std::uint64_t{merkmal} << SchluesselObenBits) |
                                 (static_cast<std::uint64_t>(versuche) << ZahlAb)};
    Fach& fach = faecher_[Index(stellung)];
    Eintrag* ziel = &fach.e[0];
    for (Eintrag& e : fach.e) {
        if (e.oben == 0) {
            e = neu;
            ++anzahl_;
            return;
        }
        if (e.unten == unten && (e.oben & SchluesselObenMaske) == oben) {
            e = neu;
            return;
        }
        if ((e.oben >> ZahlAb) < (ziel->oben >> ZahlAb)) ziel = &e;
    }
    // A full bucket in a table at least half full: grow rather than lose an entry while the
    // budget allows (growing earlier would mostly buy empty memory).
    if (bits_ < hoechstBits_ && anzahl_ >= (std::uint64_t{2} << bits_)) {
        Verdoppeln();
        Speichere(stellung, versuche, merkmal);
        return;
    }
    *ziel = neu;
}

// Doubles the buckets in place: old bucket i splits into new buckets 2i and 2i + 1 (the next
// bit of the hash). Working from the top down, both have been emptied before they are filled.
void SchnellTabelle::Verdoppeln() {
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
            const std::size_t j = Index(stellung);
            faecher_[j].e[belegt[j - 2 * i]++] = e;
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

struct Sprung {
    Lochbits ueber;  // bit of the jumped-over hole
    Lochbits nach;   // bit of the landing hole
    Lochbits alle;   // the three bits a move flips
    std::uint8_t von, ueberFeld, nachFeld, richtung;
};

struct Zug {
    std::uint8_t von, ueber, nach, richtung;
};

struct Kind {
    Lochbits schluessel;  // the smallest of the child's images: the same for symmetric positions
    int sprung;
    int bild;  // the image that gave the key
};

// The search on bitboards. Besides the position itself it carries its images under the
// symmetries of the board (those of the square that map holes to holes and the scan range to
// itself), each updated by the move's three bits, so the key of a child is the smallest image at
// the cost of a few XORs. The tries below a position without solution do not depend on the
// order of the search, so they are the same for all its images. Whether an image has a solution
// depends on the target; for that an entry keeps which cells of the target's orbit a last peg
// can reach from it.
class Sucher {
public:
    Sucher(const Spielstand& s, const SchnellOptionen& optionen)
        : optionen_(optionen), tabelle_(optionen.speicherBytes) {
        std::array<int, BrettZellen> loch;
        loch.fill(-1);
        std::vector<int> feldVon;
        Lochbits start = 0;
        for (int feld = 0; feld < BrettZellen; ++feld) {
            if (IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein)) {
                loch[feld] = static_cast<int>(feldVon.size());
                feldVon.push_back(feld);
                if (s.Brett[feld] == Stein) start |= Bit(loch[feld]);
            }
        }
        const int loecher = static_cast<int>(feldVon.size());
        auto beweglich = [&](int feld) { return feld >= s.ErstesFeld && feld <= s.LetztesFeld; };

        // Holes in rising cell order, the jumps of each in direction order: scanning the pegs
        // by rising bit and their jumps in turn is the order of the other searches.
        std::vector<std::array<int, 3>> sprungLoecher;
        anfang_.assign(loecher + 1, 0);
        for (int i = 0; i < loecher; ++i) {
            const int feld = feldVon[i];
            anfang_[i] = static_cast<int>(spruenge_.size());
            if (!beweglich(feld)) continue;
            beweglich_ |= Bit(i);
            for (int d = 1; d <= 4; ++d) {
                const int ueber = feld + Richtung[d];
                const int nach = ueber + Richtung[d];
                if (loch[ueber] < 0 || loch[nach] < 0) continue;
                spruenge_.push_back({Bit(loch[ueber]), Bit(loch[nach]),
                                     Bit(i) | Bit(loch[ueber]) | Bit(loch[nach]),
                                     static_cast<std::uint8_t>(feld),
                                     static_cast<std::uint8_t>(ueber),
                                     static_cast<std::uint8_t>(nach),
                                     static_cast<std::uint8_t>(d)});
                sprungLoecher.push_back({i, loch[ueber], loch[nach]});
            }
        }
        anfang_[loecher] = static_cast<int>(spruenge_.size());

        // The symmetries, as maps of hole indices; the identity comes first.
        std::vector<std::vector<int>> abbildungen;
        if (loecher > 0) {
            int zeileMin = 99, zeileMax = -1, spalteMin = 99, spalteMax = -1;
            for (int feld : feldVon) {
                zeileMin = std::min(zeileMin, feld / BrettBreite);
                zeileMax = std::max(zeileMax, feld / BrettBreite);
                spalteMin = std::min(spalteMin, feld % BrettBreite);
                spalteMax = std::max(spalteMax, feld % BrettBreite);
            }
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
                    gilt = loch[ziel] >= 0 && beweglich(ziel) == beweglich(feldVon[i]);
                    if (gilt) bild[i] = loch[ziel];
                }
                if (gilt) abbildungen.push_back(std::move(bild));
            }
        }
        if (abbildungen.empty()) abbildungen.push_back({});
        g_ = static_cast<int>(abbildungen.size());
        auto abbilden = [&](int k, Lochbits b) {
            Lochbits ergebnis = 0;
            for (int i = 0; i < loecher; ++i)
                if ((b >> i) & 1) ergebnis |= Bit(abbildungen[k][i]);
            return ergebnis;
        };
        for (const auto& l : sprungLoecher)
            for (int k = 0; k < g_; ++k)
                sprungBilder_.push_back(abbilden(k, Bit(l[0]) | Bit(l[1]) | Bit(l[2])));

        // The target's orbit: orbit_[0] is the target itself.
        mitZiel_ = s.Ziel != 0;
        if (mitZiel_ && loch[s.Ziel] >= 0) {
            const int z = loch[s.Ziel];
            ziel_ = Bit(z);
            for (int k = 0; k < g_; ++k) {
                const int o = abbildungen[k][z];
                if (std::find(orbit_.begin(), orbit_.end(), o) == orbit_.end()) orbit_.push_back(o);
            }
            for (int o : orbit_) orbitMaske_ |= Bit(o);
        }
        const int m = static_cast<int>(orbit_.size());
        for (int k = 0; k < g_; ++k) {
            for (int menge = 0; menge < (1 << m); ++menge) {
                int bild = 0;
                for (int i = 0; i < m; ++i) {
                    if (!((menge >> i) & 1)) continue;
                    const int o = abbildungen[k][orbit_[i]];
                    bild |= 1 << (std::find(orbit_.begin(), orbit_.end(), o) - orbit_.begin());
                }
                hin_[k][menge] = static_cast<std::uint8_t>(bild);
                zurueck_[k][bild] = static_cast<std::uint8_t>(menge);
            }
        }

        zuege_ = s.ZugAnzahl;
        bilder_.assign(static_cast<std::size_t>(zuege_ + 2) * g_, 0);
        for (int k = 0; k < g_; ++k) bilder_[k] = abbilden(k, start);
        kinder_.resize(static_cast<std::size_t>(zuege_ + 1) * HoechstKinder);
        letzteMeldung_ = std::chrono::steady_clock::now();
    }

    bool Suchen() {
        if (zuege_ == 0) return false;
        std::uint8_t erreicht = 0;
        switch (g_) {
            case 1: return Erkunde<1>(0, zuege_, erreicht);
            case 2: return Erkunde<2>(0, zuege_, erreicht);
            case 4: return Erkunde<4>(0, zuege_, erreicht);
            default: return Erkunde<8>(0, zuege_, erreicht);
        }
    }

    const Zug& ZugAufStufe(int stufe) const { return pfad_[stufe]; }
    Zaehler128 Versuche() const { return versuche_; }
    bool Abgebrochen() const { return abgebrochen_; }
    const SchnellTabelle& Tabelle() const { return tabelle_; }

private:
    static Lochbits Bit(int i) { return Lochbits{1} << i; }

    // Calls `tue` with the index of each legal jump of the pegs in the scan range, in search
    // order, until it returns true.
    template <typename Tue>
    bool JederSprung(Lochbits stellung, Tue&& tue) const {
        const Lochbits steine = stellung & beweglich_;
        for (int haelfte = 0; haelfte < 2; ++haelfte) {
            auto w = static_cast<std::uint64_t>(steine >> (64 * haelfte));
            while (w != 0) {
                const int i = __builtin_ctzll(w) + 64 * haelfte;
                w &= w - 1;
                for (int j = anfang_[i]; j < anfang_[i + 1]; ++j) {
                    const Sprung& sp = spruenge_[j];
                    if ((stellung & sp.ueber) != 0 && (stellung & sp.nach) == 0 && tue(j))
                        return true;
                }
            }
        }
        return false;
    }

    // The cells of the target's orbit that hold a peg, as a set over orbit_.
    std::uint8_t OrbitMenge(Lochbits stellung) const {
        std::uint8_t menge = 0;
        for (std::size_t i = 0; i < orbit_.size(); ++i)
            if ((stellung >> orbit_[i]) & 1) menge |= static_cast<std::uint8_t>(1u << i);
        return menge;
    }

    void Merke(int tiefe, const Sprung& sp) {
        pfad_[tiefe + 1] = {sp.von, sp.ueberFeld, sp.nachFeld, sp.richtung};
    }

    // True when a solution lies below the position at `tiefe` (moves made so far); then the
    // path holds it from there down. `rest` is the number of moves still to make, at least 1.
    // Without a solution, `erreicht` gets the orbit cells that a last peg reaches.
    // G is the number of symmetries (a subgroup of the square's eight), fixed for the loops.
    template <int G>
    bool Erkunde(int tiefe, int rest, std::uint8_t& erreicht) {
        if ((++knoten_ & 1023) == 0) Pruefen();
        if (abgebrochen_) return false;
        const Lochbits* bilder = &bilder_[static_cast<std::size_t>(tiefe) * G];
        const Lochbits stellung = bilder[0];
        erreicht = 0;
        if (rest == 1) {
            return JederSprung(stellung, [&](int j) {
                const Sprung& sp = spruenge_[j];
                ++versuche_;
                const Lochbits ende = stellung ^ sp.alle;
                if (!mitZiel_ || (ende & ziel_) != 0) {
                    Merke(tiefe, sp);
                    return true;
                }
                if ((ende & orbitMaske_) != 0) erreicht |= OrbitMenge(ende);
                return false;
            });
        }

        // First the legal moves and their keys, so the table's buckets load meanwhile.
        const bool nachschlagen = rest - 1 >= MindestRest;
        Kind* kinder = &kinder_[static_cast<std::size_t>(tiefe) * HoechstKinder];
        int n = 0;
        JederSprung(stellung, [&](int j) {
            Kind& kind = kinder[n++];
            kind.sprung = j;
            if (nachschlagen) {
                const Lochbits* sb = &sprungBilder_[static_cast<std::size_t>(j) * G];
                kind.schluessel = bilder[0] ^ sb[0];
                kind.bild = 0;
                for (int k = 1; k < G; ++k) {
                    const Lochbits b = bilder[k] ^ sb[k];
                    if (b < kind.schluessel) {
                        kind.schluessel = b;
                        kind.bild = k;
                    }
                }
                tabelle_.Vorladen(kind.schluessel);
            }
            return false;
        });

        Lochbits* kindBilder = &bilder_[static_cast<std::size_t>(tiefe + 1) * G];
        for (int i = 0; i < n; ++i) {
            const Kind& kind = kinder[i];
            ++versuche_;
            std::uint8_t darunterErreicht = 0;
            if (nachschlagen) {
                Zaehler128 darunter;
                std::uint8_t merkmal;
                if (tabelle_.Finde(kind.schluessel, darunter, merkmal)) {
                    darunterErreicht = zurueck_[kind.bild][merkmal];
                    // bit 0 is the target: set only when the child has a solution
                    if ((darunterErreicht & 1) == 0) {
                        versuche_ += darunter;
                        erreicht |= darunterErreicht;
                        continue;
                    }
                }
            }
            const Lochbits* sb = &sprungBilder_[static_cast<std::size_t>(kind.sprung) * G];
            for (int k = 0; k < G; ++k) kindBilder[k] = bilder[k] ^ sb[k];
            const Zaehler128 vorher = versuche_;
            if (Erkunde<G>(tiefe + 1, rest - 1, darunterErreicht)) {
                Merke(tiefe, spruenge_[kind.sprung]);
                return true;
            }
            if (abgebrochen_) return false;
            erreicht |= darunterErreicht;
            if (nachschlagen)
                tabelle_.Speichere(kind.schluessel, versuche_ - vorher,
                                   hin_[kind.bild][darunterErreicht]);
        }
        return false;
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

    const SchnellOptionen& optionen_;
    SchnellTabelle tabelle_;
    std::vector<Sprung> spruenge_;
    std::vector<int> anfang_;  // jumps of hole i: spruenge_[anfang_[i] .. anfang_[i + 1])
    int g_ = 1;                // number of symmetries
    std::vector<Lochbits> sprungBilder_;  // [j * g_ + k]: the bits jump j flips in image k
    std::vector<Lochbits> bilder_;        // [tiefe * g_ + k]: image k of the position at tiefe
    std::vector<Kind> kinder_;            // [tiefe * HoechstKinder + i]
    Lochbits beweglich_ = 0;              // holes between ErstesFeld and LetztesFeld
    Lochbits ziel_ = 0;                   // 0 with a target that is no hole: never reached
    bool mitZiel_ = false;
    std::vector<int> orbit_;  // hole indices
    Lochbits orbitMaske_ = 0;
    std::array<std::array<std::uint8_t, 256>, HoechstSymmetrien> hin_{}, zurueck_{};
    int zuege_ = 0;
    Zaehler128 versuche_ = 0;
    std::uint64_t knoten_ = 0;
    bool abgebrochen_ = false;
    std::chrono::steady_clock::time_point letzteMeldung_;
    std::array<Zug, BrettZellen> pfad_{};
};

}  // namespace

SchnellErgebnis SucheSchnell(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    geloest = false;
    Sucher sucher(s, optionen);
    const bool gefunden = sucher.Suchen();
    SchnellErgebnis ergebnis;
    ergebnis.versuche = sucher.Versuche();
    ergebnis.gespeichert = sucher.Tabelle().Gespeichert();
    ergebnis.spitzenBytes = sucher.Tabelle().SpitzenBytes();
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

}  // namespace einsiedler
