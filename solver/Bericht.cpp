/*
 * Formats the outcome of a search as text lines without changing the position.
 */
#include "solver/Bericht.h"

#include <cstdio>

#include "board/Zugliste.h"

namespace einsiedler {

std::vector<std::string> BerichtZeilen(const Spielstand& s, double sekunden, Zaehler128 versuche,
                                       bool abgebrochen, std::string_view dezimalzeichen) {
    char zahl[64];
    std::snprintf(zahl, sizeof zahl, "%0.2f", sekunden);
    std::string zeit(zahl);
    // 1.5 seconds give "1.50", and with "," as separator "1,50".
    if (const auto punkt = zeit.find('.'); punkt != std::string::npos)
        zeit.replace(punkt, 1, dezimalzeichen);

    std::vector<std::string> zeilen;
    zeilen.push_back("Rechenzeit=" + zeit + " Sek.");
    zeilen.push_back("Versuche: " + Dezimal(versuche));
    // Tested before `abgebrochen`, so a solution that was found is listed even if that flag is
    // set.
    if (!s.Geloest) {
        zeilen.push_back(abgebrochen ? "Die Suche wurde abgebrochen!!" : "Es gibt keine Lösung!!");
        return zeilen;
    }
    zeilen.emplace_back();
    zeilen.push_back(KopfZeile());
    // Moves are stored from index 1; index 0 is not read.
    for (int i = 1; i <= s.ZugAnzahl; ++i)
        zeilen.push_back(ZugZeile(i, s.Von[i], s.Wie[i], s.Nach[i]));
    return zeilen;
}

}  // namespace einsiedler
