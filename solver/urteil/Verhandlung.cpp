// One verdict: the root of the search, the runs of each thread and the hint.
#include <algorithm>
#include <mutex>

#include "solver/maschine/Mannschaft.h"
#include "solver/urteil/Gericht.h"

namespace einsiedler::urteil {

namespace {

// The positions of the first run of a search; each further run may visit twice as many.
constexpr std::uint64_t ErsteGrenze = 1 << 13;
// Searched positions per position of the set found backwards before it takes more layers.
constexpr std::uint64_t RueckPreis = 8;

}  // namespace

template <typename B>
struct GerichtMit<B>::Verhandlung {
    Bilder wurzel;
    int steine = 0;
    Gewichte gewicht{};
    bool mitTipp = false;
    bool merken = false;  // the root's verdict goes into the table
    B schluessel = 0;     // the root's key
    int helfer = 0;       // helpers running beside thread 0 in this round

    std::mutex sperre;
    bool entschieden = false;
    bool loesbar = false;
    std::optional<TippZug> tipp;
    // the run each thread is at, kept when the threads stop for the table or the set
    std::vector<std::pair<int, std::uint64_t>> laeufe;
    std::atomic<std::uint64_t> gesamt{0};  // positions of the runs that gave up
};

// Runs of a growing number of positions, each in another order: a run that took a wrong turn
// early gives up, and the next one starts with all the losses it proved. The limit doubles, so
// the last run is complete and the runs before it cost less. With helpers, thread 0 searches in
// one complete run in the order of the searches, the way that also finds solutions that no
// short run meets. With several goal cells the later runs try them one at a time, each up to
// the limit, and all at once, up to the limit of all of them; a way that ends tells for its cell
// (or, all at once, for the position).
template <typename B>
void GerichtMit<B>::Laeufe(Verhandlung& v, Faden& f) {
    auto& [lauf, grenze] = v.laeufe[static_cast<std::size_t>(f.nummer)];
    bool wert = false;
    const bool vollstaendig = f.nummer == 0 && v.helfer > 0;
    for (;; grenze *= 2, ++lauf) {
        const int ziele = m_jeZiel && !vollstaendig && lauf >= jeZielAbLauf
                              ? static_cast<int>(m_zielListe.size())
                              : 0;
        f.lauf = lauf;
        f.grenze = vollstaendig ? 0 : grenze;
        f.knoten = 0;
        f.gestoppt = false;
        if (ziele == 0) {
            wert = Loesbar(f, v.wurzel, v.steine, v.gewicht);
        } else {
            bool alleVerloren = true;
            wert = false;
            // the cells one at a time, then (-1) all at once, as with a target
            for (int n = 0; n <= ziele && !wert; ++n) {
                f.ziel = (n + f.nummer) % (ziele + 1);
                if (f.ziel == ziele) f.ziel = -1;
                f.gestoppt = false;
                const std::uint64_t vorher = f.knoten;
                // all at once may use as much as the cells one at a time together
                f.grenze = vorher + (f.ziel < 0 ? grenze * ziele : grenze);
                wert = Loesbar(f, v.wurzel, v.steine, v.gewicht);
                if (!f.gestoppt) {
                    if (f.ziel < 0 && !wert) {
                        alleVerloren = true;
                        break;
                    }
                    alleVerloren = alleVerloren && !wert;
                    continue;
                }
                alleVerloren = false;
                if (Halt()) break;
            }
            f.ziel = -1;
            f.gestoppt = !wert && !alleVerloren;
            if (Halt()) f.gestoppt = true;
        }
        if (!f.gestoppt) break;
        if (Halt()) return;
        // A long search is worth more layers backwards, as long as they cost less than the runs
        // so far.
        const std::uint64_t bisher = v.gesamt += f.knoten;
        if (bisher >= RueckPreis * m_rueck.Anzahl() && m_rueck.KannWachsen() &&
            !m_vertiefen.exchange(true)) {
            grenze *= 2;
            ++lauf;
            m_stopp = true;
            return;
        }
    }
    if (v.merken) m_tafel.Speichere(v.schluessel, wert);
    // a helper's win does not give the hint: thread 0 goes on
    if (wert && v.mitTipp) return;
    Entscheiden(v, wert, std::nullopt);
}

// For the hint, thread 0 goes through the root's moves in the order of the searches: the first
// that can reach the goal is the hint.
template <typename B>
void GerichtMit<B>::TippSuchen(Verhandlung& v, Faden& f) {
    Bilder kind;
    const bool gefunden = m_form.JederSprungInOrdnung(v.wurzel.b[0], [&](int j) {
        const auto& sp = m_form.spruenge[static_cast<std::size_t>(j)];
        Gewichte neu{};
        m_pagoden.Nachher(v.gewicht, static_cast<std::size_t>(j), neu);
        if (m_pagoden.Widerlegt(neu, m_alleZiele)) return false;
        Kind(v.wurzel, static_cast<std::size_t>(j), kind);
        const bool gut = Loesbar(f, kind, v.steine - 1, neu);
        if (f.gestoppt) return true;
        if (!gut) return false;
        if (v.merken) m_tafel.Speichere(v.schluessel, true);
        Entscheiden(v, true, TippZug{sp.vonFeld, sp.ueberFeld, sp.nachFeld, sp.richtung});
        return true;
    });
    if (gefunden) return;
    if (v.merken) m_tafel.Speichere(v.schluessel, false);
    Entscheiden(v, false, std::nullopt);
}

template <typename B>
void GerichtMit<B>::Entscheiden(Verhandlung& v, bool wert, std::optional<TippZug> zug) {
    std::lock_guard lock(v.sperre);
    if (!v.entschieden) {
        v.entschieden = true;
        v.loesbar = wert;
    }
    if (zug) v.tipp = zug;
    m_stopp = true;
}

template <typename B>
UrteilErgebnis GerichtMit<B>::Urteilen(const Spielstand& s, bool mitTipp, int faeden,
                                       const std::atomic<bool>* abbruch) {
    UrteilErgebnis ergebnis;
    m_takt = Takt(abbruch);
    m_budget = knotenBudget;
    m_verbraucht = 0;
    m_budgetAus = false;
    if (sizeof(B) > 8) faeden = 1;

    const B pos = Stellung(s);
    const int steine = bitbrett::Einsen(pos);
    if (steine <= 1 || (m_form.mitZiel && m_form.ziel == 0)) return ergebnis;
    const B zielMenge = Zielmenge(s, steine, pos);
    if (zielMenge == 0) return ergebnis;

    Verhandlung v;
    v.steine = steine;
    v.mitTipp = mitTipp;
    PagodenFuer(zielMenge);
    m_programmAb = std::max(steine - ProgrammTiefe, eigenePagodenAb);
    m_pagoden.Wiegen(pos, v.gewicht);
    if (m_pagoden.Widerlegt(v.gewicht, m_alleZiele)) return ergebnis;
    m_rueck.Fuer(zielMenge);

    v.wurzel.b.fill(0);
    m_form.bilder.AlleBilder(pos, v.wurzel.b.data());
    v.schluessel = Schluessel(v.wurzel);
    v.merken = steine >= MindestSteine;
    const auto wissen = v.merken ? m_tafel.Finde(v.schluessel) : Tafel<B>::Wissen::Unbekannt;
    if (wissen == Tafel<B>::Wissen::Verloren) return ergebnis;
    if (wissen == Tafel<B>::Wissen::Gewonnen && !mitTipp) {
        ergebnis.urteil = Urteil::Loesbar;
        return ergebnis;
    }

    // Every thread searches the whole position, each in its own order; the first with an answer
    // ends the others. A round ends early when the table is to double or the set found
    // backwards to take more layers; then the next round goes on with what they knew.
    v.laeufe.assign(static_cast<std::size_t>(faeden), {0, ErsteGrenze});
    const auto suchen = [this, &v](int nummer) {
        Faden f;
        f.nummer = nummer;
        if (nummer > 0 || !v.mitTipp)
            Laeufe(v, f);
        else
            TippSuchen(v, f);
    };
    for (;;) {
        m_stopp = false;
        m_wachsen = false;
        m_vertiefen = false;
        m_neuePagoden = false;
        {
            Mannschaft team(faeden - 1);
            for (int nummer = 1; nummer < faeden; ++nummer)
                if (!team.Starten([&suchen, nummer] { suchen(nummer); })) break;
            v.helfer = team.Anzahl();
            suchen(0);
        }
        if (v.entschieden || !(m_wachsen || m_vertiefen || m_neuePagoden || m_budgetAus) ||
            m_takt.Abbruch())
            break;
        if (m_neuePagoden && PagodenAufnehmen()) m_pagoden.Wiegen(pos, v.gewicht);
        if (m_wachsen) m_tafel.Verdoppeln();
        if (m_vertiefen) m_rueck.Vertiefen(2 * m_rueck.Anzahl());
        if (m_budgetAus) break;
    }

    if (!v.entschieden || (mitTipp && v.loesbar && !v.tipp)) {
        ergebnis.urteil = Urteil::Abgebrochen;
        return ergebnis;
    }
    ergebnis.urteil = v.loesbar ? Urteil::Loesbar : Urteil::NichtLoesbar;
    ergebnis.tipp = v.tipp;
    return ergebnis;
}

template UrteilErgebnis GerichtMit<std::uint64_t>::Urteilen(const Spielstand&, bool, int,
                                                            const std::atomic<bool>*);
template UrteilErgebnis GerichtMit<Lochbits>::Urteilen(const Spielstand&, bool, int,
                                                       const std::atomic<bool>*);

}  // namespace einsiedler::urteil
