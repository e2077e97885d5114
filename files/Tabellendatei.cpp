/*
 * Keeps solution tables as files whose names come from the table's Kennung. Loading answers a
 * failure with an empty result, so the caller can go on without a table, while saving reports it
 * as DateiFehler.
 */
#include "files/Tabellendatei.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "files/Datei.h"
#include "files/Datenordner.h"

namespace einsiedler {

std::filesystem::path Tabellendatei(const std::filesystem::path& ordner, const Spielstand& start) {
    return ordner / Tabellenname(KennungVon(start));
}

std::optional<Loesungstabelle> TabelleLaden(const std::filesystem::path& ordner,
                                            const Spielstand& start) {
    if (ordner.empty()) return std::nullopt;
    std::ifstream datei(Tabellendatei(ordner, start), std::ios::binary);
    if (!datei) return std::nullopt;
    std::string daten((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
    if (datei.bad()) return std::nullopt;
    // The expected Kennung goes along, so the file name alone does not decide whether the table
    // fits.
    return Loesungstabelle::Entpacken(daten, KennungVon(start));
}

void TabelleSpeichern(const std::filesystem::path& ordner, const Loesungstabelle& tabelle) {
    if (ordner.empty()) throw DateiFehler("Es gibt keinen Ordner für Zwischenspeicher.");
    std::error_code fehler;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(ordner, fehler);
    if (fehler)
        throw DateiFehler("Der Ordner " + ordner.string() +
                          " kann nicht angelegt werden: " + FehlerGrund(fehler.value()));
    // Uses the same naming as Tabellendatei, so TabelleLaden finds the table again for a start
    // with this Kennung.
    InhaltSchreiben(ordner / Tabellenname(tabelle.Kennung()), tabelle.Verpacken());
}

}  // namespace einsiedler
