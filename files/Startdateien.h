// The files named on the program's command line, as a file manager passes them: a template
// (*.fld), a position (*.sol) or one of each. They are opened through the steps of the two
// "&Laden" commands. A position alone is checked against the template that its folder names
// (Stellungen/<name>/ gives Schablonen/<name>.fld of the start folder) when that file exists;
// otherwise the position's own holes form the template, as in the command-line solver.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board/Brett.h"
#include "files/Dateibefehle.h"

namespace einsiedler {

struct Startdateien {
    std::optional<std::filesystem::path> Schablone;  // loaded first
    std::optional<std::filesystem::path> Stellung;   // then checked against the template
    bool EigeneLoecher = false;  // no template file: the position's own holes form it
};

// The files to open, or the German refusal of the arguments in `Fehler`.
struct Startaufruf {
    Startdateien Dateien;
    std::string Fehler;
};

// Sorts the arguments by their ending (.fld or .sol, in any case); relative names count from
// `aufrufordner`, the folder the program was called in. Templates are looked up below
// `startordner`. Refused: another ending, or more than one file of a kind.
Startaufruf StartdateienAuswerten(const std::vector<std::string>& argumente,
                                  const std::filesystem::path& aufrufordner,
                                  const std::filesystem::path& startordner);

// startordner/Schablonen/<name>.fld when `stellung` lies in a folder Stellungen/<name>/ and
// that template file exists; else std::nullopt.
std::optional<std::filesystem::path> SchabloneZurStellung(const std::filesystem::path& stellung,
                                                          const std::filesystem::path& startordner);

// Reads the position once, takes its own holes as the template (laid out full or empty) and
// checks the position against it. Refused: nothing changes at all, as with StellungLaden.
std::optional<Ablehnung> StellungMitEigenenLoechernLaden(Spielstand& s, bool& aktiv,
                                                         const std::filesystem::path& datei,
                                                         bool fuellen);

}  // namespace einsiedler
