#include "solver/urteil/Gegenprobe.h"

#include "solver/Zellklassen.h"
#include "solver/bitbrett/Form.h"

namespace einsiedler::urteil {

std::vector<Spielstand> Gegenproben(const Spielstand& s) {
    int leer = -1, steine = 0;
    bool tauglich = true;
    bitbrett::JedesLoch(s, [&](int feld) {
        if (feld < s.ErstesFeld || feld > s.LetztesFeld) tauglich = false;
        if (s.Brett[feld] == Stein)
            ++steine;
        else if (leer < 0)
            leer = feld;
        else
            tauglich = false;
    });
    if (!tauglich || leer < 0 || steine < 2) return {};

    Spielstand mitZiel = s;
    mitZiel.Ziel = static_cast<std::uint8_t>(leer);
    const bitbrett::Form<Lochbits> form(mitZiel, bitbrett::Symmetrien::Alle);
    const int v = form.loch[leer];
    const std::uint8_t ende = ZellklassenNach(s.Brett, steine - 1);
    std::vector<Spielstand> gegen;
    for (int t = 0; t < form.loecher; ++t) {
        const int feld = form.feldVon[t];
        if ((s.Ziel != 0 && feld != s.Ziel) || ZellklassenEinesSteins(feld) != ende) continue;
        bool erster = true, wieVorwaerts = false;
        for (const auto& bild : form.abbildungen) {
            if (bild[v] == v && bild[t] < t) erster = false;
            // with a target, the reversed problem may be an image of the forward one
            if (s.Ziel != 0 && bild[v] == t && bild[t] == v) wieVorwaerts = true;
        }
        if (!erster || wieVorwaerts) continue;
        Spielstand g = s;
        bitbrett::JedesLoch(s, [&](int f) { g.Brett[f] = f == feld ? Leer : Stein; });
        g.Ziel = static_cast<std::uint8_t>(leer);
        gegen.push_back(g);
    }
    return gegen;
}

}  // namespace einsiedler::urteil
