// The tables of solvable positions in the user's cache folder, one file each, named after what
// it covers. A file that is missing, damaged, of another version or of another start is not
// used; the next build replaces it. Saves are atomic, so the folder holds nothing but tables
// (a save that was killed leaves a temporary file that the next save removes).
#pragma once

#include <filesystem>
#include <optional>

#include "files/Datenordner.h"
#include "solver/loesbar/Loesungstabelle.h"

namespace einsiedler {

// The file of the table of `start` in `ordner`.
std::filesystem::path Tabellendatei(const std::filesystem::path& ordner, const Spielstand& start);

// The table of `start` from `ordner`; nothing when there is no good one.
std::optional<Loesungstabelle> TabelleLaden(const std::filesystem::path& ordner,
                                            const Spielstand& start);

// Saves the table into `ordner`, created when missing. Throws DateiFehler.
void TabelleSpeichern(const std::filesystem::path& ordner, const Loesungstabelle& tabelle);

}  // namespace einsiedler
