/*
 * Moves template and position files into a Spielstand and back to disk. A load has two stages:
 * BrettTextLesen fetches the characters into a local string, then SchabloneUebernehmen or
 * StellungUebernehmen checks them before it touches the state. An empty optional means success and
 * an Ablehnung carries the refusal back to the caller; only DateienLaden turns it into an
 * exception. The template has to be in the state before the position, because a position is
 * checked against s.Schablone.
 */
#include "files/Dateibefehle.h"

#include <system_error>
#include <utility>

#include "files/Datei.h"
#include "files/Schablonendatei.h"
#include "files/Stellungsdatei.h"

namespace einsiedler {

namespace {

const Ablehnung FalschesFormat{"Falsches Dateiformat!", true};

void OrdnerAnlegen(const std::filesystem::path& ordner) {
    std::error_code fehler;
    if (std::filesystem::create_directory(ordner, fehler)) return;
    // create_directory also returns false without an error when the folder is already there, so
    // this is the usual way out once it exists.
    if (!fehler && std::filesystem::is_directory(ordner, fehler)) return;
    // create_directory reports nothing when a file of that name is in the way.
    if (!fehler) fehler = std::make_error_code(std::errc::not_a_directory);
    throw DateiFehler("Der Ordner „" + ordner.string() +
                      "“ kann nicht angelegt werden: " + FehlerGrund(fehler.value()));
}

}  // namespace

// `text` is assigned only on success; a refusal leaves the caller's string as it was.
std::optional<Ablehnung> BrettTextLesen(const std::filesystem::path& datei, std::string& text) {
    auto gelesen = DateiZeichenLesen(datei);
    if (!gelesen || gelesen->size() != BrettZellen) return FalschesFormat;
    text = std::move(*gelesen);
    return std::nullopt;
}

std::string SchabloneDerStellung(std::string_view stellung) {
    std::string schablone;
    for (const char c : stellung)
        schablone.push_back(c == '#' ? '#' : '.');
    return schablone;
}

std::optional<Ablehnung> SchabloneUebernehmen(Spielstand& s, bool& aktiv, std::string_view text,
                                              bool fuellen) {
    if (text.size() != BrettZellen) return FalschesFormat;
    SchabloneAusText(s.Schablone, text);
    SchabloneAufBrett(s, fuellen);
    GrenzenBestimmen(s);
    // Ziel 0 stands for no target, which is free for that use because cell 0 lies in the border
    // ring and is never a hole. The range test comes before the lookup, so a Ziel of 169 or more
    // is dropped and not used as an index.
    if (s.Ziel != 0 && (s.Ziel >= BrettZellen || s.Schablone[s.Ziel] != Stein)) {
        s.Ziel = 0;
        aktiv = false;
    }
    return std::nullopt;
}

std::optional<Ablehnung> SchabloneLaden(Spielstand& s, bool& aktiv,
                                        const std::filesystem::path& datei, bool fuellen) {
    std::string text;
    if (auto ablehnung = BrettTextLesen(datei, text)) return ablehnung;
    return SchabloneUebernehmen(s, aktiv, text, fuellen);
}

std::optional<Ablehnung> StellungUebernehmen(Spielstand& s, bool& aktiv, std::string_view text) {
    const StellungsErgebnis ergebnis = StellungAusText(text, s.Schablone);
    if (ergebnis.ablehnung != StellungsAblehnung::Keiner) {
        // Every refusal offers Retry except the one for a forbidden character.
        return Ablehnung{ergebnis.meldung,
                         ergebnis.ablehnung != StellungsAblehnung::UnzulaessigesZeichen};
    }
    s.Brett = ergebnis.brett;
    s.Ziel = ergebnis.ziel;
    aktiv = ergebnis.ziel != 0;
    return std::nullopt;
}

std::optional<Ablehnung> StellungLaden(Spielstand& s, bool& aktiv,
                                       const std::filesystem::path& datei) {
    std::string text;
    if (auto ablehnung = BrettTextLesen(datei, text)) return ablehnung;
    return StellungUebernehmen(s, aktiv, text);
}

void SchabloneSchreiben(const Brettfeld& schablone, const std::filesystem::path& datei) {
    ZeilenSchreiben(datei, SchabloneAlsText(schablone));
}

void StellungSchreiben(const Spielstand& s, bool aktiv, const std::filesystem::path& datei) {
    ZeilenSchreiben(datei, StellungAlsText(s.Brett, s.Ziel, aktiv));
}

std::filesystem::path SchablonenOrdner(const std::filesystem::path& start) {
    return start / "Schablonen";
}

std::filesystem::path StellungsOrdner(const std::filesystem::path& start, std::string_view name) {
    return start / "Stellungen" / std::filesystem::path(name);
}

void StellungsOrdnerAnlegen(const std::filesystem::path& start, std::string_view name) {
    // OrdnerAnlegen creates one level only, so the parent has to exist before the named folder.
    OrdnerAnlegen(start / "Stellungen");
    if (!name.empty()) OrdnerAnlegen(StellungsOrdner(start, name));
}

std::string FensterTitel(std::string_view name) {
    return "Solitär - " + std::string(name);
}

// Only the last path component is shown: name "Kreuz" and file "a/b/Eins.sol" give "Solitär -
// Kreuz - Eins.sol".
std::string FensterTitel(std::string_view name, const std::filesystem::path& datei) {
    return FensterTitel(name) + " - " + datei.filename().string();
}

std::string NonameTitel(std::string_view name) {
    return FensterTitel(name) + " - Noname.sol";
}

void DateienLaden(Spielstand& s, const std::string& stellung,
                  const std::optional<std::string>& schablone) {
    // Never returns, so the steps after a refusal are not reached.
    const auto ablehnen = [](const std::string& datei, const Ablehnung& ablehnung) {
        throw DateiFehler(datei + ": " + ablehnung.Text);
    };
    std::string text;
    if (const auto ablehnung = BrettTextLesen(stellung, text)) ablehnen(stellung, *ablehnung);
    // Local to this function; the caller learns of a target only through s.Ziel.
    bool aktiv = false;
    if (schablone) {
        if (const auto ablehnung = SchabloneLaden(s, aktiv, *schablone, false))
            ablehnen(*schablone, *ablehnung);
    } else {
        // The result can be ignored: BrettTextLesen has already made sure of the length, and
        // SchabloneDerStellung writes one character for each one it reads.
        SchabloneUebernehmen(s, aktiv, SchabloneDerStellung(text), false);
    }
    // By now `s` holds the new template, so a caller that catches this refusal must not take `s`
    // as unchanged.
    if (const auto ablehnung = StellungUebernehmen(s, aktiv, text)) ablehnen(stellung, *ablehnung);
}

}  // namespace einsiedler
