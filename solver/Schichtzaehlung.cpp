#include "solver/Schichtzaehlung.h"

#include <sched.h>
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

#include "solver/Bitbrett.h"
#include "solver/Klassen.h"
#include "solver/Schichtspeicher.h"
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

using namespace schichten;
using Schluessel = std::uint64_t;  // bit i: hole i holds a peg
using Uhr = std::chrono::steady_clock;

constexpr int HoechstLoecher = 44;
using schnell::HoechstKinder;
using schnell::HoechstSymmetrien;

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
    schnell::ByteBilder<Schluessel> bilder;
    std::vector<Schluessel> sprungBilder;  // [j * g + k]
    // the moves found by shifts where the grid fits (see schnell::Gitter)
    bool gitter = false;
    schnell::ByteBilder<std::uint64_t> zumGitter;  // a key's holes as grid bits
    std::uint64_t gitterLoecher = 0, gitterBeweglich = 0;
    std::array<int, 5> verschiebung{};
    std::vector<std::int16_t> sprungNr;  // [bit * 4 + direction - 1]: jump index

    Geometrie(const Spielstand& s, bool zielTreu);

    Schluessel Bild(int k, Schluessel x) const { return bilder.Bild(k, x); }
    Schluessel Kanonisch(Schluessel x) const { return bilder.Kanonisch(x); }

    // Every legal jump of `p`, in any order.
    template <typename Tue>
    void JederSprung(Schluessel p, Tue&& tue) const {
        if (gitter) {
            const std::uint64_t q = zumGitter.Bild(0, p);
            const std::uint64_t leer = gitterLoecher & ~q;
            for (int d = 1; d <= 4; ++d) {
                const int v = verschiebung[d];
                std::uint64_t von =
                    v > 0 ? q & (q >> v) & (leer >> (2 * v)) : q & (q << -v) & (leer << (-2 * v));
                for (von &= gitterBeweglich; von != 0; von &= von - 1)
                    tue(sprungNr[__builtin_ctzll(von) * 4 + d - 1]);
            }
            return;
        }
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

    bilder = schnell::ByteBilder<Schluessel>(abbildungen, loecher);
    for (const Sprung& sp : spruenge)
        for (int k = 0; k < g; ++k)
            sprungBilder.push_back(Bild(k, sp.alle));

    const schnell::Gitter raster = schnell::GitterVon(feldVon);
    gitter = !raster.bit.empty();
    if (!gitter) return;
    zumGitter = schnell::ByteBilder<std::uint64_t>({raster.bit}, loecher);
    gitterLoecher = zumGitter.Bild(0, alle);
    gitterBeweglich = zumGitter.Bild(0, beweglich);
    verschiebung = raster.verschiebung;
    sprungNr.assign(64 * 4, -1);
    for (std::size_t j = 0; j < spruenge.size(); ++j)
        sprungNr[raster.bit[__builtin_ctzll(spruenge[j].von)] * 4 + spruenge[j].richtung - 1] =
            static_cast<std::int16_t>(j);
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
          // 256 buckets: each thread's open inbox blocks, one per bucket, stay in its cache, the
          // tables of the large layers fill huge pages, and a rest has at most 30 bits
          m_fachBits(std::max({geo.loecher - 30, std::min(geo.loecher - 18, 8), 0})),
          m_restBits(geo.loecher - m_fachBits),
          m_faeden(std::max(optionen.faeden, 1)),
          m_postBytes(
              std::max(Postfach::Angebrochen(m_faeden, std::size_t{1} << m_fachBits) * 4,
                       std::clamp<std::size_t>(optionen.speicherBytes / 32, 32 << 20, 256 << 20))),
          m_puffer(m_faeden),
          m_kinder(m_faeden) {}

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
                const Schicht::Zelle eins(rest, 1);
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
            if (!Ausbreiten(
                    *alt, *neu, d, ueberlauf,
                    static_cast<std::size_t>(naechste * sizeof(Schicht::Zelle) / Fuellung))) {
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
        // one peg: a single bit set (without a popcount instruction, which a build for any
        // x86-64 does not have, the sweep would call a library function for it at each parent)
        return k != 0 && (k & (k - 1)) == 0 && (!m_geo.mitZiel || k == m_geo.ziel);
    }

    // The load the tables of a layer are given room for at first; they grow at 19/20, which
    // costs little as they take their entries in the order of their lines.
    static constexpr double Fuellung = 0.9;

    struct alignas(64) Summen {
        Zaehler128 summe = 0, spiele = 0, loesungen = 0;
        bool ueberlauf = false;
    };

    // The classes von .. bis of bucket `fach` of the parent layer into the inbox, their counts
    // into `s`; false when the inbox has no memory left. G: the number of symmetries.
    template <int G>
    bool Eltern(const Schicht::Fach& f, std::size_t fach, std::uint32_t von, std::uint32_t bis,
                int nummer, Summen& s) {
        Postfach& post = *m_post;
        bool gut = true;
        std::array<Schluessel, G> bilder;
        // The children of some hundred parents are gathered first and then put into the inbox
        // in a loop of their own: its stores wait on nothing but each other there, where amid the
        // sweep each waited on the long chain that finds the child's key (a third less time).
        constexpr int Sammeln = 8192;
        std::vector<Postfach::Brief>& kinder = m_kinder[nummer];
        if (kinder.size() < Sammeln + 2 * HoechstKinder) kinder.resize(Sammeln + 2 * HoechstKinder);
        int n = 0;
        auto weiter = [&] {
            gut &= post.Ablegen(nummer, kinder.data(), n);
            n = 0;
        };
        for (std::uint32_t i = von; i < bis; ++i) {
            const Eintrag e = Schicht::Lesen(f, i);
            const Schluessel k = Zurueck(fach, e.rest);
            const Zaehler128 zahl = Zahl(e);
            s.summe += zahl;
            if (IstZiel(k)) s.loesungen += zahl;
            m_geo.bilder.Bilder<G>(k, bilder);
            const int vorher = n;
            m_geo.JederSprung(
                k, [&](int j) __attribute__((always_inline)) {
                    const Schluessel* sb = &m_geo.sprungBilder[static_cast<std::size_t>(j) * G];
                    Schluessel kind = bilder[0] ^ sb[0];
                    for (int b = 1; b < G; ++b)
                        kind = std::min(kind, bilder[b] ^ sb[b]);
                    const auto [ziel, rest] = Ort(kind);
                    kinder[n++] = {static_cast<std::uint32_t>(ziel), Schicht::Zelle(rest, e.tief)};
                    if (e.hoch != 0)
                        kinder[n++] = {static_cast<std::uint32_t>(ziel),
                                       Schicht::Zelle(rest | Schicht::HochMarke, e.hoch)};
                });
            if (n == vorher) s.spiele += zahl;
            if (n >= Sammeln) weiter();
        }
        weiter();
        return gut;
    }

    // The bytes the inbox may fill in the next slice. The more children a slice gathers, the
    // fewer times each table is walked: up to half the expected tables of the new layer, the
    // inbox takes what the budget leaves as the parent layer's buckets are freed, but for a
    // quarter of those tables, should they grow beyond their guess, and the threads' buffers.
    std::size_t PostBytes(const Postfach& post, std::size_t tabellenBytes) const {
        const double frei = static_cast<double>(m_konto.budget) -
                            static_cast<double>(m_konto.bytes.load()) +
                            static_cast<double>(post.Gehalten()) -
                            static_cast<double>(tabellenBytes) / 4 - (128 << 20);
        // each thread's buffer has room for up to about twice a bucket's share of the inbox
        const double mitPuffern =
            frei / (1 + 2 * static_cast<double>(m_faeden) / (1 << m_fachBits));
        return static_cast<std::size_t>(
            std::clamp(mitPuffern, static_cast<double>(m_postBytes),
                       std::max(static_cast<double>(m_postBytes), tabellenBytes / 2.0)));
    }

    // The children of every class of `alt` into `neu`; the sums of `alt` into `d`. Slice by
    // slice: the threads sweep parent buckets until the inbox is full, then empty it bucket by
    // bucket into the tables.
    bool Ausbreiten(Schicht& alt, Schicht& neu, Durchlauf& d, bool& ueberlauf,
                    std::size_t tabellenBytes) {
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
        std::vector<Summen> summen(faeden);
        auto schluss = [&] { return fehlschlag.load(std::memory_order_relaxed) || Abgebrochen(); };
        while (naechstes.load() < stuecke && !schluss()) {
            post.Begrenzen(PostBytes(post, tabellenBytes));
            Parallel(
                faeden,
                [&](int nummer) {
                    Summen& s = summen[nummer];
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
                        // the symmetries kept form a group of the square's: 1, 2, 4 or 8
                        bool gut = true;
                        switch (m_geo.g) {
                            case 1: gut = Eltern<1>(f, fach, von, bis, nummer, s); break;
                            case 2: gut = Eltern<2>(f, fach, von, bis, nummer, s); break;
                            case 4: gut = Eltern<4>(f, fach, von, bis, nummer, s); break;
                            default: gut = Eltern<8>(f, fach, von, bis, nummer, s); break;
                        }
                        if (!gut) fehlschlag = true;
                        if (offen[fach].fetch_sub(1) == 1 && !m_behalten) alt.Freigeben(fach);
                    }
                },
                [&] { Melden(); });
            std::atomic<std::size_t> naechstesZiel{0};
            Parallel(
                faeden,
                [&](int nummer) {
                    // kept from slice to slice: a fresh one would fault in its pages each time
                    Schicht::Geordnet& geordnet = m_puffer[nummer];
                    for (std::size_t fach; (fach = naechstesZiel.fetch_add(1)) < neu.Faecher();) {
                        if (schluss()) break;
                        const std::size_t vorher = geordnet.Bytes();
                        geordnet.Ordnen([&](auto&& tue) { post.Lesen(fach, tue); },
                                        post.Anzahl(fach));
                        m_konto.Buchen(static_cast<std::int64_t>(geordnet.Bytes() - vorher));
                        if (!neu.Einfuegen(neu[fach], geordnet.Lesen(), geordnet.Anzahl(),
                                           summen[nummer].ueberlauf))
                            fehlschlag = true;
                    }
                },
                [&] { Melden(); });
            post.Zuruecksetzen();
        }
        post.Begrenzen(m_postBytes);
        for (Schicht::Geordnet& puffer : m_puffer) {
            m_konto.Buchen(-static_cast<std::int64_t>(puffer.Bytes()));
            puffer.Freigeben();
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
    std::vector<Schicht::Geordnet> m_puffer;             // per thread: a bucket's children by line
    std::vector<std::vector<Postfach::Brief>> m_kinder;  // per thread: children bound for the inbox
    bool m_behalten = false;
    std::atomic<bool> m_abgebrochen{false};
    SchichtStand m_stand;
    Uhr::time_point m_letzteMeldung = Uhr::now();
};

// The positions found to have no solution, as a lossy set: losing one only costs a search again.
// It starts small and doubles while half full, up to its share of the budget: a table of
// gigabytes costs seconds of page faults, where most searches need a few megabytes.
class FehlTabelle {
  public:
    FehlTabelle(std::size_t bytes, Konto& konto) : m_konto(konto) {
        m_hoechstPlaetze = 1 << 10;
        while (m_hoechstPlaetze * 2 * sizeof(std::uint64_t) <= bytes &&
               m_hoechstPlaetze < (std::size_t{1} << 34))
            m_hoechstPlaetze *= 2;
        const std::size_t plaetze = std::min<std::size_t>(m_hoechstPlaetze, 1 << 22);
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
        if (m_anzahl * 2 > m_maske && m_maske + 1 < m_hoechstPlaetze) Verdoppeln();
        Eintragen(k);
    }
    std::uint64_t Anzahl() const { return m_anzahl; }

  private:
    void Eintragen(Schluessel k) {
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

    // Without the memory it stays as it is.
    void Verdoppeln() {
        const std::size_t alt = m_maske + 1;
        auto* neu = static_cast<std::uint64_t*>(Holen(2 * alt * sizeof(std::uint64_t), m_konto));
        if (neu == nullptr) {
            m_hoechstPlaetze = alt;
            return;
        }
        std::uint64_t* woerter = m_woerter;
        m_woerter = neu;
        m_maske = 2 * alt - 1;
        m_anzahl = 0;
        for (std::size_t i = 0; i < alt; ++i)
            if (woerter[i] != 0) Eintragen(woerter[i] - 1);
        Abgeben(woerter, alt * sizeof(std::uint64_t), m_konto);
    }

    static std::uint64_t Streuen(Schluessel k) {
        k ^= k >> 31;
        k *= 0x9E3779B97F4A7C15ull;
        return k ^ (k >> 29);
    }
    std::uint64_t* m_woerter = nullptr;
    std::uint64_t m_maske = 0;
    std::uint64_t m_anzahl = 0;
    std::size_t m_hoechstPlaetze = 0;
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
