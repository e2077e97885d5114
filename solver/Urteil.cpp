#include "solver/Urteil.h"

#include "solver/Bitbrett.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace einsiedler {

namespace {

using schnell::HoechstKinder;
using schnell::HoechstSymmetrien;

// Positions with fewer pegs are searched again rather than looked up: their subtrees are
// smaller than a cache miss.
constexpr int MindestSteine = 5;
// The abort flag and the limit of a run are read once every so many positions.
constexpr std::uint64_t PruefAbstand = 1 << 10;
// The positions of the first run of a search; each further run may visit twice as many.
constexpr std::uint64_t ErsteGrenze = 1 << 13;
// The positions found backwards from the goal: no further layer is added past this many.
constexpr std::size_t RueckAnfang = std::size_t{1} << 14;
// Searched positions per position of the set before the set takes more layers.
constexpr std::uint64_t RueckPreis = 8;
constexpr std::size_t RueckHoechstens = std::size_t{1} << 21;

// Pagoda weights in fixed point: each weight rounded down loses less than one unit, so a
// position that can reach the goal keeps at least GewichtEins minus one unit per peg.
constexpr std::int64_t GewichtEins = std::int64_t{1} << 40;
constexpr std::int64_t GewichtSpiel = 128;  // more than the pegs of any board
constexpr std::int64_t GewichtGrenze = GewichtEins - GewichtSpiel;

template <typename B>
constexpr int BitBreite = sizeof(B) * 8;

template <typename B>
int Einsen(B b) {
    if constexpr (sizeof(B) == 8) {
        return std::popcount(b);
    } else {
        return std::popcount(static_cast<std::uint64_t>(b)) +
               std::popcount(static_cast<std::uint64_t>(b >> 64));
    }
}

template <typename B>
int BitNummer(B b) {  // of the lowest set bit
    const auto unten = static_cast<std::uint64_t>(b);
    if constexpr (sizeof(B) == 8) {
        return std::countr_zero(unten);
    } else {
        if (unten != 0) return std::countr_zero(unten);
        return 64 + std::countr_zero(static_cast<std::uint64_t>(b >> 64));
    }
}

template <typename B>
B Bit(int i) {
    return B{1} << i;
}

template <typename B>
std::uint64_t Streuen(B b) {
    const auto unten = static_cast<std::uint64_t>(b);
    if constexpr (sizeof(B) == 8) {
        return (unten ^ (unten >> 29)) * 0x9E3779B97F4A7C15ull;
    } else {
        const auto oben = static_cast<std::uint64_t>(b >> 64);
        return ((unten * 0xD6E8FEB86659FD93ull) ^ oben) * 0x9E3779B97F4A7C15ull;
    }
}

// Decided positions: open addressing in buckets of eight entries. An entry is the position with
// its verdict in the top bit; 0 marks an empty entry (a stored position has pegs). The address
// space of the whole budget is reserved at once; the table starts small and doubles in place,
// so a small search costs little memory. At the budget a new entry replaces one of a full
// bucket, picked by the hash, so the table keeps what the latest searches met. Entries of one
// word are read and written whole, so several threads may share the table: every entry they
// see is a fact one of them stored. Verdoppeln alone needs the table to itself.
template <typename B>
class Tafel {
  public:
    enum class Wissen { Unbekannt, Verloren, Gewonnen };

    explicit Tafel(std::size_t speicherBytes) {
        hoechstBits_ = 1;
        while ((std::size_t{2} << hoechstBits_) * sizeof(Fach) <= speicherBytes &&
               hoechstBits_ < 40)
            ++hoechstBits_;
        bits_ = std::min(AnfangsBits, hoechstBits_);
        bytes_ = (std::size_t{1} << hoechstBits_) * sizeof(Fach);
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        faecher_ = static_cast<Fach*>(p);
    }
    ~Tafel() { munmap(faecher_, bytes_); }
    Tafel(const Tafel&) = delete;
    Tafel& operator=(const Tafel&) = delete;

    Wissen Finde(B stellung) const {
        const Fach& fach = faecher_[Index(Streuen(stellung))];
        for (const B& eintrag : fach.e) {
            const B e = Lesen(eintrag);
            if (e == 0) break;
            if ((e & ~GewonnenBit) == stellung)
                return e & GewonnenBit ? Wissen::Gewonnen : Wissen::Verloren;
        }
        return Wissen::Unbekannt;
    }

    void Speichere(B stellung, bool gewonnen) {
        const std::uint64_t streu = Streuen(stellung);
        Fach& fach = faecher_[Index(streu)];
        const B neu = stellung | (gewonnen ? GewonnenBit : B{0});
        for (B& eintrag : fach.e) {
            const B e = Lesen(eintrag);
            if (e == 0) {
                Schreiben(eintrag, neu);
                anzahl_.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            if ((e & ~GewonnenBit) == stellung) {
                // a win found by one thread is never turned back into a loss by another
                if (!(e & GewonnenBit)) Schreiben(eintrag, neu);
                return;
            }
        }
        // Full: the next bits of the hash pick the entry to give up.
        Schreiben(fach.e[streu & 7], neu);
    }

    // Three quarters full with room to grow.
    bool SollWachsen() const {
        return bits_ < hoechstBits_ && Anzahl() * 4 >= (std::uint64_t{8 * 3} << bits_);
    }

    // Old bucket i splits into new buckets 2i and 2i + 1 by the next bit of the hash. Working
    // from the top down, both have been emptied before they are filled.
    void Verdoppeln() {
        if (bits_ >= hoechstBits_) return;
        const std::size_t alt = std::size_t{1} << bits_;
        ++bits_;
        for (std::size_t i = alt; i-- > 0;) {
            const Fach inhalt = faecher_[i];
            faecher_[i] = Fach{};
            int belegt[2] = {0, 0};
            for (B e : inhalt.e) {
                if (e == 0) continue;
                const std::size_t j = Index(Streuen(static_cast<B>(e & ~GewonnenBit)));
                faecher_[j].e[belegt[j - 2 * i]++] = e;
            }
        }
    }

    std::uint64_t Anzahl() const { return anzahl_.load(std::memory_order_relaxed); }

  private:
    static constexpr int AnfangsBits = 12;  // 256 KiB to begin with
    static constexpr B GewonnenBit = B{1} << (BitBreite<B> - 1);
    struct alignas(64) Fach {
        B e[8]{};
    };

    static B Lesen(const B& e) {
        if constexpr (sizeof(B) == 8)
            return std::atomic_ref<const B>(e).load(std::memory_order_relaxed);
        else
            return e;  // one thread only
    }
    static void Schreiben(B& e, B wert) {
        if constexpr (sizeof(B) == 8)
            std::atomic_ref<B>(e).store(wert, std::memory_order_relaxed);
        else
            e = wert;
    }
    std::size_t Index(std::uint64_t streu) const {
        return static_cast<std::size_t>(streu >> (64 - bits_));
    }

    Fach* faecher_ = nullptr;
    std::size_t bytes_ = 0;
    int bits_ = 0;
    int hoechstBits_ = 0;
    std::atomic<std::uint64_t> anzahl_{0};
};

// The positions of at most a few pegs that can reach the goal, found backwards from it: a set
// of keys (0 is no key: a stored position has pegs), open addressing, at most half full.
template <typename B>
class Menge {
  public:
    void Leeren(int bits) {
        eintraege_.assign(std::size_t{1} << bits, B{0});
        bits_ = bits;
        anzahl_ = 0;
    }
    bool Enthaelt(B schluessel) const {
        for (std::size_t i = Index(schluessel);; i = (i + 1) & Maske()) {
            if (eintraege_[i] == schluessel) return true;
            if (eintraege_[i] == 0) return false;
        }
    }
    // False when it was there already.
    bool Einfuegen(B schluessel) {
        if ((anzahl_ + 1) * 2 > eintraege_.size()) Wachsen();
        for (std::size_t i = Index(schluessel);; i = (i + 1) & Maske()) {
            if (eintraege_[i] == schluessel) return false;
            if (eintraege_[i] == 0) {
                eintraege_[i] = schluessel;
                ++anzahl_;
                return true;
            }
        }
    }
    std::size_t Anzahl() const { return anzahl_; }

  private:
    std::size_t Maske() const { return eintraege_.size() - 1; }
    std::size_t Index(B schluessel) const {
        return static_cast<std::size_t>(Streuen(schluessel) >> (64 - bits_));
    }
    void Wachsen() {
        std::vector<B> alt;
        alt.swap(eintraege_);
        Leeren(bits_ + 1);
        for (B e : alt)
            if (e != 0) Einfuegen(e);
    }
    std::vector<B> eintraege_;
    int bits_ = 0;
    std::size_t anzahl_ = 0;
};

template <typename B>
struct Sprung {
    B alle;   // the three bits a move flips
    B davor;  // the bits of the peg and the jumped-over peg: set before the move
    std::uint8_t von, ueber, nach, richtung;
    std::uint8_t vonLoch, ueberLoch, nachLoch;
    // How far it draws the pegs in towards the middle of the shape [0], and towards the point
    // halfway from there to the target [1].
    std::array<std::int32_t, 2> einwaerts{};
};

// What decides whether a Gericht can be kept for the next verdict.
struct Geometrie {
    std::array<bool, BrettZellen> loch{};
    std::uint8_t erstes = 0, letztes = 0, ziel = 0;
    bool operator==(const Geometrie&) const = default;
};

Geometrie GeometrieVon(const Spielstand& s) {
    Geometrie g;
    for (int feld = 0; feld < BrettZellen; ++feld)
        g.loch[feld] = IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein);
    g.erstes = s.ErstesFeld;
    g.letztes = s.LetztesFeld;
    g.ziel = s.Ziel;
    return g;
}

int Zeile(int feld) {
    return feld / BrettBreite;
}
int Spalte(int feld) {
    return feld % BrettBreite;
}
// The two diagonal classes of a cell: a jump covers each value of each class once.
int KlasseSumme(int feld) {
    return (Zeile(feld) + Spalte(feld)) % 3;
}
int KlasseDifferenz(int feld) {
    return (Zeile(feld) - Spalte(feld) + 30) % 3;
}

}  // namespace

class Richter::Gericht {
  public:
    virtual ~Gericht() = default;
    virtual UrteilErgebnis Urteilen(const Spielstand& s, bool mitTipp, int faeden,
                                    const std::atomic<bool>* abbruch) = 0;
    virtual std::uint64_t Gespeichert() const = 0;
    Geometrie geometrie;
};

namespace {

template <typename B>
class GerichtMit final : public Richter::Gericht {
  public:
    GerichtMit(const Spielstand& s, const Geometrie& g, std::size_t speicherBytes);
    UrteilErgebnis Urteilen(const Spielstand& s, bool mitTipp, int faeden,
                            const std::atomic<bool>* abbruch) override;
    std::uint64_t Gespeichert() const override { return tafel_.Anzahl(); }

  private:
    struct Bilder {
        std::array<B, HoechstSymmetrien> b;
    };
    // What one searching thread keeps for itself.
    struct Faden {
        int nummer = 0;  // 0 tries the moves in the order of the searches at the root
        int lauf = 0;    // restarts so far: each one orders ties anew
        std::uint64_t knoten = 0;
        std::uint64_t grenze = 0;  // positions this run may visit; 0: no limit
        bool gestoppt = false;
    };
    struct Kandidat {
        std::int64_t wert;
        std::int64_t gewicht;
        std::uint16_t sprung;
    };

    bool Loesbar(Faden& f, const Bilder& stellung, int steine, std::int64_t gewicht);
    bool Gestoppt(Faden& f) {
        if (++f.knoten % PruefAbstand == 0 &&
            (stopp_.load(std::memory_order_relaxed) ||
             (abbruch_ && abbruch_->load(std::memory_order_relaxed)) ||
             (f.grenze != 0 && f.knoten >= f.grenze)))
            f.gestoppt = true;
        return f.gestoppt;
    }
    B Schluessel(const Bilder& bilder) const {
        B kleinstes = bilder.b[0];
        for (int k = 1; k < symmetrien_; ++k)
            kleinstes = std::min(kleinstes, bilder.b[k]);
        return kleinstes;
    }
    void Kind(const Bilder& eltern, std::size_t sprung, Bilder& kind) const {
        const B* bild = &sprungBilder_[sprung * HoechstSymmetrien];
        for (int k = 0; k < symmetrien_; ++k)
            kind.b[k] = eltern.b[k] ^ bild[k];
    }
    std::int64_t NachSprung(std::int64_t gewicht, const Sprung<B>& sp) const {
        return gewicht - gewicht_[sp.vonLoch] - gewicht_[sp.ueberLoch] + gewicht_[sp.nachLoch];
    }
    void GewichteFuer(B zielMenge);
    // Stores a verdict; a table that should grow stops the threads, so that it can double
    // while no one uses it, and the search starts again with all it knew.
    void Merken(B schluessel, bool gewonnen) {
        tafel_.Speichere(schluessel, gewonnen);
        if (tafel_.SollWachsen() && !wachsen_.exchange(true)) stopp_ = true;
    }

    int loecher_ = 0;
    std::vector<int> feldVon_;
    std::vector<Sprung<B>> spruenge_;
    int symmetrien_ = 1;
    std::vector<B> sprungBilder_;  // [j * HoechstSymmetrien + k]: bits of jump j in image k
    std::vector<std::array<int, HoechstSymmetrien>> lochBild_;  // [hole][k]
    B zielBit_ = 0;
    bool mitZiel_ = false;

    // The pagoda weights for the goal cells they were made for.
    B gewichtsZiele_ = 0;
    std::vector<std::int64_t> gewicht_;

    // Every position of at most rueckSteine_ pegs that can reach one peg on a cell of
    // rueckZiele_, by its key; positions of so few pegs are looked up, not searched.
    B Abbild(B stellung, int k) const {
        B bild = 0;
        for (std::size_t n = 0; n < byteBilder_.size(); ++n)
            bild |= byteBilder_[n][k][static_cast<std::uint8_t>(stellung >> (8 * n))];
        return bild;
    }
    B SchluesselVon(B stellung) const {
        B kleinstes = stellung;
        for (int k = 1; k < symmetrien_; ++k)
            kleinstes = std::min(kleinstes, Abbild(stellung, k));
        return kleinstes;
    }
    void RueckwaertsFuer(B zielMenge);
    void Vertiefen(std::size_t bis);
    std::vector<B> schicht_;  // the positions of rueckSteine_ pegs in the set
    std::vector<std::array<std::array<B, 256>, HoechstSymmetrien>> byteBilder_;  // [byte][k]
    std::vector<std::vector<std::uint16_t>> landend_;  // [hole]: the jumps that land there
    B rueckZiele_ = 0;
    int rueckSteine_ = 0;
    Menge<B> rueck_;

    Tafel<B> tafel_;
    const std::atomic<bool>* abbruch_ = nullptr;
    std::atomic<bool> stopp_{false};      // the verdict is known or the table grows: threads end
    std::atomic<bool> wachsen_{false};    // the table should double
    std::atomic<bool> vertiefen_{false};  // the set found backwards should take more layers
};

// The holes, the jumps in the order of the searches and the symmetries of the shape come from
// the fast search's geometry. Of its symmetries only those that keep the target stay: they
// keep the goal, so a position and its images have the same verdict.
template <typename B>
GerichtMit<B>::GerichtMit(const Spielstand& s, const Geometrie& g, std::size_t speicherBytes)
    : tafel_(speicherBytes) {
    geometrie = g;
    const schnell::Aufbau<B> aufbau(s);
    feldVon_ = aufbau.feldVon;
    loecher_ = aufbau.loecher;
    for (const schnell::Sprung<B>& sp : aufbau.spruenge) {
        const B von = sp.alle & ~sp.ueber & ~sp.nach;
        spruenge_.push_back({sp.alle, static_cast<B>(von | sp.ueber), sp.von, sp.ueberFeld,
                             sp.nachFeld, sp.richtung, static_cast<std::uint8_t>(BitNummer(von)),
                             static_cast<std::uint8_t>(BitNummer(sp.ueber)),
                             static_cast<std::uint8_t>(BitNummer(sp.nach))});
    }
    for (int art = 0; art < 2; ++art) {
        // the point, n times its row and column
        int zeilen = 0, spalten = 0;
        for (int feld : feldVon_) {
            zeilen += Zeile(feld);
            spalten += Spalte(feld);
        }
        const int n = std::max(1, loecher_);
        if (art == 1 && g.ziel != 0) {
            zeilen = (zeilen + Zeile(g.ziel) * n) / 2;
            spalten = (spalten + Spalte(g.ziel) * n) / 2;
        }
        auto ferne = [&](int feld) {  // squared distance from the point, times n squared
            const int dz = Zeile(feld) * n - zeilen, ds = Spalte(feld) * n - spalten;
            return dz * dz + ds * ds;
        };
        for (Sprung<B>& sp : spruenge_)
            sp.einwaerts[art] = static_cast<std::int32_t>(
                (ferne(sp.von) + ferne(sp.ueber) - ferne(sp.nach)) / (n * n));
    }

    mitZiel_ = g.ziel != 0;
    int zielLoch = -1;
    for (int i = 0; i < loecher_; ++i)
        if (mitZiel_ && feldVon_[i] == g.ziel) zielLoch = i;
    if (zielLoch >= 0) zielBit_ = Bit<B>(zielLoch);

    std::vector<int> behalten;
    for (int k = 0; k < aufbau.g; ++k)
        if (loecher_ > 0 && (zielLoch < 0 || aufbau.abbildungen[k][zielLoch] == zielLoch))
            behalten.push_back(k);
    symmetrien_ = std::max(1, static_cast<int>(behalten.size()));
    lochBild_.assign(loecher_, {});
    for (int i = 0; i < loecher_; ++i)
        for (std::size_t n = 0; n < behalten.size(); ++n)
            lochBild_[i][n] = aufbau.abbildungen[behalten[n]][i];
    byteBilder_.assign(static_cast<std::size_t>((loecher_ + 7) / 8), {});
    for (std::size_t n = 0; n < byteBilder_.size(); ++n)
        for (std::size_t k = 0; k < behalten.size(); ++k)
            for (int wert = 0; wert < 256; ++wert) {
                B bild = 0;
                for (int i = 0; i < 8; ++i) {
                    const int loch = static_cast<int>(8 * n) + i;
                    if ((wert >> i) & 1 && loch < loecher_) bild |= Bit<B>(lochBild_[loch][k]);
                }
                byteBilder_[n][k][wert] = bild;
            }
    landend_.assign(loecher_, {});
    for (std::size_t j = 0; j < spruenge_.size(); ++j)
        landend_[spruenge_[j].nachLoch].push_back(static_cast<std::uint16_t>(j));
    sprungBilder_.assign(spruenge_.size() * HoechstSymmetrien, B{0});
    for (std::size_t j = 0; j < spruenge_.size(); ++j)
        for (std::size_t n = 0; n < behalten.size(); ++n)
            sprungBilder_[j * HoechstSymmetrien + n] =
                static_cast<B>(aufbau.sprungBilder[j * aufbau.g + behalten[n]]);
}

// Conway's weight: the golden ratio's inverse s (s^2 + s = 1) to the power of the distance to
// the nearest goal cell. A jump towards a goal cell keeps the sum, every other jump lowers it,
// and the goal weighs 1: a position that weighs less can never reach it.
template <typename B>
void GerichtMit<B>::GewichteFuer(B zielMenge) {
    if (zielMenge == gewichtsZiele_ && !gewicht_.empty()) return;
    gewichtsZiele_ = zielMenge;
    const double s = (std::sqrt(5.0) - 1) / 2;
    gewicht_.assign(loecher_, 0);
    for (int i = 0; i < loecher_; ++i) {
        int abstand = 99;
        for (int t = 0; t < loecher_; ++t) {
            if (!((zielMenge >> t) & 1)) continue;
            abstand = std::min(abstand, std::abs(Zeile(feldVon_[i]) - Zeile(feldVon_[t])) +
                                            std::abs(Spalte(feldVon_[i]) - Spalte(feldVon_[t])));
        }
        gewicht_[i] = static_cast<std::int64_t>(std::floor(std::pow(s, abstand) * GewichtEins));
    }
}

// Backwards from one peg on each goal cell, layer by layer, while the layers stay small: a move
// played backwards takes a peg off its landing hole and sets the two holes it came over. The
// goal cells are closed under the symmetries, so the set holds every image of a position with
// it and the keys can be looked up. Only whole layers count.
template <typename B>
void GerichtMit<B>::RueckwaertsFuer(B zielMenge) {
    B ziele = 0;
    for (int t = 0; t < loecher_; ++t)
        if ((zielMenge >> t) & 1)
            for (int k = 0; k < symmetrien_; ++k)
                ziele |= Bit<B>(lochBild_[t][k]);
    if (ziele == rueckZiele_ && rueckSteine_ > 0) return;
    rueckZiele_ = ziele;
    rueckSteine_ = 0;
    rueck_.Leeren(12);
    schicht_.clear();
    for (int t = 0; t < loecher_; ++t)
        if ((ziele >> t) & 1) {
            const B schluessel = SchluesselVon(Bit<B>(t));
            if (rueck_.Einfuegen(schluessel)) schicht_.push_back(schluessel);
        }
    rueckSteine_ = 1;
    Vertiefen(RueckAnfang);
}

// Adds layers until the set holds `bis` positions or more, or the goal has no more.
template <typename B>
void GerichtMit<B>::Vertiefen(std::size_t bis) {
    bis = std::min(bis, RueckHoechstens);
    std::vector<B> naechste;
    while (rueck_.Anzahl() < bis && !schicht_.empty() && rueckSteine_ + 1 < loecher_) {
        const std::vector<B>& schicht = schicht_;
        for (B stellung : schicht)
            for (B rest = stellung; rest != 0; rest &= rest - 1)
                for (std::uint16_t j : landend_[BitNummer(rest)]) {
                    const Sprung<B>& sp = spruenge_[j];
                    if ((stellung & sp.alle) != (sp.alle & ~sp.davor)) continue;
                    const B schluessel = SchluesselVon(stellung ^ sp.alle);
                    if (rueck_.Einfuegen(schluessel)) naechste.push_back(schluessel);
                }
        schicht_.swap(naechste);
        naechste.clear();
        ++rueckSteine_;
    }
}

// Every thread tries the heaviest child first (a jump towards the goal keeps the weight, so it
// heads for the goal), each thread and each run breaking ties its own way: the threads spread
// over the tree and share what they decide. The order does not change the verdict; the hint's
// order of the searches is kept at the root alone.
template <typename B>
bool GerichtMit<B>::Loesbar(Faden& f, const Bilder& stellung, int steine, std::int64_t gewicht) {
    const B pos = stellung.b[0];
    if (steine == 1) return !mitZiel_ || (pos & zielBit_) != 0;
    if (steine <= rueckSteine_) return rueck_.Enthaelt(Schluessel(stellung));
    if (Gestoppt(f)) return false;

    const bool merken = steine >= MindestSteine;
    B schluessel = 0;
    if (merken) {
        schluessel = Schluessel(stellung);
        const auto wissen = tafel_.Finde(schluessel);
        if (wissen != Tafel<B>::Wissen::Unbekannt) return wissen == Tafel<B>::Wissen::Gewonnen;
    }

    Kandidat kinder[HoechstKinder];
    int anzahl = 0;
    for (std::size_t j = 0; j < spruenge_.size(); ++j) {
        const Sprung<B>& sp = spruenge_[j];
        if ((pos & sp.alle) != sp.davor) continue;
        const std::int64_t neu = NachSprung(gewicht, sp);
        if (neu < GewichtGrenze) continue;
        const std::uint64_t saat = static_cast<std::uint64_t>(f.nummer) * 0x2545F4914F6CDD1Dull +
                                   static_cast<std::uint64_t>(f.lauf) + 1;
        // the first run of thread 0 keeps the order of the searches: another way again
        const std::uint64_t zufall = (j + 1) * 0x9E3779B97F4A7C15ull * saat;
        std::int64_t wert;
        if (f.nummer == 0 && (f.lauf == 0 || f.grenze == 0))
            wert = -static_cast<std::int64_t>(j);
        else if ((f.nummer + f.lauf) % 2 == 0 || mitZiel_)
            wert = (static_cast<std::int64_t>(sp.einwaerts[(f.nummer + f.lauf) % 2]) << 32) +
                   static_cast<std::int64_t>(zufall >> 34);
        else  // without a target the second point is the middle again: the weight instead
            wert = neu + static_cast<std::int64_t>(zufall >> 26);
        int i = anzahl++;
        for (; i > 0 && kinder[i - 1].wert < wert; --i)
            kinder[i] = kinder[i - 1];
        kinder[i] = {wert, neu, static_cast<std::uint16_t>(j)};
    }

    Bilder kind;
    for (int i = 0; i < anzahl; ++i) {
        Kind(stellung, kinder[i].sprung, kind);
        if (Loesbar(f, kind, steine - 1, kinder[i].gewicht)) {
            if (merken) Merken(schluessel, true);
            return true;
        }
        if (f.gestoppt) return false;
    }
    if (merken) Merken(schluessel, false);
    return false;
}

template <typename B>
UrteilErgebnis GerichtMit<B>::Urteilen(const Spielstand& s, bool mitTipp, int faeden,
                                       const std::atomic<bool>* abbruch) {
    UrteilErgebnis ergebnis;
    abbruch_ = abbruch;
    if (sizeof(B) > 8) faeden = 1;

    B pos = 0;
    for (int i = 0; i < loecher_; ++i)
        if (s.Brett[feldVon_[i]] == Stein) pos |= Bit<B>(i);
    const int steine = Einsen(pos);
    if (steine <= 1 || (mitZiel_ && zielBit_ == 0)) return ergebnis;

    // The class of the position after the moves to go: a single peg can only stand on a cell
    // whose classes are the one odd count of each kind.
    std::array<int, 3> summe{}, differenz{};
    for (int i = 0; i < loecher_; ++i) {
        if (!((pos >> i) & 1)) continue;
        ++summe[KlasseSumme(feldVon_[i])];
        ++differenz[KlasseDifferenz(feldVon_[i])];
    }
    const int wende = (steine - 1) % 2;
    B zielMenge = 0;
    for (int t = 0; t < loecher_; ++t) {
        const B bit = Bit<B>(t);
        if (mitZiel_ && bit != zielBit_) continue;
        bool passt = true;
        for (int k = 0; k < 3; ++k) {
            const bool ungeradeSumme = (summe[k] + wende) % 2 == 1;
            const bool ungeradeDifferenz = (differenz[k] + wende) % 2 == 1;
            passt = passt && ungeradeSumme == (KlasseSumme(feldVon_[t]) == k) &&
                    ungeradeDifferenz == (KlasseDifferenz(feldVon_[t]) == k);
        }
        if (passt) zielMenge |= bit;
    }
    if (zielMenge == 0) return ergebnis;

    GewichteFuer(zielMenge);
    RueckwaertsFuer(zielMenge);
    std::int64_t gewicht = 0;
    for (int i = 0; i < loecher_; ++i)
        if ((pos >> i) & 1) gewicht += gewicht_[i];
    if (gewicht < GewichtGrenze) return ergebnis;

    Bilder wurzel;
    wurzel.b.fill(0);
    for (int i = 0; i < loecher_; ++i)
        if ((pos >> i) & 1)
            for (int k = 0; k < symmetrien_; ++k)
                wurzel.b[k] |= Bit<B>(lochBild_[i][k]);
    const B schluessel = Schluessel(wurzel);
    const bool merken = steine >= MindestSteine;
    const auto wissen = merken ? tafel_.Finde(schluessel) : Tafel<B>::Wissen::Unbekannt;
    if (wissen == Tafel<B>::Wissen::Verloren) return ergebnis;
    if (wissen == Tafel<B>::Wissen::Gewonnen && !mitTipp) {
        ergebnis.urteil = Urteil::Loesbar;
        return ergebnis;
    }

    // Every thread searches the whole position, each in its own order; the first with an
    // answer ends the others. For the hint, thread 0 goes through the root's moves in the
    // order of the searches: the first that can reach the goal is the hint.
    std::mutex sperre;
    bool entschieden = false;
    bool loesbar = false;
    std::optional<TippZug> tipp;
    auto entscheiden = [&](bool wert, std::optional<TippZug> zug) {
        std::lock_guard lock(sperre);
        if (!entschieden) {
            entschieden = true;
            loesbar = wert;
        }
        if (zug) tipp = zug;
        stopp_ = true;
    };
    // the run each thread is at, kept when the threads stop for the table or the set
    std::vector<std::pair<int, std::uint64_t>> laeufe(static_cast<std::size_t>(faeden),
                                                      {0, ErsteGrenze});
    std::atomic<std::uint64_t> gesamt{0};  // positions of the runs that gave up
    auto suchen = [&](int nummer) {
        Faden f;
        f.nummer = nummer;
        if (nummer > 0 || !mitTipp) {
            // Runs of a growing number of positions, each in another order: a run that took a
            // wrong turn early gives up, and the next one starts with all the losses it proved.
            // The limit doubles, so the last run is complete and the runs before it cost less.
            // With helpers, thread 0 searches in one complete run in the order of the searches,
            // the way that also finds solutions that no short run meets.
            auto& [lauf, grenze] = laeufe[static_cast<std::size_t>(nummer)];
            bool wert = false;
            for (;; grenze *= 2, ++lauf) {
                f.lauf = lauf;
                f.grenze = nummer == 0 && faeden > 1 ? 0 : grenze;
                f.knoten = 0;
                f.gestoppt = false;
                wert = Loesbar(f, wurzel, steine, gewicht);
                if (!f.gestoppt) break;
                if (stopp_.load() || (abbruch_ && abbruch_->load())) return;
                // A long search is worth more layers backwards, as long as they cost less than
                // the runs so far.
                const std::uint64_t bisher = gesamt += f.knoten;
                if (bisher >= RueckPreis * rueck_.Anzahl() && rueck_.Anzahl() < RueckHoechstens &&
                    !schicht_.empty() && !vertiefen_.exchange(true)) {
                    grenze *= 2;
                    ++lauf;
                    stopp_ = true;
                    return;
                }
            }
            if (merken) tafel_.Speichere(schluessel, wert);
            // a helper's win does not give the hint: thread 0 goes on
            if (wert && mitTipp) return;
            entscheiden(wert, std::nullopt);
            return;
        }
        Bilder kind;
        for (std::size_t j = 0; j < spruenge_.size(); ++j) {
            const Sprung<B>& sp = spruenge_[j];
            if ((pos & sp.alle) != sp.davor) continue;
            const std::int64_t neu = NachSprung(gewicht, sp);
            if (neu < GewichtGrenze) continue;
            Kind(wurzel, j, kind);
            const bool gut = Loesbar(f, kind, steine - 1, neu);
            if (f.gestoppt) return;
            if (gut) {
                if (merken) tafel_.Speichere(schluessel, true);
                entscheiden(true, TippZug{sp.von, sp.ueber, sp.nach, sp.richtung});
                return;
            }
        }
        if (merken) tafel_.Speichere(schluessel, false);
        entscheiden(false, std::nullopt);
    };
    for (;;) {
        stopp_ = false;
        wachsen_ = false;
        vertiefen_ = false;
        std::vector<std::thread> helfer;
        for (int nummer = 1; nummer < faeden; ++nummer)
            helfer.emplace_back(suchen, nummer);
        suchen(0);
        for (std::thread& t : helfer)
            t.join();
        if (entschieden || !(wachsen_ || vertiefen_) || (abbruch && abbruch->load())) break;
        if (wachsen_) tafel_.Verdoppeln();
        if (vertiefen_) Vertiefen(2 * rueck_.Anzahl());
    }

    if (!entschieden || (mitTipp && loesbar && !tipp)) {
        ergebnis.urteil = Urteil::Abgebrochen;
        return ergebnis;
    }
    ergebnis.urteil = loesbar ? Urteil::Loesbar : Urteil::NichtLoesbar;
    ergebnis.tipp = tipp;
    return ergebnis;
}

}  // namespace

Richter::Richter(RichterOptionen optionen) : optionen_(optionen) {}
Richter::~Richter() = default;

UrteilErgebnis Richter::Urteilen(const Spielstand& s, bool mitTipp,
                                 const std::atomic<bool>* abbruch) {
    const Geometrie g = GeometrieVon(s);
    if (!gericht_ || !(gericht_->geometrie == g)) {
        gericht_.reset();  // free the old table before the new one is made
        const int loecher = static_cast<int>(std::count(g.loch.begin(), g.loch.end(), true));
        if (loecher < 64)
            gericht_ = std::make_unique<GerichtMit<std::uint64_t>>(s, g, optionen_.speicherBytes);
        else
            gericht_ = std::make_unique<GerichtMit<Lochbits>>(s, g, optionen_.speicherBytes);
    }
    return gericht_->Urteilen(s, mitTipp, std::max(1, optionen_.faeden), abbruch);
}

std::uint64_t Richter::Gespeichert() const {
    return gericht_ ? gericht_->Gespeichert() : 0;
}

UrteilErgebnis UrteilFaellen(const Spielstand& s, bool mitTipp) {
    Richter richter(RichterOptionen{std::size_t{64} << 20, 1});
    return richter.Urteilen(s, mitTipp);
}

}  // namespace einsiedler
