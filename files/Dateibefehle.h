// The work of the template and position file commands that needs no window: taking a file's
// text into the state or refusing it, writing the files, the folders below the start folder
// and the window captions. Failures of the file system are thrown as DateiFehler.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "board/Brett.h"

namespace einsiedler {

// A refused file: the German message and whether its box carries Retry (else OK).
struct Ablehnung {
    std::string Text;
    bool Wiederholen = false;
};

// The characters of a template or position file; a file that cannot hold 169 of them (too large,
// or another count) is refused as having the wrong format.
std::optional<Ablehnung> BrettTextLesen(const std::filesystem::path& datei, std::string& text);

// The template text of a position's own holes: every character but "#" a hole, so that a
// forbidden character is named by the position check rather than taken as no hole.
std::string SchabloneDerStellung(std::string_view stellung);

// A template text: refused unless it has 169 characters; else Schablone is replaced, laid out
// full or empty as Brett, and the bounds are derived. A target on a hole of the new shape stays;
// one that is no hole of it could never be reached nor shown, so it is dropped (Ziel 0, `aktiv`
// false). A refused text changes nothing.
std::optional<Ablehnung> SchabloneUebernehmen(Spielstand& s, bool& aktiv, std::string_view text,
                                              bool fuellen);
// The same for a file; a file too large to be a template is refused like a wrong length.
std::optional<Ablehnung> SchabloneLaden(Spielstand& s, bool& aktiv,
                                        const std::filesystem::path& datei, bool fuellen);

// A position text, checked against the template. Accepted: Brett, Ziel and `aktiv` come from
// the file (a file without a target mark gives no target). Refused: nothing changes at all.
std::optional<Ablehnung> StellungUebernehmen(Spielstand& s, bool& aktiv, std::string_view text);
std::optional<Ablehnung> StellungLaden(Spielstand& s, bool& aktiv,
                                       const std::filesystem::path& datei);

// The terminal's load: the position file, then the template file if one is named, else the
// position's own holes as the template; a refusal is thrown as DateiFehler "datei: text". The
// position file is read first, so that its refusal comes before any of the template's.
void DateienLaden(Spielstand& s, const std::string& stellung,
                  const std::optional<std::string>& schablone);

void SchabloneSchreiben(const Brettfeld& schablone, const std::filesystem::path& datei);
void StellungSchreiben(const Spielstand& s, bool aktiv, const std::filesystem::path& datei);

// Where the dialogs open: start/Schablonen, and start/Stellungen/name for positions.
std::filesystem::path SchablonenOrdner(const std::filesystem::path& start);
std::filesystem::path StellungsOrdner(const std::filesystem::path& start, std::string_view name);

// Makes sure that start/Stellungen and, for a non-empty name, start/Stellungen/name exist.
// The process's current folder is not changed. Throws DateiFehler with the reason.
void StellungsOrdnerAnlegen(const std::filesystem::path& start, std::string_view name);

// Window captions: "Solitär - " + name, with " - " + the file name when a position file is in
// play, or " - Noname.sol" for a position laid out by the menu.
std::string FensterTitel(std::string_view name);
std::string FensterTitel(std::string_view name, const std::filesystem::path& datei);
std::string NonameTitel(std::string_view name);

}  // namespace einsiedler
