/*
 * Turns command-line arguments into the files to open and loads a position that brings its own
 * holes. StartdateienAuswerten only resolves names and looks for a matching template; no file
 * content is read there. When no template is found, EigeneLoecher is set, the case that
 * StellungMitEigenenLoechernLaden is made for.
 */
#include "files/Startdateien.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace einsiedler {

namespace fs = std::filesystem;

namespace {

// Lower-cases only the file's ending, so `endung` must come in lower case with its dot: "A.FLD"
// matches ".fld".
bool Endet(const fs::path& datei, std::string_view endung) {
    std::string ist = datei.extension().string();
    std::transform(ist.begin(), ist.end(), ist.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ist == endung;
}

}  // namespace

Startaufruf StartdateienAuswerten(const std::vector<std::string>& argumente,
                                  const fs::path& aufrufordner, const fs::path& startordner) {
    Startdateien d;
    for (const std::string& argument : argumente) {
        // An absolute name stays as it is.
        const fs::path datei = (aufrufordner / argument).lexically_normal();
        std::optional<fs::path>* platz = nullptr;
        if (Endet(datei, ".fld")) {
            platz = &d.Schablone;
        } else if (Endet(datei, ".sol")) {
            platz = &d.Stellung;
        } else {
            return {{},
                    "Die Datei „" + argument +
                        "“ ist weder eine Schablone (*.fld) noch eine Stellung (*.sol)!"};
        }
        if (*platz) {
            return {{},
                    "Beim Start lassen sich eine Schablone (*.fld) und eine Stellung (*.sol) "
                    "öffnen, von jeder Art höchstens eine!"};
        }
        *platz = datei;
    }
    // Waits until all arguments are sorted, because a template may be named after the position.
    if (d.Stellung && !d.Schablone) {
        d.Schablone = SchabloneZurStellung(*d.Stellung, startordner);
        d.EigeneLoecher = !d.Schablone;
    }
    return {d, ""};
}

std::optional<fs::path> SchabloneZurStellung(const fs::path& stellung,
                                             const fs::path& startordner) {
    const fs::path ordner = stellung.parent_path();
    const std::string name = ordner.filename().string();
    // For Stellungen/Kreuz/a.sol the name is "Kreuz"; a file directly in Stellungen/ fails the
    // second test.
    if (name.empty() || ordner.parent_path().filename() != "Stellungen") return std::nullopt;
    const fs::path schablone = SchablonenOrdner(startordner) / (name + ".fld");
    // With the error code a failed query counts as a missing template instead of throwing.
    std::error_code fehler;
    if (!fs::is_regular_file(schablone, fehler)) return std::nullopt;
    return schablone;
}

std::optional<Ablehnung> StellungMitEigenenLoechernLaden(Spielstand& s, bool& aktiv,
                                                         const fs::path& datei, bool fuellen) {
    std::string text;
    if (auto ablehnung = BrettTextLesen(datei, text)) return ablehnung;
    // Both steps work on copies, since the second can still refuse after the first has replaced
    // the template.
    Spielstand neu = s;
    bool neuAktiv = aktiv;
    if (auto ablehnung = SchabloneUebernehmen(neu, neuAktiv, SchabloneDerStellung(text), fuellen))
        return ablehnung;
    if (auto ablehnung = StellungUebernehmen(neu, neuAktiv, text)) return ablehnung;
    s = neu;
    aktiv = neuAktiv;
    return std::nullopt;
}

}  // namespace einsiedler
