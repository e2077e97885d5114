/*
 * Converts between the shape in memory and the text of a template file, cell by cell in row order,
 * and takes a template's name from its file name.
 */
#include "files/Schablonendatei.h"

#include <utility>

namespace einsiedler {

void SchabloneAusText(Brettfeld& schablone, std::string_view text) {
    for (int i = 0; i < BrettZellen; ++i) {
        // The length test guards the access, so cells beyond a short text become Rand.
        const bool loch = static_cast<std::size_t>(i) < text.size() && text[i] == '.';
        // The searches rely on the border ring never holding a hole.
        schablone[i] = loch && IstInnenfeld(i) ? Stein : Rand;
    }
}

std::vector<std::string> SchabloneAlsText(const Brettfeld& schablone) {
    std::vector<std::string> zeilen;
    std::string zeile;
    for (int i = 0; i < BrettZellen; ++i) {
        zeile.push_back(schablone[i] == Stein ? '.' : '#');
        // Cells 0 to 12 form the first line; exchange hands it over and leaves an empty string for
        // the next.
        if (zeile.size() == BrettBreite) zeilen.push_back(std::exchange(zeile, {}));
    }
    return zeilen;
}

std::string SchablonenNameAus(std::string_view dateiname) {
    if (const auto ordner = dateiname.rfind('/'); ordner != std::string_view::npos)
        dateiname.remove_prefix(ordner + 1);
    // Searched after the folder is cut off, so the dots in "../Kreuz.fld" do no harm.
    const auto punkt = dateiname.find('.');
    if (punkt == std::string_view::npos) return {};
    return std::string(dateiname.substr(0, punkt));
}

}  // namespace einsiedler
