// Where the program works. Started in a folder that holds Schablonen/ (the source folder, or a
// folder the user set up), it works there. Started anywhere else, as from the desktop menu, it
// works in the user's data folder of the game, which the first start creates and fills with the
// samples installed beside the program.
#pragma once

#include <filesystem>

namespace einsiedler {

// $XDG_DATA_HOME/einsiedlerspiel, or $HOME/.local/share/einsiedlerspiel when XDG_DATA_HOME is
// unset, empty or relative. Empty when neither gives an absolute folder. Either may be null.
std::filesystem::path Datenordner(const char* xdgDataHome, const char* home);

// Where the program keeps what it can build again, as the tables of solvable positions and
// layers of a count spilled to disk: $XDG_CACHE_HOME/einsiedlerspiel, or
// $HOME/.cache/einsiedlerspiel likewise. Empty when neither gives an absolute folder. Either may
// be null.
std::filesystem::path Cacheordner(const char* xdgCacheHome, const char* home);
// The same from the environment.
std::filesystem::path Cacheordner();

// The installed samples of a program in prefix/bin: prefix/share/einsiedlerspiel.
std::filesystem::path Beispielordner(const std::filesystem::path& programmordner);

// Whether `ordner` holds a folder Schablonen.
bool HaeltSchablonen(const std::filesystem::path& ordner);

// Copies every file below `beispiele` to the same place below `ziel`, creating the folders on
// the way. A file, folder or link of that name already below `ziel` is left as it is. A missing
// `beispiele` copies nothing. Throws DateiFehler with the reason.
void BeispieleKopieren(const std::filesystem::path& beispiele, const std::filesystem::path& ziel);

// The start folder: `aktuell` when it holds Schablonen/ or there is no data folder; else
// `datenordner`, created when missing and filled from `beispiele` as long as it holds no
// Schablonen/ yet. Throws DateiFehler when the data folder cannot be created or filled.
std::filesystem::path StartordnerWaehlen(const std::filesystem::path& aktuell,
                                         const std::filesystem::path& datenordner,
                                         const std::filesystem::path& beispiele);

}  // namespace einsiedler
