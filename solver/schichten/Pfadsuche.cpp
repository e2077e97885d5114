/*
 * Searches depth first for one path of a fixed number of jumps and prunes with a hash set of
 * positions whose subtrees failed. Row tiefe of m_bilder holds the images of the current position;
 * Erkunde derives the next row from it and uses the smallest image as the key for the whole class.
 * A key is stored only after its subtree was searched to the end. On success the path and the
 * siblings tried earlier are recorded while the recursion unwinds, deepest level first.
 */
#include "solver/schichten/Pfadsuche.h"

#include <algorithm>
#include <array>
#include <new>

#include "solver/bitbrett/Bilder.h"
#include "solver/bitbrett/Streuung.h"

namespace einsiedler::schichten {

FehlTabelle::FehlTabelle(std::size_t bytes, Konto& konto) : m_konto(konto) {
    // The limit is a power of two, at least 1024 slots: 100000 bytes give 8192 slots (65536
    // bytes), as 16384 would need 131072. The mask in the probes relies on this.
    m_hoechstPlaetze = 1 << 10;
    while (m_hoechstPlaetze * 2 * sizeof(std::uint64_t) <= bytes &&
           m_hoechstPlaetze < (std::size_t{1} << 34))
        m_hoechstPlaetze *= 2;
    const std::size_t plaetze = std::min<std::size_t>(m_hoechstPlaetze, 1 << 22);
    m_woerter = static_cast<std::uint64_t*>(Holen(plaetze * sizeof(std::uint64_t), konto));
    if (m_woerter == nullptr) throw std::bad_alloc();
    m_maske = plaetze - 1;
}

FehlTabelle::~FehlTabelle() {
    Abgeben(m_woerter, (m_maske + 1) * sizeof(std::uint64_t), m_konto);
}

bool FehlTabelle::Enthaelt(Schluessel k) const {
    const std::uint64_t h = bitbrett::Streuen(k);
    for (std::uint64_t i = 0; i < 8; ++i) {
        // Slots are never cleared, so a free one ends the probe: Eintragen would have used it for
        // k.
        const std::uint64_t w = m_woerter[(h + i) & m_maske];
        if (w == k + 1) return true;
        if (w == 0) return false;
    }
    return false;
}

void FehlTabelle::Merken(Schluessel k) {
    // Grows at half full: with 1024 slots the mask is 1023, and the 512th entry makes the next
    // call double.
    if (m_anzahl * 2 > m_maske && m_maske + 1 < m_hoechstPlaetze) Verdoppeln();
    Eintragen(k);
}

void FehlTabelle::Eintragen(Schluessel k) {
    const std::uint64_t h = bitbrett::Streuen(k);
    for (std::uint64_t i = 0; i < 8; ++i) {
        std::uint64_t& w = m_woerter[(h + i) & m_maske];
        if (w == 0) ++m_anzahl;
        if (w == 0 || w == k + 1) {
            w = k + 1;
            return;
        }
    }
    // All eight slots hold other keys, so the top three bits of h pick one (0 to 7) to overwrite;
    // m_anzahl stays, as one key replaces another.
    m_woerter[(h + (h >> 61)) & m_maske] = k + 1;
}

void FehlTabelle::Verdoppeln() {
    const std::size_t alt = m_maske + 1;
    auto* neu = static_cast<std::uint64_t*>(Holen(2 * alt * sizeof(std::uint64_t), m_konto));
    if (neu == nullptr) {
        // Lowering the limit to the present size keeps Merken from asking for memory again.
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

Pfadsuche::Pfadsuche(const Form& form, const SchichtOptionen& optionen, Konto& konto, int zuege)
    : m_form(form),
      m_optionen(optionen),
      m_fehl(optionen.speicherBytes / 4 * 3, konto),
      m_zuege(zuege),
      m_bilder(static_cast<std::size_t>(zuege + 2) * form.g),
      m_pfad(zuege + 2),
      m_takt(optionen.abbruch) {}

bool Pfadsuche::Suchen() {
    m_form.bilder.AlleBilder(m_form.start, m_bilder.data());
    return Erkunde(0, m_zuege);
}

bool Pfadsuche::Erkunde(int tiefe, int rest) {
    // The clock is asked only at every 1024th node, but the flag is tested at each one.
    if ((++m_knoten & 1023) == 0) Pruefen();
    if (m_abgebrochen) return false;
    const int g = m_form.g;
    const Schluessel* bilder = &m_bilder[static_cast<std::size_t>(tiefe) * g];
    Schluessel* kindBilder = &m_bilder[static_cast<std::size_t>(tiefe + 1) * g];
    const Schluessel p = bilder[0];
    std::array<int, bitbrett::HoechstKinder> kinder;
    int n = 0;
    m_form.JederSprungInOrdnung(p, [&](int j) {
        kinder[n++] = j;
        return false;
    });
    for (int i = 0; i < n; ++i) {
        const Sprung& sp = m_form.spruenge[kinder[i]];
        bool gefunden;
        if (rest == 1) {
            gefunden = !m_form.mitZiel || ((p ^ sp.alle) & m_form.ziel) != 0;
        } else {
            bitbrett::KindBilder(bilder, m_form.SprungBilder(kinder[i]), g, kindBilder);
            const Schluessel kanonisch = bitbrett::Kleinstes(kindBilder, g);
            if (m_fehl.Enthaelt(kanonisch)) continue;
            gefunden = Erkunde(tiefe + 1, rest - 1);
            // An aborted subtree also returns false but proves nothing, so it must not reach
            // Merken.
            if (m_abgebrochen) return false;
            if (!gefunden) m_fehl.Merken(kanonisch);
        }
        if (gefunden) {
            m_pfad[tiefe + 1] = &sp;
            // Each jump tried before takes one stone net, so all these children share one count:
            // from 32 stones, 31. Those skipped as known failures are included.
            const int steine = __builtin_popcountll(p) - 1;
            for (int k = 0; k < i; ++k)
                m_saaten.push_back({steine, p ^ m_form.spruenge[kinder[k]].alle});
            return true;
        }
    }
    return false;
}

void Pfadsuche::Pruefen() {
    if (m_takt.Pruefen([this] {
            if (!m_optionen.fortschritt) return;
            SchichtStand stand;
            stand.stufe = SchichtStufe::Pfadsuche;
            stand.schichten = m_zuege;
            stand.stellungen = m_fehl.Anzahl();
            m_optionen.fortschritt(stand);
        }))
        m_abgebrochen = true;
}

}  // namespace einsiedler::schichten
