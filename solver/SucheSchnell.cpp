// The fast search: a depth-first walk over bitboards in the order of the other searches, which
// adds the tries of a position already explored without a solution from the table instead of
// walking its subtree again. Helper threads explore later moves ahead of it into the same table.
#include "solver/SucheSchnell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "solver/Bitbrett.h"
#include "solver/Helfer.h"
#include "solver/Klassen.h"
#include "solver/Stellungstabelle.h"

namespace einsiedler {

namespace {

using namespace schnell;

// Children with fewer moves to go are searched again rather than looked up: their subtrees
// are smaller than a cache miss.
constexpr int MindestRest = 3;

struct Zug {
    std::uint8_t von, ueber, nach, richtung;
};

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
        // a helper never doubles the table: it stores, or replaces
        if (helfer) {
            tabelle_.Speichere(g, versuche, merkmal, true);
            return;
        }
        Ablegen(tabelle_, g, versuche, merkmal, [this] { Wachsen(); });
    }

    // Doubles the table while the helpers wait outside it.
    void Wachsen() {
        if (verbund_ == nullptr)
            tabelle_.Verdoppeln();
        else
            verbund_->OhneHelfer([this] { tabelle_.Verdoppeln(); });
    }

    template <int G>
    void HelferSchleife() {
        verbund_->Helfen<G>(aufgabe_, bilder_.data(), gitter_.data(), [this] {
            abgebrochen_ = false;
            const int tiefe = aufgabe_.tiefe + 1;
            const B* bilder = &bilder_[static_cast<std::size_t>(aufgabe_.tiefe) * G];
            Kind kind;
            Schluessel<G>(bilder, aufgabe_.sprung, kind);
            Zaehler128 darunter;
            std::uint8_t merkmal;
            if (tabelle_.Finde(kind.griff, darunter, merkmal)) return;
            const B* sb = &a_.sprungBilder[static_cast<std::size_t>(aufgabe_.sprung) * G];
            B* kindBilder = &bilder_[static_cast<std::size_t>(tiefe) * G];
            for (int k = 0; k < G; ++k) kindBilder[k] = bilder[k] ^ sb[k];
            gitter_[tiefe] = gitter_[aufgabe_.tiefe] ^ a_.spruenge[aufgabe_.sprung].gitterAlle;
            std::uint8_t erreicht = 0;
            const Zaehler128 vorher = versuche_;
            if (Erkunde<G, true>(tiefe, a_.zuege - tiefe, erreicht) || abgebrochen_) return;
            tabelle_.Speichere(kind.griff, versuche_ - vorher, a_.hin[kind.bild][erreicht], true);
        });
    }

    // True when a solution lies below the position at `tiefe` (moves made so far); then the
    // path holds it from there down. `rest` is the number of moves still to make, at least 1.
    // Without a solution, `erreicht` gets the orbit cells that a last peg reaches.
    // G is the number of symmetries (a subgroup of the square's eight), fixed for the loops.
    template <int G, bool Helfer>
    bool Erkunde(int tiefe, int rest, std::uint8_t& erreicht) {
        if constexpr (Helfer) {
            if (verbund_->Halt(aufgabe_)) abgebrochen_ = true;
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
                if ((ende & a_.orbitMaske) != 0) erreicht |= a_.OrbitMenge(ende);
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
            Verbund* verbund;
            int tiefe;
            const bool& aktiv;
            ~Rueckzug() {
                if (aktiv) verbund->Zurueckziehen(tiefe);
            }
        } rueckzug{verbund_, tiefe, angeboten};

        bool loesbar = false;
        B* kindBilder = &bilder_[static_cast<std::size_t>(tiefe + 1) * G];
        for (int schritt = 0; schritt < n; ++schritt) {
            const int i = Helfer ? n - 1 - schritt : schritt;
            const Kind& kind = kinder[i];
            ++versuche_;
            std::uint8_t darunterErreicht = 0;
            if (nachschlagen) {
                if (angeboten) {
                    verbund_->ImKind(tiefe, i);
                } else if (anbietbar && i + 1 < n && verbund_->Hungrig()) {
                    verbund_->Anbieten<G>(tiefe, kinder, n, i, bilder, gitter_[tiefe]);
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
    Aufgabe aufgabe_;  // a helper's
};

template <typename Tabelle, typename B>
SchnellErgebnis Durchsuchen(Spielstand& s, bool& geloest, const SchnellOptionen& optionen,
                            const Aufbau<B>& aufbau, Tabelle& tabelle, int faeden) {
    if (optionen.tabelle) optionen.tabelle(tabelle.BudgetBytes());
    std::unique_ptr<Verbund> verbund;
    std::vector<std::unique_ptr<Sucher<Tabelle, B>>> helfer;
    std::optional<Mannschaft> mannschaft;  // joined before the helpers and the Verbund go
    if (faeden > 1) {
        verbund = std::make_unique<Verbund>(aufbau.zuege + 1);
        helfer.reserve(static_cast<std::size_t>(faeden - 1));
        mannschaft.emplace(*verbund, faeden - 1);
        for (int i = 1; i < faeden; ++i) {
            // a helper the system gives no memory or thread for is left out
            try {
                helfer.push_back(
                    std::make_unique<Sucher<Tabelle, B>>(aufbau, tabelle, optionen, verbund.get()));
            } catch (const std::bad_alloc&) {
                break;
            }
            if (!mannschaft->Starten([h = helfer.back().get()] { h->Helfen(); })) break;
        }
    }
    Sucher<Tabelle, B> sucher(aufbau, tabelle, optionen, verbund.get());
    const bool gefunden = sucher.Suchen();
    mannschaft.reset();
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
        Springen(s.Brett, z.von, z.ueber, z.nach);
    }
    geloest = true;
    return ergebnis;
}

}  // namespace

// The search with the table.
static SchnellErgebnis TabellenSuche(Spielstand& s, bool& geloest,
                                     const SchnellOptionen& optionen) {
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

bool SchichtenLohnen(const Spielstand& s) {
    int loecher = 0;
    JedesLoch(s, [&](int) { ++loecher; });
    // The English board and smaller ones the table searches in a second, unless the classes
    // say at once that the whole tree is to be counted; trees of few pegs are small anyway.
    constexpr int EnglischeLoecher = 33;
    constexpr int WenigeSteine = 20;
    if (loecher > 44 || SteineZaehlen(s.Brett) < WenigeSteine) return false;
    return loecher > EnglischeLoecher || !KlassenErlaubenLoesung(s);
}

namespace {

SchichtOptionen SchichtOptionenFuer(const SchnellOptionen& optionen, bool mitVersuchen) {
    SchichtOptionen schicht;
    schicht.speicherBytes = optionen.schichtBytes;
    schicht.faeden = AlleFaeden();
    schicht.abbruch = optionen.abbruch;
    schicht.fortschritt = [&optionen, mitVersuchen](const SchichtStand& stand) {
        if (optionen.stufe) optionen.stufe(StandText(stand));
        if (mitVersuchen && optionen.fortschritt)
            optionen.fortschritt(stand.versuche, stand.stellungen);
    };
    schicht.zuWenigSpeicher = [&optionen](std::size_t bytes) {
        if (!optionen.hinweis) return;
        char text[200];
        std::snprintf(text, sizeof text,
                      "Die Zählung nach Schichten bräuchte etwa %.1f GiB, erlaubt sind %.1f GiB; "
                      "es sucht die Tabelle.",
                      bytes / 1073741824.0, optionen.schichtBytes / 1073741824.0);
        optionen.hinweis(text);
    };
    return schicht;
}

bool Unfertig(const SchichtErgebnis& e) {
    return e.ausgang == SchichtAusgang::ZuWenigSpeicher ||
           e.ausgang == SchichtAusgang::NichtZaehlbar;
}

SchnellErgebnis AusSchichten(Spielstand& s, const SchichtErgebnis& e) {
    SchnellErgebnis ergebnis;
    ergebnis.versuche = e.versuche;
    s.Versuche = static_cast<std::uint64_t>(ergebnis.versuche);
    ergebnis.gespeichert = e.stellungen;
    ergebnis.spitzenBytes = e.spitzenBytes;
    ergebnis.abgebrochen = e.ausgang == SchichtAusgang::Abgebrochen;
    ergebnis.geschichtet = true;
    return ergebnis;
}

// The count by layers alone; the table searches when it cannot count.
SchnellErgebnis NurSchichten(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    const SchichtErgebnis e = SucheSchichten(s, geloest, SchichtOptionenFuer(optionen, true));
    if (!Unfertig(e)) return AusSchichten(s, e);
    if (optionen.stufe) optionen.stufe("");
    return TabellenSuche(s, geloest, optionen);
}

// Both at once, on copies: the table's search and the count by layers, whose search for the
// first path may meet a failed part of the tree that the table takes faster. The first to finish
// stops the other; both give the same exact answer.
SchnellErgebnis Wettlauf(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    std::atomic<bool> tabelleHalt{false}, schichtenHalt{false}, fertig{false};
    std::atomic<int> sieger{0};  // 1 the table, 2 the layers
    Spielstand tabellenStand = s, schichtenStand = s;
    bool tabelleGeloest = false, schichtenGeloest = false;
    SchnellErgebnis tabellenErgebnis;
    std::exception_ptr tabellenFehler;
    SchnellOptionen tabelle = optionen;
    tabelle.abbruch = &tabelleHalt;
    std::thread tabellenFaden, waechter;
    try {
        tabellenFaden = std::thread([&] {
            try {
                tabellenErgebnis = TabellenSuche(tabellenStand, tabelleGeloest, tabelle);
                int frei = 0;
                if (!tabellenErgebnis.abgebrochen && sieger.compare_exchange_strong(frei, 1))
                    schichtenHalt = true;
            } catch (...) {
                tabellenFehler = std::current_exception();
            }
        });
        // passes the caller's abort on to both
        waechter = std::thread([&] {
            while (!fertig.load()) {
                if (optionen.abbruch != nullptr && optionen.abbruch->load()) {
                    tabelleHalt = true;
                    schichtenHalt = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    } catch (const std::system_error&) {
        tabelleHalt = true;
        if (tabellenFaden.joinable()) tabellenFaden.join();
        return NurSchichten(s, geloest, optionen);
    }

    // the table reports the tries; the layers only their stage
    SchichtOptionen schichten = SchichtOptionenFuer(optionen, false);
    schichten.abbruch = &schichtenHalt;
    // the table's memory is part of the budget
    schichten.speicherBytes =
        std::max(optionen.schichtBytes / 4,
                 optionen.schichtBytes - std::min(optionen.schichtBytes, optionen.speicherBytes));
    const SchichtErgebnis e = SucheSchichten(schichtenStand, schichtenGeloest, schichten);
    int frei = 0;
    if (e.ausgang == SchichtAusgang::Fertig && sieger.compare_exchange_strong(frei, 2))
        tabelleHalt = true;
    if (sieger.load() != 2 && optionen.stufe) optionen.stufe("");
    tabellenFaden.join();
    fertig = true;
    waechter.join();
    if (tabellenFehler && sieger.load() != 2) std::rethrow_exception(tabellenFehler);

    if (sieger.load() == 2) {
        s = schichtenStand;
        geloest = schichtenGeloest;
        return AusSchichten(s, e);
    }
    s = tabellenStand;
    geloest = tabelleGeloest;
    return tabellenErgebnis;
}

}  // namespace

SchnellErgebnis SucheSchnell(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    geloest = false;
    if (!optionen.schichten || !SchichtenLohnen(s)) return TabellenSuche(s, geloest, optionen);
    // Without a solution the table would walk the whole tree: only the layers finish.
    if (!KlassenErlaubenLoesung(s)) return NurSchichten(s, geloest, optionen);
    return Wettlauf(s, geloest, optionen);
}

}  // namespace einsiedler
