#include "solver/urteil/Gericht.h"

#include <algorithm>
#include <bit>

#include "solver/Zellklassen.h"
#include "solver/urteil/Pagodenbau.h"

namespace einsiedler {

Brettkennung BrettkennungVon(const Spielstand& s) {
    Brettkennung k;
    for (int feld = 0; feld < BrettZellen; ++feld)
        k.loch[feld] = IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein);
    k.erstes = s.ErstesFeld;
    k.letztes = s.LetztesFeld;
    k.ziel = s.Ziel;
    return k;
}

namespace urteil {

namespace {

// The abort flag and the limit of a run are read once every so many positions.
constexpr std::uint64_t PruefAbstand = 1 << 10;

int Zeile(int feld) {
    return feld / BrettBreite;
}
int Spalte(int feld) {
    return feld % BrettBreite;
}

}  // namespace

template <typename B>
GerichtMit<B>::GerichtMit(const Spielstand& s, const Brettkennung& k, std::size_t speicherBytes)
    : m_form(s, bitbrett::Symmetrien::ZielTreu), m_rueck(m_form), m_tafel(speicherBytes) {
    kennung = k;
    m_g = m_form.g;
    for (const auto& sp : m_form.spruenge)
        m_sprungLoecher.push_back({sp.vonLoch, sp.ueberLoch, sp.nachLoch});
    m_einwaerts.assign(m_form.spruenge.size(), {});
    for (int art = 0; art < 2; ++art) {
        // the point, n times its row and column
        int zeilen = 0, spalten = 0;
        for (int feld : m_form.feldVon) {
            zeilen += Zeile(feld);
            spalten += Spalte(feld);
        }
        const int n = std::max(1, m_form.loecher);
        if (art == 1 && k.ziel != 0) {
            zeilen = (zeilen + Zeile(k.ziel) * n) / 2;
            spalten = (spalten + Spalte(k.ziel) * n) / 2;
        }
        auto ferne = [&](int feld) {  // squared distance from the point, times n squared
            const int dz = Zeile(feld) * n - zeilen, ds = Spalte(feld) * n - spalten;
            return dz * dz + ds * ds;
        };
        for (std::size_t j = 0; j < m_form.spruenge.size(); ++j) {
            const auto& sp = m_form.spruenge[j];
            m_einwaerts[j][art] = static_cast<std::int32_t>(
                (ferne(sp.vonFeld) + ferne(sp.ueberFeld) - ferne(sp.nachFeld)) / (n * n));
        }
    }
}

template <typename B>
B GerichtMit<B>::Schluessel(const Bilder& bilder, int ziel) const {
    if (ziel < 0) return Schluessel(bilder);
    const auto& marke = m_zielMarke[static_cast<std::size_t>(ziel)];
    B kleinstes = bilder.b[0] | marke[0];
    for (int k = 1; k < m_g; ++k)
        kleinstes = std::min(kleinstes, static_cast<B>(bilder.b[k] | marke[k]));
    return kleinstes;
}

template <typename B>
bool GerichtMit<B>::ImBudget() {
    if (m_budget == 0) return true;
    if (m_verbraucht.fetch_add(PruefAbstand, std::memory_order_relaxed) + PruefAbstand < m_budget)
        return true;
    m_budgetAus = true;
    m_stopp = true;
    return false;
}

template <typename B>
bool GerichtMit<B>::Gestoppt(Faden& f) {
    if (++f.knoten % PruefAbstand == 0 &&
        (!ImBudget() || m_stopp.load(std::memory_order_relaxed) || m_takt.Abbruch() ||
         (f.grenze != 0 && f.knoten >= f.grenze)))
        f.gestoppt = true;
    return f.gestoppt;
}

// A single peg can only stand on a cell whose classes are those of the position after the
// moves to go, and only on one that no pagoda weight rules out (see PagodeGegen). Every position
// the search meets is reached from `pos`, so the cells ruled out for it are out for them all.
// A large position that has a single move, as a vacancy in a corner has, goes on as the position
// after it: the weights are made for the first position of more than one move on that way too,
// and they often rule out far more than those of the position itself.
template <typename B>
B GerichtMit<B>::Zielmenge(const Spielstand& s, int steine, B pos) const {
    const std::uint8_t ende = ZellklassenNach(s.Brett, steine - 1);
    B danach = pos;
    if (steine >= eigenePagodenAb)
        for (int rest = steine; rest > 1; --rest) {
            int zuege = 0;
            B kind = 0;
            m_form.JederSprungInOrdnung(danach, [&](int j) {
                kind = danach ^ m_form.spruenge[static_cast<std::size_t>(j)].alle;
                return ++zuege > 1;
            });
            if (zuege == 0) return 0;  // no move, and more than one peg
            if (zuege > 1) break;
            danach = kind;
        }
    B zielMenge = 0;
    for (int t = 0; t < m_form.loecher; ++t) {
        const B bit = B{1} << t;
        if (m_form.mitZiel && bit != m_form.ziel) continue;
        if (ZellklassenEinesSteins(m_form.feldVon[t]) != ende || SchliesstAus(pos, t) ||
            (danach != pos && SchliesstAus(danach, t)))
            continue;
        zielMenge |= bit;
    }
    return zielMenge;
}

template <typename B>
std::vector<int> GerichtMit<B>::Zielfelder(const Spielstand& s) const {
    const B pos = Stellung(s);
    const int steine = bitbrett::Einsen(pos);
    std::vector<int> felder;
    if (steine <= 1) return felder;
    const B zielMenge = Zielmenge(s, steine, pos);
    for (int t = 0; t < m_form.loecher; ++t)
        if ((zielMenge >> t) & 1) felder.push_back(m_form.feldVon[t]);
    return felder;
}

template <typename B>
bool GerichtMit<B>::SchliesstAus(B pos, int ziel, std::vector<double>* gewicht) const {
    std::vector<bool> steine(static_cast<std::size_t>(m_form.loecher));
    for (int i = 0; i < m_form.loecher; ++i)
        steine[static_cast<std::size_t>(i)] = ((pos >> i) & 1) != 0;
    auto w = PagodeSchliesstAus(m_form.loecher, m_sprungLoecher, steine, ziel);
    if (!w) return false;
    if (gewicht) *gewicht = std::move(*w);
    return true;
}

// The weights for a set of goal cells (see Pagoden::Conway) and the marks of its cells. A new
// set of goal cells starts the list afresh.
template <typename B>
void GerichtMit<B>::PagodenFuer(B zielMenge) {
    if (zielMenge == m_pagodenZiele && m_pagoden.anzahl > 0) return;
    m_pagodenZiele = zielMenge;
    m_zielListe.clear();
    for (int t = 0; t < m_form.loecher; ++t)
        if ((zielMenge >> t) & 1) m_zielListe.push_back(t);
    m_alleZiele = static_cast<std::uint16_t>((1u << m_zielListe.size()) - 1);
    m_pagoden = Pagoden::Conway(m_form.feldVon, m_sprungLoecher, m_zielListe, m_ordnung);
    {
        std::lock_guard lock(m_fundSperre);
        m_funde.clear();
    }

    // The marks: the hole of the goal cell's image, plus 1, above the holes. A mark names its
    // cell whatever the list, so verdicts that keep other goal cells share the table.
    const int markenBits = std::bit_width(static_cast<unsigned>(m_form.loecher));
    m_jeZiel = !m_form.mitZiel && m_zielListe.size() > 1 &&
               m_form.loecher + markenBits < BitBreite<B> - 1 &&
               m_ordnung.size() == m_zielListe.size() &&
               m_pagoden.anzahl == 1 + static_cast<int>(m_zielListe.size());
    m_zielMarke.assign(m_zielListe.size(), {});
    for (std::size_t t = 0; t < m_zielListe.size(); ++t)
        for (int k = 0; k < m_g; ++k)
            m_zielMarke[t][k] = static_cast<B>(
                static_cast<B>(m_form.abbildungen[k][m_zielListe[t]] + 1) << m_form.loecher);
}

template <typename B>
bool GerichtMit<B>::PagodeFindet(B pos, std::uint16_t maske) {
    std::vector<std::pair<std::vector<double>, std::uint16_t>> gefunden;
    for (std::size_t t = 0; t < m_zielListe.size(); ++t) {
        if (!((maske >> t) & 1)) continue;
        std::vector<double> w;
        if (!SchliesstAus(pos, m_zielListe[t], &w)) return false;
        gefunden.push_back({std::move(w), static_cast<std::uint16_t>(1u << t)});
    }
    if (m_pagoden.anzahl < HoechstPagoden) {
        std::lock_guard lock(m_fundSperre);
        if (m_funde.size() < static_cast<std::size_t>(HoechstPagoden)) {
            for (auto& fund : gefunden)
                m_funde.push_back(std::move(fund));
            if (!m_neuePagoden.exchange(true)) m_stopp = true;
        }
    }
    return true;
}

template <typename B>
bool GerichtMit<B>::PagodenAufnehmen() {
    std::lock_guard lock(m_fundSperre);
    bool neu = false;
    for (const auto& [w, ziele] : m_funde)
        neu = m_pagoden.Aufnehmen(w, ziele, m_sprungLoecher, m_zielListe, true) || neu;
    m_funde.clear();
    return neu;
}

// Every thread orders the children by how far the jump draws the pegs in, or (every other run
// without a target) by the weight towards the goal, with noise of its own in each run: the
// threads and the runs spread over the tree and share what they decide. The order does not
// change the verdict; the hint's order of the searches is kept at the root alone.
template <typename B>
bool GerichtMit<B>::Loesbar(Faden& f, const Bilder& stellung, int steine, const Gewichte& gewicht) {
    const B pos = stellung.b[0];
    if (steine == 1) return !m_form.mitZiel || (pos & m_form.ziel) != 0;
    if (steine <= m_rueck.Steine()) return m_rueck.Enthaelt(Schluessel(stellung));
    if (Gestoppt(f)) return false;

    const bool merken = steine >= MindestSteine;
    B schluessel = 0;
    if (merken) {
        schluessel = Schluessel(stellung, f.ziel);
        const auto wissen = m_tafel.Finde(schluessel);
        if (wissen != Tafel<B>::Wissen::Unbekannt) return wissen == Tafel<B>::Wissen::Gewonnen;
    }

    const std::uint16_t maske = Maske(f.ziel);
    if (steine >= m_programmAb && PagodeFindet(pos, maske)) {
        if (merken) Merken(schluessel, false);
        return false;
    }
    const int ordnung = f.ziel < 0 ? 0 : m_ordnung[static_cast<std::size_t>(f.ziel)];
    Kandidat kinder[bitbrett::HoechstKinder];
    int anzahl = 0;
    Gewichte neu{};
    m_form.JederSprungInOrdnung(pos, [&](int sprung) {
        const auto j = static_cast<std::size_t>(sprung);
        m_pagoden.Nachher(gewicht, j, neu);
        if (m_pagoden.Widerlegt(neu, maske)) return false;
        const std::uint64_t saat = static_cast<std::uint64_t>(f.nummer) * 0x2545F4914F6CDD1Dull +
                                   static_cast<std::uint64_t>(f.lauf) + 1;
        // the first run of thread 0 keeps the order of the searches: another way again. The
        // noise, up to 4 units, swaps moves that draw the pegs in about as much, and decides
        // among the weights of a pagoda (up to 1 per peg): the runs go far apart.
        const std::uint64_t zufall = (j + 1) * 0x9E3779B97F4A7C15ull * saat;
        std::int64_t wert;
        if (f.nummer == 0 && (f.lauf == 0 || f.grenze == 0))
            wert = -static_cast<std::int64_t>(j);
        else if ((f.nummer + f.lauf) % 2 == 0 || m_form.mitZiel)
            wert = (static_cast<std::int64_t>(m_einwaerts[j][(f.nummer + f.lauf) % 2]) << 32) +
                   static_cast<std::int64_t>(zufall >> 30);
        else  // without a target the second point is the middle again: the weight instead
            wert = neu.w[ordnung] + static_cast<std::int64_t>(zufall >> 30);
        int i = anzahl++;
        for (; i > 0 && kinder[i - 1].wert < wert; --i)
            kinder[i] = kinder[i - 1];
        kinder[i] = {wert, static_cast<std::uint16_t>(j)};
        return false;
    });

    Bilder kind;
    // What the children look up is fetched while the first ones are searched.
    if (steine - 1 > m_rueck.Steine() && steine - 1 > 1) {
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
        m_pagoden.Nachher(gewicht, kinder[i].sprung, neu);
        if (Loesbar(f, kind, steine - 1, neu)) {
            if (merken) Merken(schluessel, true);
            return true;
        }
        if (f.gestoppt) return false;
    }
    if (merken) Merken(schluessel, false);
    return false;
}

template class GerichtMit<std::uint64_t>;
template class GerichtMit<Lochbits>;

}  // namespace urteil
}  // namespace einsiedler
