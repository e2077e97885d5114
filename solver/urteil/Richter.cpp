#include <algorithm>
#include <memory>

#include "solver/urteil/Gericht.h"
#include "solver/urteil/Urteil.h"

namespace einsiedler {

Richter::Richter(RichterOptionen optionen) : m_optionen(optionen) {}
Richter::~Richter() = default;

UrteilErgebnis Richter::Urteilen(const Spielstand& s, bool mitTipp,
                                 const std::atomic<bool>* abbruch) {
    const Brettkennung k = BrettkennungVon(s);
    if (!m_gericht || !(m_gericht->kennung == k)) {
        m_gericht.reset();  // free the old table before the new one is made
        const int loecher = static_cast<int>(std::count(k.loch.begin(), k.loch.end(), true));
        if (loecher < 64)
            m_gericht =
                std::make_unique<urteil::GerichtMit<std::uint64_t>>(s, k, m_optionen.speicherBytes);
        else
            m_gericht =
                std::make_unique<urteil::GerichtMit<Lochbits>>(s, k, m_optionen.speicherBytes);
    }
    m_gericht->jeZielAbLauf = m_optionen.jeZielAbLauf;
    m_gericht->eigenePagodenAb = m_optionen.eigenePagodenAb;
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
