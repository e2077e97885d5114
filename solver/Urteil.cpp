#include "solver/Urteil.h"

#include "solver/Bitbrett.h"
#include "solver/Seiten.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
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

// Pagoda weights in fixed point: 1 is this many units.
constexpr std::int64_t PagodenEins = std::int64_t{1} << 32;
// Conway's weight towards all goal cells and towards each of them (a shape of at most 9 x 9
// cells has at most nine cells of one class).
constexpr int HoechstPagoden = 10;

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
        m_hoechstBits = 1;
        while ((std::size_t{2} << m_hoechstBits) * sizeof(Fach) <= speicherBytes &&
               m_hoechstBits < 40)
            ++m_hoechstBits;
        m_bits = std::min(AnfangsBits, m_hoechstBits);
        m_bytes = (std::size_t{1} << m_hoechstBits) * sizeof(Fach);
        void* p = SeitenNehmen(m_bytes, true);
        if (p == nullptr) throw std::bad_alloc();
        m_faecher = static_cast<Fach*>(p);
    }
    ~Tafel() { munmap(m_faecher, m_bytes); }
    Tafel(const Tafel&) = delete;
    Tafel& operator=(const Tafel&) = delete;

    // Asks the memory for the bucket of a position that will be looked up soon.
    void Vorladen(B stellung) const { __builtin_prefetch(&m_faecher[Index(Streuen(stellung))]); }

    Wissen Finde(B stellung) const {
        const Fach& fach = m_faecher[Index(Streuen(stellung))];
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
        Fach& fach = m_faecher[Index(streu)];
        const B neu = stellung | (gewonnen ? GewonnenBit : B{0});
        for (B& eintrag : fach.e) {
            const B e = Lesen(eintrag);
            if (e == 0) {
                Schreiben(eintrag, neu);
                m_anzahl.fetch_add(1, std::memory_order_relaxed);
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
        return m_bits < m_hoechstBits && Anzahl() * 4 >= (std::uint64_t{8 * 3} << m_bits);
    }

    void Verdoppeln() {
        if (m_bits >= m_hoechstBits) return;
        const std::size_t alt = std::size_t{1} << m_bits;
        ++m_bits;
        schnell::FaecherTeilen(
            m_faecher, alt, [](B e) { return e == 0; },
            [this](B e) { return Index(Streuen(static_cast<B>(e & ~GewonnenBit))); });
    }

    std::uint64_t Anzahl() const { return m_anzahl.load(std::memory_order_relaxed); }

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
        return static_cast<std::size_t>(streu >> (64 - m_bits));
    }

    Fach* m_faecher = nullptr;
    std::size_t m_bytes = 0;
    int m_bits = 0;
    int m_hoechstBits = 0;
    std::atomic<std::uint64_t> m_anzahl{0};
};

// The positions of at most a few pegs that can reach the goal, found backwards from it: a set
// of keys (0 is no key: a stored position has pegs), open addressing, at most half full.
template <typename B>
class Menge {
  public:
    void Leeren(int bits) {
        m_eintraege.assign(std::size_t{1} << bits, B{0});
        m_bits = bits;
        m_anzahl = 0;
    }
    void Vorladen(B schluessel) const { __builtin_prefetch(&m_eintraege[Index(schluessel)]); }
    bool Enthaelt(B schluessel) const {
        for (std::size_t i = Index(schluessel);; i = (i + 1) & Maske()) {
            if (m_eintraege[i] == schluessel) return true;
            if (m_eintraege[i] == 0) return false;
        }
    }
    // False when it was there already.
    bool Einfuegen(B schluessel) {
        if ((m_anzahl + 1) * 2 > m_eintraege.size()) Wachsen();
        for (std::size_t i = Index(schluessel);; i = (i + 1) & Maske()) {
            if (m_eintraege[i] == schluessel) return false;
            if (m_eintraege[i] == 0) {
                m_eintraege[i] = schluessel;
                ++m_anzahl;
                return true;
            }
        }
    }
    std::size_t Anzahl() const { return m_anzahl; }

  private:
    std::size_t Maske() const { return m_eintraege.size() - 1; }
    std::size_t Index(B schluessel) const {
        return static_cast<std::size_t>(Streuen(schluessel) >> (64 - m_bits));
    }
    void Wachsen() {
        std::vector<B> alt;
        alt.swap(m_eintraege);
        Leeren(m_bits + 1);
        for (B e : alt)
            if (e != 0) Einfuegen(e);
    }
    std::vector<B> m_eintraege;
    int m_bits = 0;
    std::size_t m_anzahl = 0;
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

// Pagoda weights, each with the goal cells it rules out (bits of the list of goal cells) and
// the least weight of those: a position that weighs less can reach none of them. Kept per hole
// and per jump (the change a jump makes), for the search to add.
struct Pagoden {
    int anzahl = 0;
    std::vector<std::array<std::int64_t, HoechstPagoden>> wert;       // [hole][k]
    std::vector<std::array<std::int64_t, HoechstPagoden>> aenderung;  // [jump][k]
    std::array<std::int64_t, HoechstPagoden> schwelle{};
    std::array<std::uint16_t, HoechstPagoden> ziele{};
};

// The weights of one position.
struct Gewichte {
    std::array<std::int64_t, HoechstPagoden> w;
};

struct Lochsprung {
    int von, ueber, nach;
};

// The weights in fixed point, every landing weight lowered that a jump would raise until none
// does (rounding may break a jump's inequality by a unit); nothing when a weight is negative or
// too large to add up. What it returns keeps every jump's inequality exactly.
std::optional<std::vector<std::int64_t>> PagodeRunden(const std::vector<double>& w,
                                                      const std::vector<Lochsprung>& spruenge) {
    std::vector<std::int64_t> g(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (!(w[i] >= 0 && w[i] <= 1e6)) return std::nullopt;
        g[i] = std::llround(w[i] * static_cast<double>(PagodenEins));
    }
    for (int runde = 0;; ++runde) {
        bool gesenkt = false;
        for (const Lochsprung& sp : spruenge)
            if (g[sp.von] + g[sp.ueber] < g[sp.nach]) {
                g[sp.nach] = g[sp.von] + g[sp.ueber];
                gesenkt = true;
            }
        if (!gesenkt) break;
        if (runde == 1000) return std::nullopt;
    }
    for (const Lochsprung& sp : spruenge)
        if (g[sp.von] < 0 || g[sp.ueber] < 0 || g[sp.von] + g[sp.ueber] < g[sp.nach])
            return std::nullopt;
    return g;
}

}  // namespace

class Richter::Gericht {
  public:
    virtual ~Gericht() = default;
    virtual UrteilErgebnis Urteilen(const Spielstand& s, bool mitTipp, int faeden,
                                    const std::atomic<bool>* abbruch) = 0;
    virtual std::uint64_t Gespeichert() const = 0;
    Geometrie geometrie;
    int jeZielAbLauf = 0;  // the first run that also looks for one goal cell at a time
};

namespace {

template <typename B>
class GerichtMit final : public Richter::Gericht {
  public:
    GerichtMit(const Spielstand& s, const Geometrie& g, std::size_t speicherBytes);
    UrteilErgebnis Urteilen(const Spielstand& s, bool mitTipp, int faeden,
                            const std::atomic<bool>* abbruch) override;
    std::uint64_t Gespeichert() const override { return m_tafel.Anzahl(); }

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
        int ziel = -1;  // the goal cell it heads for (index into m_zielListe), -1: any
    };
    struct Kandidat {
        std::int64_t wert;
        std::uint16_t sprung;
    };

    bool Loesbar(Faden& f, const Bilder& stellung, int steine, const Gewichte& gewicht);
    bool Gestoppt(Faden& f) {
        if (++f.knoten % PruefAbstand == 0 &&
            (m_stopp.load(std::memory_order_relaxed) ||
             (m_abbruch && m_abbruch->load(std::memory_order_relaxed)) ||
             (f.grenze != 0 && f.knoten >= f.grenze)))
            f.gestoppt = true;
        return f.gestoppt;
    }
    B Schluessel(const Bilder& bilder) const {
        B kleinstes = bilder.b[0];
        for (int k = 1; k < m_symmetrien; ++k)
            kleinstes = std::min(kleinstes, bilder.b[k]);
        return kleinstes;
    }
    // With one goal cell of several in view, the key carries that cell above the holes.
    B Schluessel(const Bilder& bilder, int ziel) const {
        if (ziel < 0) return Schluessel(bilder);
        const auto& marke = m_zielMarke[static_cast<std::size_t>(ziel)];
        B kleinstes = bilder.b[0] | marke[0];
        for (int k = 1; k < m_symmetrien; ++k)
            kleinstes = std::min(kleinstes, static_cast<B>(bilder.b[k] | marke[k]));
        return kleinstes;
    }
    std::uint16_t Maske(int ziel) const {
        return ziel < 0 ? m_alleZiele : static_cast<std::uint16_t>(1u << ziel);
    }
    void Kind(const Bilder& eltern, std::size_t sprung, Bilder& kind) const {
        const B* bild = &m_sprungBilder[sprung * HoechstSymmetrien];
        for (int k = 0; k < m_symmetrien; ++k)
            kind.b[k] = eltern.b[k] ^ bild[k];
    }
    void Wiegen(B stellung, Gewichte& g) const {
        for (int k = 0; k < m_pagoden.anzahl; ++k) {
            std::int64_t summe = 0;
            for (B rest = stellung; rest != 0; rest &= rest - 1)
                summe += m_pagoden.wert[BitNummer(rest)][k];
            g.w[k] = summe;
        }
    }
    void Nachher(const Gewichte& eltern, std::size_t j, Gewichte& g) const {
        for (int k = 0; k < m_pagoden.anzahl; ++k)
            g.w[k] = eltern.w[k] + m_pagoden.aenderung[j][k];
    }
    // Every goal cell of `maske` is ruled out by some pagoda.
    bool Widerlegt(const Gewichte& g, std::uint16_t maske) const {
        std::uint16_t aus = 0;
        for (int k = 0; k < m_pagoden.anzahl; ++k)
            if (g.w[k] < m_pagoden.schwelle[k]) aus |= m_pagoden.ziele[k];
        return (aus & maske) == maske;
    }
    void Aufnehmen(const std::vector<double>& w, std::uint16_t ziele);
    void PagodenFuer(B zielMenge);
    // Stores a verdict; a table that should grow stops the threads, so that it can double
    // while no one uses it, and the search starts again with all it knew.
    void Merken(B schluessel, bool gewonnen) {
        m_tafel.Speichere(schluessel, gewonnen);
        if (m_tafel.SollWachsen() && !m_wachsen.exchange(true)) m_stopp = true;
    }

    int m_loecher = 0;
    std::vector<int> m_feldVon;
    std::vector<Sprung<B>> m_spruenge;
    int m_symmetrien = 1;
    std::vector<B> m_sprungBilder;  // [j * HoechstSymmetrien + k]: bits of jump j in image k
    std::vector<std::array<int, HoechstSymmetrien>> m_lochBild;  // [hole][k]
    B m_zielBit = 0;
    bool m_mitZiel = false;

    // The goal cells the pagodas were made for, as holes and as the bits of all of them.
    B m_pagodenZiele = 0;
    std::vector<int> m_zielListe;
    std::uint16_t m_alleZiele = 0;
    Pagoden m_pagoden;
    std::vector<Lochsprung> m_sprungLoecher;  // [jump]
    // Without a target and with several goal cells, the search heads for one at a time, with
    // the weights of that cell alone, which rule out far more: a position reaches the goal if
    // it reaches one of them. Its verdicts are stored with the cell, marked in the bits above
    // the holes ([cell][k]: the mark of its image k, numbered among all images of goal cells).
    bool m_jeZiel = false;
    std::vector<std::array<B, HoechstSymmetrien>> m_zielMarke;
    std::vector<int> m_ordnung;  // [cell]: the pagoda that orders the moves towards it

    B SchluesselVon(B stellung) const { return m_byteBilder.Kanonisch(stellung); }
    void RueckwaertsFuer(B zielMenge);
    void Vertiefen(std::size_t bis);
    std::vector<B> m_schicht;             // the positions of m_rueckSteine pegs in the set
    schnell::ByteBilder<B> m_byteBilder;  // of the symmetries that keep the target
    std::vector<std::vector<std::uint16_t>> m_landend;  // [hole]: the jumps that land there
    B m_rueckZiele = 0;
    int m_rueckSteine = 0;
    // Every position of at most m_rueckSteine pegs that can reach one peg on a cell of
    // m_rueckZiele, by its key; positions of so few pegs are looked up, not searched.
    Menge<B> m_rueck;

    Tafel<B> m_tafel;
    const std::atomic<bool>* m_abbruch = nullptr;
    std::atomic<bool> m_stopp{false};      // the verdict is known or the table grows: threads end
    std::atomic<bool> m_wachsen{false};    // the table should double
    std::atomic<bool> m_vertiefen{false};  // the set found backwards should take more layers
};

// The holes, the jumps in the order of the searches and the symmetries of the shape come from
// the fast search's geometry. Of its symmetries only those that keep the target stay: they
// keep the goal, so a position and its images have the same verdict.
template <typename B>
GerichtMit<B>::GerichtMit(const Spielstand& s, const Geometrie& g, std::size_t speicherBytes)
    : m_tafel(speicherBytes) {
    geometrie = g;
    const schnell::Aufbau<B> aufbau(s);
    m_feldVon = aufbau.feldVon;
    m_loecher = aufbau.loecher;
    for (const schnell::Sprung<B>& sp : aufbau.spruenge) {
        const B von = sp.alle & ~sp.ueber & ~sp.nach;
        m_spruenge.push_back({sp.alle, static_cast<B>(von | sp.ueber), sp.von, sp.ueberFeld,
                              sp.nachFeld, sp.richtung, static_cast<std::uint8_t>(BitNummer(von)),
                              static_cast<std::uint8_t>(BitNummer(sp.ueber)),
                              static_cast<std::uint8_t>(BitNummer(sp.nach))});
    }
    for (int art = 0; art < 2; ++art) {
        // the point, n times its row and column
        int zeilen = 0, spalten = 0;
        for (int feld : m_feldVon) {
            zeilen += Zeile(feld);
            spalten += Spalte(feld);
        }
        const int n = std::max(1, m_loecher);
        if (art == 1 && g.ziel != 0) {
            zeilen = (zeilen + Zeile(g.ziel) * n) / 2;
            spalten = (spalten + Spalte(g.ziel) * n) / 2;
        }
        auto ferne = [&](int feld) {  // squared distance from the point, times n squared
            const int dz = Zeile(feld) * n - zeilen, ds = Spalte(feld) * n - spalten;
            return dz * dz + ds * ds;
        };
        for (Sprung<B>& sp : m_spruenge)
            sp.einwaerts[art] = static_cast<std::int32_t>(
                (ferne(sp.von) + ferne(sp.ueber) - ferne(sp.nach)) / (n * n));
    }

    m_mitZiel = g.ziel != 0;
    int zielLoch = -1;
    for (int i = 0; i < m_loecher; ++i)
        if (m_mitZiel && m_feldVon[i] == g.ziel) zielLoch = i;
    if (zielLoch >= 0) m_zielBit = Bit<B>(zielLoch);

    std::vector<int> behalten;
    for (int k = 0; k < aufbau.g; ++k)
        if (m_loecher > 0 && (zielLoch < 0 || aufbau.abbildungen[k][zielLoch] == zielLoch))
            behalten.push_back(k);
    m_symmetrien = std::max(1, static_cast<int>(behalten.size()));
    m_lochBild.assign(m_loecher, {});
    for (int i = 0; i < m_loecher; ++i)
        for (std::size_t n = 0; n < behalten.size(); ++n)
            m_lochBild[i][n] = aufbau.abbildungen[behalten[n]][i];
    std::vector<std::vector<int>> behalteneBilder;
    for (int k : behalten)
        behalteneBilder.push_back(aufbau.abbildungen[k]);
    m_byteBilder = schnell::ByteBilder<B>(behalteneBilder, m_loecher);
    m_landend.assign(m_loecher, {});
    for (std::size_t j = 0; j < m_spruenge.size(); ++j)
        m_landend[m_spruenge[j].nachLoch].push_back(static_cast<std::uint16_t>(j));
    for (const Sprung<B>& sp : m_spruenge)
        m_sprungLoecher.push_back({sp.vonLoch, sp.ueberLoch, sp.nachLoch});
    m_sprungBilder.assign(m_spruenge.size() * HoechstSymmetrien, B{0});
    for (std::size_t j = 0; j < m_spruenge.size(); ++j)
        for (std::size_t n = 0; n < behalten.size(); ++n)
            m_sprungBilder[j * HoechstSymmetrien + n] =
                static_cast<B>(aufbau.sprungBilder[j * aufbau.g + behalten[n]]);
}

// Takes weights rounded and mended, when they rule out their goal cells at all.
template <typename B>
void GerichtMit<B>::Aufnehmen(const std::vector<double>& w, std::uint16_t ziele) {
    const auto gerundet = PagodeRunden(w, m_sprungLoecher);
    if (!gerundet || m_pagoden.anzahl >= HoechstPagoden) return;
    const std::vector<std::int64_t>& g = *gerundet;
    std::int64_t schwelle = std::numeric_limits<std::int64_t>::max();
    for (std::size_t t = 0; t < m_zielListe.size(); ++t)
        if ((ziele >> t) & 1) schwelle = std::min(schwelle, g[m_zielListe[t]]);
    if (schwelle <= 0 || schwelle == std::numeric_limits<std::int64_t>::max()) return;
    Pagoden& p = m_pagoden;
    const int k = p.anzahl++;
    for (int i = 0; i < m_loecher; ++i)
        p.wert[i][k] = g[i];
    for (std::size_t j = 0; j < m_sprungLoecher.size(); ++j) {
        const Lochsprung& sp = m_sprungLoecher[j];
        p.aenderung[j][k] = g[sp.nach] - g[sp.von] - g[sp.ueber];
    }
    p.schwelle[k] = schwelle;
    p.ziele[k] = ziele;
}

// Conway's weight: the golden ratio's inverse s (s^2 + s = 1) to the power of the distance to
// the nearest goal cell. A jump towards that cell keeps the sum, every other jump lowers it,
// and one peg on a goal cell weighs 1. With several goal cells also one such weight for each
// of them, which together rule out more: a position must reach one of them. The first weight
// also orders the moves. A new set of goal cells starts the list afresh.
template <typename B>
void GerichtMit<B>::PagodenFuer(B zielMenge) {
    if (zielMenge == m_pagodenZiele && m_pagoden.anzahl > 0) return;
    m_pagodenZiele = zielMenge;
    m_zielListe.clear();
    for (int t = 0; t < m_loecher; ++t)
        if ((zielMenge >> t) & 1) m_zielListe.push_back(t);
    m_alleZiele = static_cast<std::uint16_t>((1u << m_zielListe.size()) - 1);
    m_pagoden = Pagoden{};
    m_pagoden.wert.assign(static_cast<std::size_t>(m_loecher), {});
    m_pagoden.aenderung.assign(m_sprungLoecher.size(), {});
    const double s = (std::sqrt(5.0) - 1) / 2;
    auto conway = [&](std::uint16_t ziele) {
        std::vector<double> w(static_cast<std::size_t>(m_loecher));
        for (int i = 0; i < m_loecher; ++i) {
            int abstand = 99;
            for (std::size_t t = 0; t < m_zielListe.size(); ++t) {
                if (!((ziele >> t) & 1)) continue;
                const int ziel = m_feldVon[m_zielListe[t]];
                abstand = std::min(abstand, std::abs(Zeile(m_feldVon[i]) - Zeile(ziel)) +
                                                std::abs(Spalte(m_feldVon[i]) - Spalte(ziel)));
            }
            w[i] = std::pow(s, abstand);
        }
        Aufnehmen(w, ziele);
    };
    conway(m_alleZiele);
    m_ordnung.assign(m_zielListe.size(), 0);
    if (m_zielListe.size() > 1)
        for (std::size_t t = 0; t < m_zielListe.size(); ++t) {
            m_ordnung[t] = m_pagoden.anzahl;
            conway(static_cast<std::uint16_t>(1u << t));
        }

    // The marks: the images of the goal cells numbered from 1, above the holes.
    std::vector<int> bilder;
    for (int t : m_zielListe)
        for (int k = 0; k < m_symmetrien; ++k)
            if (std::find(bilder.begin(), bilder.end(), m_lochBild[t][k]) == bilder.end())
                bilder.push_back(m_lochBild[t][k]);
    const int markenBits = std::bit_width(bilder.size());
    m_jeZiel = !m_mitZiel && m_zielListe.size() > 1 && m_loecher + markenBits < BitBreite<B> - 1 &&
               static_cast<int>(m_ordnung.size()) == static_cast<int>(m_zielListe.size()) &&
               m_pagoden.anzahl == 1 + static_cast<int>(m_zielListe.size());
    m_zielMarke.assign(m_zielListe.size(), {});
    for (std::size_t t = 0; t < m_zielListe.size(); ++t)
        for (int k = 0; k < m_symmetrien; ++k) {
            const auto nummer =
                std::find(bilder.begin(), bilder.end(), m_lochBild[m_zielListe[t]][k]) -
                bilder.begin();
            m_zielMarke[t][k] = static_cast<B>(static_cast<B>(nummer + 1) << m_loecher);
        }
}

// Backwards from one peg on each goal cell, layer by layer, while the layers stay small: a move
// played backwards takes a peg off its landing hole and sets the two holes it came over. The
// goal cells are closed under the symmetries, so the set holds every image of a position with
// it and the keys can be looked up. Only whole layers count.
template <typename B>
void GerichtMit<B>::RueckwaertsFuer(B zielMenge) {
    B ziele = 0;
    for (int t = 0; t < m_loecher; ++t)
        if ((zielMenge >> t) & 1)
            for (int k = 0; k < m_symmetrien; ++k)
                ziele |= Bit<B>(m_lochBild[t][k]);
    if (ziele == m_rueckZiele && m_rueckSteine > 0) return;
    m_rueckZiele = ziele;
    m_rueckSteine = 0;
    m_rueck.Leeren(12);
    m_schicht.clear();
    for (int t = 0; t < m_loecher; ++t)
        if ((ziele >> t) & 1) {
            const B schluessel = SchluesselVon(Bit<B>(t));
            if (m_rueck.Einfuegen(schluessel)) m_schicht.push_back(schluessel);
        }
    m_rueckSteine = 1;
    Vertiefen(RueckAnfang);
}

// Adds layers until the set holds `bis` positions or more, or the goal has no more.
template <typename B>
void GerichtMit<B>::Vertiefen(std::size_t bis) {
    bis = std::min(bis, RueckHoechstens);
    std::vector<B> naechste;
    while (m_rueck.Anzahl() < bis && !m_schicht.empty() && m_rueckSteine + 1 < m_loecher) {
        const std::vector<B>& schicht = m_schicht;
        for (B stellung : schicht)
            for (B rest = stellung; rest != 0; rest &= rest - 1)
                for (std::uint16_t j : m_landend[BitNummer(rest)]) {
                    const Sprung<B>& sp = m_spruenge[j];
                    if ((stellung & sp.alle) != (sp.alle & ~sp.davor)) continue;
                    const B schluessel = SchluesselVon(stellung ^ sp.alle);
                    if (m_rueck.Einfuegen(schluessel)) naechste.push_back(schluessel);
                }
        m_schicht.swap(naechste);
        naechste.clear();
        ++m_rueckSteine;
    }
}

// Every thread tries the heaviest child first (a jump towards the goal keeps the weight, so it
// heads for the goal), each thread and each run breaking ties its own way: the threads spread
// over the tree and share what they decide. The order does not change the verdict; the hint's
// order of the searches is kept at the root alone.
template <typename B>
bool GerichtMit<B>::Loesbar(Faden& f, const Bilder& stellung, int steine, const Gewichte& gewicht) {
    const B pos = stellung.b[0];
    if (steine == 1) return !m_mitZiel || (pos & m_zielBit) != 0;
    if (steine <= m_rueckSteine) return m_rueck.Enthaelt(Schluessel(stellung));
    if (Gestoppt(f)) return false;

    const bool merken = steine >= MindestSteine;
    B schluessel = 0;
    if (merken) {
        schluessel = Schluessel(stellung, f.ziel);
        const auto wissen = m_tafel.Finde(schluessel);
        if (wissen != Tafel<B>::Wissen::Unbekannt) return wissen == Tafel<B>::Wissen::Gewonnen;
    }

    const std::uint16_t maske = Maske(f.ziel);
    const int ordnung = f.ziel < 0 ? 0 : m_ordnung[static_cast<std::size_t>(f.ziel)];
    Kandidat kinder[HoechstKinder];
    int anzahl = 0;
    Gewichte neu{};
    for (std::size_t j = 0; j < m_spruenge.size(); ++j) {
        const Sprung<B>& sp = m_spruenge[j];
        if ((pos & sp.alle) != sp.davor) continue;
        Nachher(gewicht, j, neu);
        if (Widerlegt(neu, maske)) continue;
        const std::uint64_t saat = static_cast<std::uint64_t>(f.nummer) * 0x2545F4914F6CDD1Dull +
                                   static_cast<std::uint64_t>(f.lauf) + 1;
        // the first run of thread 0 keeps the order of the searches: another way again
        const std::uint64_t zufall = (j + 1) * 0x9E3779B97F4A7C15ull * saat;
        std::int64_t wert;
        if (f.nummer == 0 && (f.lauf == 0 || f.grenze == 0))
            wert = -static_cast<std::int64_t>(j);
        else if ((f.nummer + f.lauf) % 2 == 0 || m_mitZiel)
            wert = (static_cast<std::int64_t>(sp.einwaerts[(f.nummer + f.lauf) % 2]) << 32) +
                   static_cast<std::int64_t>(zufall >> 34);
        else  // without a target the second point is the middle again: the weight instead
            wert = neu.w[ordnung] + static_cast<std::int64_t>(zufall >> 34);
        int i = anzahl++;
        for (; i > 0 && kinder[i - 1].wert < wert; --i)
            kinder[i] = kinder[i - 1];
        kinder[i] = {wert, static_cast<std::uint16_t>(j)};
    }

    Bilder kind;
    // What the children look up is fetched while the first ones are searched.
    if (steine - 1 > m_rueckSteine && steine - 1 > 1) {
        if (steine - 1 >= MindestSteine)
            for (int i = 0; i < anzahl; ++i) {
                Kind(stellung, kinder[i].sprung, kind);
                m_tafel.Vorladen(Schluessel(kind, f.ziel));
            }
    } else if (steine - 1 > 1) {
        for (int i = 0; i < anzahl; ++i) {
            Kind(stellung, kinder[i].sprung, kind);
            m_rueck.Vorladen(Schluessel(kind));
        }
    }
    for (int i = 0; i < anzahl; ++i) {
        Kind(stellung, kinder[i].sprung, kind);
        Nachher(gewicht, kinder[i].sprung, neu);
        if (Loesbar(f, kind, steine - 1, neu)) {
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
    m_abbruch = abbruch;
    if (sizeof(B) > 8) faeden = 1;

    B pos = 0;
    for (int i = 0; i < m_loecher; ++i)
        if (s.Brett[m_feldVon[i]] == Stein) pos |= Bit<B>(i);
    const int steine = Einsen(pos);
    if (steine <= 1 || (m_mitZiel && m_zielBit == 0)) return ergebnis;

    // The class of the position after the moves to go: a single peg can only stand on a cell
    // whose classes are the one odd count of each kind.
    std::array<int, 3> summe{}, differenz{};
    for (int i = 0; i < m_loecher; ++i) {
        if (!((pos >> i) & 1)) continue;
        ++summe[KlasseSumme(m_feldVon[i])];
        ++differenz[KlasseDifferenz(m_feldVon[i])];
    }
    const int wende = (steine - 1) % 2;
    B zielMenge = 0;
    for (int t = 0; t < m_loecher; ++t) {
        const B bit = Bit<B>(t);
        if (m_mitZiel && bit != m_zielBit) continue;
        bool passt = true;
        for (int k = 0; k < 3; ++k) {
            const bool ungeradeSumme = (summe[k] + wende) % 2 == 1;
            const bool ungeradeDifferenz = (differenz[k] + wende) % 2 == 1;
            passt = passt && ungeradeSumme == (KlasseSumme(m_feldVon[t]) == k) &&
                    ungeradeDifferenz == (KlasseDifferenz(m_feldVon[t]) == k);
        }
        if (passt) zielMenge |= bit;
    }
    if (zielMenge == 0) return ergebnis;

    PagodenFuer(zielMenge);
    Gewichte gewicht{};
    Wiegen(pos, gewicht);
    if (Widerlegt(gewicht, m_alleZiele)) return ergebnis;
    RueckwaertsFuer(zielMenge);

    Bilder wurzel;
    wurzel.b.fill(0);
    for (int i = 0; i < m_loecher; ++i)
        if ((pos >> i) & 1)
            for (int k = 0; k < m_symmetrien; ++k)
                wurzel.b[k] |= Bit<B>(m_lochBild[i][k]);
    const B schluessel = Schluessel(wurzel);
    const bool merken = steine >= MindestSteine;
    const auto wissen = merken ? m_tafel.Finde(schluessel) : Tafel<B>::Wissen::Unbekannt;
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
        m_stopp = true;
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
            // the way that also finds solutions that no short run meets. With several goal
            // cells the later runs try them one at a time, each up to the limit, and all at
            // once, up to the limit of all of them; a way that ends tells for its cell (or,
            // all at once, for the position).
            auto& [lauf, grenze] = laeufe[static_cast<std::size_t>(nummer)];
            bool wert = false;
            const bool vollstaendig = nummer == 0 && faeden > 1;
            for (;; grenze *= 2, ++lauf) {
                const int ziele = m_jeZiel && !vollstaendig && lauf >= jeZielAbLauf
                                      ? static_cast<int>(m_zielListe.size())
                                      : 0;
                f.lauf = lauf;
                f.grenze = vollstaendig ? 0 : grenze;
                f.knoten = 0;
                f.gestoppt = false;
                if (ziele == 0) {
                    wert = Loesbar(f, wurzel, steine, gewicht);
                } else {
                    bool alleVerloren = true;
                    wert = false;
                    // the cells one at a time, then (-1) all at once, as with a target
                    for (int n = 0; n <= ziele && !wert; ++n) {
                        f.ziel = (n + nummer) % (ziele + 1);
                        if (f.ziel == ziele) f.ziel = -1;
                        f.gestoppt = false;
                        const std::uint64_t vorher = f.knoten;
                        // all at once may use as much as the cells one at a time together
                        f.grenze = vorher + (f.ziel < 0 ? grenze * ziele : grenze);
                        wert = Loesbar(f, wurzel, steine, gewicht);
                        if (!f.gestoppt) {
                            if (f.ziel < 0 && !wert) {
                                alleVerloren = true;
                                break;
                            }
                            alleVerloren = alleVerloren && !wert;
                            continue;
                        }
                        alleVerloren = false;
                        if (m_stopp.load() || (m_abbruch && m_abbruch->load())) break;
                    }
                    f.ziel = -1;
                    f.gestoppt = !wert && !alleVerloren;
                    if (m_stopp.load() || (m_abbruch && m_abbruch->load())) f.gestoppt = true;
                }
                if (!f.gestoppt) break;
                if (m_stopp.load() || (m_abbruch && m_abbruch->load())) return;
                // A long search is worth more layers backwards, as long as they cost less than
                // the runs so far.
                const std::uint64_t bisher = gesamt += f.knoten;
                if (bisher >= RueckPreis * m_rueck.Anzahl() && m_rueck.Anzahl() < RueckHoechstens &&
                    !m_schicht.empty() && !m_vertiefen.exchange(true)) {
                    grenze *= 2;
                    ++lauf;
                    m_stopp = true;
                    return;
                }
            }
            if (merken) m_tafel.Speichere(schluessel, wert);
            // a helper's win does not give the hint: thread 0 goes on
            if (wert && mitTipp) return;
            entscheiden(wert, std::nullopt);
            return;
        }
        Bilder kind;
        for (std::size_t j = 0; j < m_spruenge.size(); ++j) {
            const Sprung<B>& sp = m_spruenge[j];
            if ((pos & sp.alle) != sp.davor) continue;
            Gewichte neu{};
            Nachher(gewicht, j, neu);
            if (Widerlegt(neu, m_alleZiele)) continue;
            Kind(wurzel, j, kind);
            const bool gut = Loesbar(f, kind, steine - 1, neu);
            if (f.gestoppt) return;
            if (gut) {
                if (merken) m_tafel.Speichere(schluessel, true);
                entscheiden(true, TippZug{sp.von, sp.ueber, sp.nach, sp.richtung});
                return;
            }
        }
        if (merken) m_tafel.Speichere(schluessel, false);
        entscheiden(false, std::nullopt);
    };
    for (;;) {
        m_stopp = false;
        m_wachsen = false;
        m_vertiefen = false;
        std::vector<std::thread> helfer;
        for (int nummer = 1; nummer < faeden; ++nummer)
            helfer.emplace_back(suchen, nummer);
        suchen(0);
        for (std::thread& t : helfer)
            t.join();
        if (entschieden || !(m_wachsen || m_vertiefen) || (abbruch && abbruch->load())) break;
        if (m_wachsen) m_tafel.Verdoppeln();
        if (m_vertiefen) Vertiefen(2 * m_rueck.Anzahl());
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

Richter::Richter(RichterOptionen optionen) : m_optionen(optionen) {}
Richter::~Richter() = default;

UrteilErgebnis Richter::Urteilen(const Spielstand& s, bool mitTipp,
                                 const std::atomic<bool>* abbruch) {
    const Geometrie g = GeometrieVon(s);
    if (!m_gericht || !(m_gericht->geometrie == g)) {
        m_gericht.reset();  // free the old table before the new one is made
        const int loecher = static_cast<int>(std::count(g.loch.begin(), g.loch.end(), true));
        if (loecher < 64)
            m_gericht = std::make_unique<GerichtMit<std::uint64_t>>(s, g, m_optionen.speicherBytes);
        else
            m_gericht = std::make_unique<GerichtMit<Lochbits>>(s, g, m_optionen.speicherBytes);
    }
    m_gericht->jeZielAbLauf = m_optionen.jeZielAbLauf;
    return m_gericht->Urteilen(s, mitTipp, std::max(1, m_optionen.faeden), abbruch);
}

std::uint64_t Richter::Gespeichert() const {
    return m_gericht ? m_gericht->Gespeichert() : 0;
}

UrteilErgebnis UrteilFaellen(const Spielstand& s, bool mitTipp) {
    Richter richter(RichterOptionen{std::size_t{64} << 20, 1});
    return richter.Urteilen(s, mitTipp);
}

}  // namespace einsiedler
