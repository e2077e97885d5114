// The table search: a depth-first walk over bitboards in the order of the other searches, which
// adds the tries of a position already explored without a solution from the table instead of
// walking its subtree again. Helper threads explore later moves ahead of it into the same table.
#include "solver/tabelle/Tabellensuche.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "solver/bitbrett/Bilder.h"
#include "solver/bitbrett/Form.h"
#include "solver/bitbrett/Weg.h"
#include "solver/maschine/Mannschaft.h"
#include "solver/maschine/Takt.h"
#include "solver/tabelle/Aufbau.h"
#include "solver/tabelle/Helfer.h"
#include "solver/tabelle/Stellungstabelle.h"

namespace einsiedler {

namespace tabelle {
namespace {

using bitbrett::HoechstKinder;
using bitbrett::KindBilder;
using bitbrett::KindSchluessel;
using bitbrett::Sprung;
using bitbrett::Zug;

// Children with fewer moves to go are searched again rather than looked up: their subtrees
// are smaller than a cache miss.
constexpr int MindestRest = 3;

// The search on bitboards. Besides the position itself it carries its images under the
// symmetries of the board (those of the square that map holes to holes and the scan range to
// itself), each updated by the move's three bits, so the key of a child is the smallest image at
// the cost of a few XORs. The tries below a position without solution do not depend on the
// order of the search, so they are the same for all its images. Whether an image has a solution
// depends on the target; for that an entry keeps which cells of the target's orbit a last peg
// can reach from it.
//
// One thread's search. The main search (Helfer false) walks the tree in search order and is
// the only one to count; a helper explores a later sibling of the main search's path, its moves
// in reverse order so that it meets the main search rather than trailing it, and only stores
// what it fully explored.
template <typename Tabelle, typename B>
class Sucher {
  public:
    Sucher(const Aufbau<B>& a, Tabelle& tabelle, const SchnellOptionen& optionen, Verbund* verbund)
        : m_a(a),
          m_optionen(optionen),
          m_tabelle(tabelle),
          m_verbund(verbund),
          m_takt(optionen.abbruch) {
        m_bilder.assign(static_cast<std::size_t>(a.zuege + 2) * a.g, 0);
        m_gitter.assign(a.zuege + 2, 0);
        m_kinder.resize(static_cast<std::size_t>(a.zuege + 1) * HoechstKinder);
    }

    bool Suchen() {
        if (m_a.zuege == 0) return false;
        std::copy(m_a.startBilder.begin(), m_a.startBilder.end(), m_bilder.begin());
        m_gitter[0] = m_a.gitterStart;
        std::uint8_t erreicht = 0;
        switch (m_a.g) {
            case 1: return Erkunde<1, false>(0, m_a.zuege, erreicht);
            case 2: return Erkunde<2, false>(0, m_a.zuege, erreicht);
            case 4: return Erkunde<4, false>(0, m_a.zuege, erreicht);
            default: return Erkunde<8, false>(0, m_a.zuege, erreicht);
        }
    }

    void Helfen() {
        switch (m_a.g) {
            case 1: return HelferSchleife<1>();
            case 2: return HelferSchleife<2>();
            case 4: return HelferSchleife<4>();
            default: return HelferSchleife<8>();
        }
    }

    const Zug& ZugAufStufe(int stufe) const { return m_pfad[stufe]; }
    Zaehler128 Versuche() const { return m_versuche; }
    bool Abgebrochen() const { return m_abgebrochen; }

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
        if (m_a.gitter) return m_a.JederSprungAufGitter(m_gitter[tiefe], tue);
        return m_a.JederSprungInOrdnung(stellung, tue);
    }

    void Merke(int tiefe, const Sprung<B>& sp) {
        m_pfad[tiefe + 1] = {sp.vonFeld, sp.ueberFeld, sp.nachFeld, sp.richtung};
    }

    // The key of the position reached by jump j from the images at `bilder`.
    template <int G>
    void Schluessel(const B* bilder, int j, Kind& kind) const {
        kind.sprung = j;
        kind.griff =
            m_tabelle.Greife(KindSchluessel(bilder, m_a.template SprungBilder<G>(j), G, kind.bild));
    }

    void Speichern(const typename Tabelle::Griff& g, Zaehler128 versuche, std::uint8_t merkmal,
                   bool helfer) {
        // a helper never doubles the table: it stores, or replaces
        if (helfer) {
            m_tabelle.Speichere(g, versuche, merkmal, true);
            return;
        }
        Ablegen(m_tabelle, g, versuche, merkmal, [this] { Wachsen(); });
    }

    // Doubles the table while the helpers wait outside it.
    void Wachsen() {
        if (m_verbund == nullptr)
            m_tabelle.Verdoppeln();
        else
            m_verbund->OhneHelfer([this] { m_tabelle.Verdoppeln(); });
    }

    template <int G>
    void HelferSchleife() {
        m_verbund->Helfen<G>(m_aufgabe, m_bilder.data(), m_gitter.data(), [this] {
            m_abgebrochen = false;
            const int tiefe = m_aufgabe.tiefe + 1;
            const B* bilder = &m_bilder[static_cast<std::size_t>(m_aufgabe.tiefe) * G];
            Kind kind;
            Schluessel<G>(bilder, m_aufgabe.sprung, kind);
            Zaehler128 darunter;
            std::uint8_t merkmal;
            if (m_tabelle.Finde(kind.griff, darunter, merkmal)) return;
            KindBilder(bilder, m_a.template SprungBilder<G>(m_aufgabe.sprung), G,
                       &m_bilder[static_cast<std::size_t>(tiefe) * G]);
            m_gitter[tiefe] = m_gitter[m_aufgabe.tiefe] ^ m_a.spruenge[m_aufgabe.sprung].gitterAlle;
            std::uint8_t erreicht = 0;
            const Zaehler128 vorher = m_versuche;
            if (Erkunde<G, true>(tiefe, m_a.zuege - tiefe, erreicht) || m_abgebrochen) return;
            m_tabelle.Speichere(kind.griff, m_versuche - vorher, m_a.hin[kind.bild][erreicht],
                                true);
        });
    }

    // True when a solution lies below the position at `tiefe` (moves made so far); then the
    // path holds it from there down. `rest` is the number of moves still to make, at least 1.
    // Without a solution, `erreicht` gets the orbit cells that a last peg reaches.
    // G is the number of symmetries (a subgroup of the square's eight), fixed for the loops.
    template <int G, bool Helfer>
    bool Erkunde(int tiefe, int rest, std::uint8_t& erreicht) {
        if constexpr (Helfer) {
            if (m_verbund->Halt(m_aufgabe)) m_abgebrochen = true;
        } else if ((++m_knoten & 1023) == 0) {
            Pruefen();
        }
        if (m_abgebrochen) return false;
        const B* bilder = &m_bilder[static_cast<std::size_t>(tiefe) * G];
        const B stellung = bilder[0];
        erreicht = 0;
        if (rest == 1) {
            return JederSprung(tiefe, stellung, [&](int j) {
                const Sprung<B>& sp = m_a.spruenge[j];
                ++m_versuche;
                const B ende = stellung ^ sp.alle;
                if (!m_a.mitZiel || (ende & m_a.ziel) != 0) {
                    Merke(tiefe, sp);
                    return true;
                }
                if ((ende & m_a.orbitMaske) != 0) erreicht |= m_a.OrbitMenge(ende);
                return false;
            });
        }

        // First the legal moves and their keys, so the table's buckets load meanwhile.
        const bool nachschlagen = rest - 1 >= MindestRest;
        Kind* kinder = &m_kinder[static_cast<std::size_t>(tiefe) * HoechstKinder];
        int n = 0;
        JederSprung(tiefe, stellung, [&](int j) {
            Kind& kind = kinder[n++];
            kind.sprung = j;
            if (nachschlagen) {
                Schluessel<G>(bilder, j, kind);
                m_tabelle.Vorladen(kind.griff);
            }
            return false;
        });

        // The helpers learn of this node when one of them waits for work.
        bool angeboten = false;
        const bool anbietbar = !Helfer && m_verbund != nullptr && rest - 1 >= HelferRest &&
                               rest - 1 <= HelferHoechst && n > 1;
        struct Rueckzug {
            Verbund* verbund;
            int tiefe;
            const bool& aktiv;
            ~Rueckzug() {
                if (aktiv) verbund->Zurueckziehen(tiefe);
            }
        } rueckzug{m_verbund, tiefe, angeboten};

        bool loesbar = false;
        B* kindBilder = &m_bilder[static_cast<std::size_t>(tiefe + 1) * G];
        for (int schritt = 0; schritt < n; ++schritt) {
            const int i = Helfer ? n - 1 - schritt : schritt;
            const Kind& kind = kinder[i];
            ++m_versuche;
            std::uint8_t darunterErreicht = 0;
            if (nachschlagen) {
                if (angeboten) {
                    m_verbund->ImKind(tiefe, i);
                } else if (anbietbar && i + 1 < n && m_verbund->Hungrig()) {
                    m_verbund->Anbieten<G>(tiefe, kinder, n, i, bilder, m_gitter[tiefe]);
                    angeboten = true;
                }
                Zaehler128 darunter;
                std::uint8_t merkmal;
                if (m_tabelle.Finde(kind.griff, darunter, merkmal)) {
                    darunterErreicht = m_a.zurueck[kind.bild][merkmal];
                    // bit 0 is the target: set only when the child has a solution
                    if ((darunterErreicht & 1) == 0) {
                        m_versuche += darunter;
                        erreicht |= darunterErreicht;
                        continue;
                    }
                    if (Helfer) {
                        loesbar = true;
                        continue;
                    }
                }
            }
            KindBilder(bilder, m_a.template SprungBilder<G>(kind.sprung), G, kindBilder);
            m_gitter[tiefe + 1] = m_gitter[tiefe] ^ m_a.spruenge[kind.sprung].gitterAlle;
            const Zaehler128 vorher = m_versuche;
            if (Erkunde<G, Helfer>(tiefe + 1, rest - 1, darunterErreicht)) {
                // a helper goes on: the other moves may fail, and those it can store
                if (Helfer) {
                    loesbar = true;
                    continue;
                }
                Merke(tiefe, m_a.spruenge[kind.sprung]);
                return true;
            }
            if (m_abgebrochen) return false;
            erreicht |= darunterErreicht;
            if (nachschlagen) {
                Speichern(kind.griff, m_versuche - vorher, m_a.hin[kind.bild][darunterErreicht],
                          Helfer);
                // the subtree may have pushed the next bucket out of the cache
                const int weiter = Helfer ? i - 1 : i + 1;
                if (weiter >= 0 && weiter < n) m_tabelle.Vorladen(kinder[weiter].griff);
            }
        }
        return loesbar;
    }

    void Pruefen() {
        // the engine that raced for the budget has given its memory back
        if (m_optionen.freigabe != nullptr && !m_erweitert &&
            m_optionen.freigabe->load(std::memory_order_relaxed)) {
            m_erweitert = true;
            m_tabelle.Erweitern();
        }
        if (m_takt.Pruefen([this] {
                if (m_optionen.fortschritt)
                    m_optionen.fortschritt(m_versuche, m_tabelle.Gespeichert());
            }))
            m_abgebrochen = true;
    }

    const Aufbau<B>& m_a;
    const SchnellOptionen& m_optionen;
    Tabelle& m_tabelle;
    Verbund* m_verbund;
    std::vector<B> m_bilder;              // [tiefe * g + k]: image k of the position at tiefe
    std::vector<std::uint64_t> m_gitter;  // [tiefe]: the position on the grid
    std::vector<Kind> m_kinder;           // [tiefe * HoechstKinder + i]
    Zaehler128 m_versuche = 0;
    std::uint64_t m_knoten = 0;
    bool m_abgebrochen = false;
    bool m_erweitert = false;
    Takt m_takt;
    std::array<Zug, BrettZellen> m_pfad{};
    Aufgabe m_aufgabe;  // a helper's
};

template <typename Tabelle, typename B>
SchnellErgebnis Durchsuchen(Spielstand& s, bool& geloest, const SchnellOptionen& optionen,
                            const Aufbau<B>& aufbau, Tabelle& tabelle, int faeden) {
    if (optionen.tabelle) optionen.tabelle(tabelle.BudgetBytes());
    std::unique_ptr<Verbund> verbund;
    std::vector<std::unique_ptr<Sucher<Tabelle, B>>> helfer;
    std::optional<Helferteam> team;  // joined before the helpers and the Verbund go
    if (faeden > 1) {
        verbund = std::make_unique<Verbund>(aufbau.zuege + 1);
        helfer.reserve(static_cast<std::size_t>(faeden - 1));
        team.emplace(*verbund, faeden - 1);
        for (int i = 1; i < faeden; ++i) {
            // a helper the system gives no memory or thread for is left out
            try {
                helfer.push_back(
                    std::make_unique<Sucher<Tabelle, B>>(aufbau, tabelle, optionen, verbund.get()));
            } catch (const std::bad_alloc&) {
                break;
            }
            if (!team->Starten([h = helfer.back().get()] { h->Helfen(); })) break;
        }
    }
    Sucher<Tabelle, B> sucher(aufbau, tabelle, optionen, verbund.get());
    const bool gefunden = sucher.Suchen();
    team.reset();
    SchnellErgebnis ergebnis;
    ergebnis.versuche = sucher.Versuche();
    ergebnis.gespeichert = tabelle.Gespeichert();
    ergebnis.spitzenBytes = tabelle.SpitzenBytes();
    ergebnis.abgebrochen = sucher.Abgebrochen();
    s.Versuche = static_cast<std::uint64_t>(ergebnis.versuche);
    if (!gefunden || ergebnis.abgebrochen) return ergebnis;
    bitbrett::WegEintragen(s, [&](int stufe) { return sucher.ZugAufStufe(stufe); });
    geloest = true;
    return ergebnis;
}

}  // namespace
}  // namespace tabelle

// The search with the table.
SchnellErgebnis TabellenSuche(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    using namespace tabelle;
    geloest = false;
    const int loecher = bitbrett::LoecherZaehlen(s);
    if (loecher <= KompakteTabelle::HoechstLoecher) {
        const Aufbau<std::uint64_t> aufbau(s);
        // Small searches are over before a helper would start.
        const int faeden = aufbau.zuege > 2 * HelferRest ? std::max(optionen.faeden, 1) : 1;
        KompakteTabelle tabelle(optionen.speicherBytes, loecher, optionen.vorerstBytes);
        return Durchsuchen(s, geloest, optionen, aufbau, tabelle, faeden);
    }
    const Aufbau<Lochbits> aufbau(s);
    SchnellTabelle tabelle(optionen.speicherBytes, optionen.vorerstBytes);
    return Durchsuchen(s, geloest, optionen, aufbau, tabelle, 1);
}

}  // namespace einsiedler
