/*
 * Works out the folder the program runs in and fills it with samples when needed. Datenordner,
 * Cacheordner and Beispielordner only build paths and leave the disk alone; StartordnerWaehlen
 * takes such paths, decides between them and does the creating and copying. Failures that matter
 * go through Scheitern and leave as DateiFehler.
 */
#include "files/Datenordner.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "files/Datei.h"

namespace einsiedler {

namespace fs = std::filesystem;

namespace {

// "Der Ordner „…“ kann nicht angelegt werden: " and the reason.
[[noreturn]] void Scheitern(const char* was, const fs::path& pfad, const char* tat,
                            std::error_code fehler) {
    throw DateiFehler(std::string(was) + " „" + pfad.string() + "“ kann nicht " + tat +
                      " werden: " + FehlerGrund(fehler.value()));
}

void OrdnerAnlegen(const fs::path& ordner) {
    std::error_code fehler;
    fs::create_directories(ordner, fehler);
    // The last test keeps the reason when is_directory itself fails; "not a directory" is set only
    // when the check worked and something else has that name.
    if (!fehler && !fs::is_directory(ordner, fehler) && !fehler)
        fehler = std::make_error_code(std::errc::not_a_directory);
    if (fehler) Scheitern("Der Ordner", ordner, "angelegt", fehler);
}

// An empty string fails as well, since its first character is the closing NUL.
bool Absolut(const char* pfad) {
    return pfad != nullptr && pfad[0] == '/';
}

}  // namespace

fs::path Datenordner(const char* xdgDataHome, const char* home) {
    if (Absolut(xdgDataHome)) return fs::path(xdgDataHome) / "einsiedlerspiel";
    if (Absolut(home)) return fs::path(home) / ".local" / "share" / "einsiedlerspiel";
    return {};
}

fs::path Cacheordner(const char* xdgCacheHome, const char* home) {
    if (Absolut(xdgCacheHome)) return fs::path(xdgCacheHome) / "einsiedlerspiel";
    if (Absolut(home)) return fs::path(home) / ".cache" / "einsiedlerspiel";
    return {};
}

fs::path Cacheordner() {
    return Cacheordner(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

fs::path Beispielordner(const fs::path& programmordner) {
    // Resolved on the text alone: "/usr/bin" gives "/usr/share/einsiedlerspiel", whether or not
    // that folder exists.
    return (programmordner / ".." / "share" / "einsiedlerspiel").lexically_normal();
}

// A folder that cannot be examined counts as not holding one; the error is dropped.
bool HaeltSchablonen(const fs::path& ordner) {
    std::error_code fehler;
    return fs::is_directory(ordner / "Schablonen", fehler);
}

void BeispieleKopieren(const fs::path& beispiele, const fs::path& ziel) {
    std::error_code fehler;
    if (!fs::is_directory(beispiele, fehler)) return;
    fs::recursive_directory_iterator eintrag(beispiele, fehler);
    // A failed increment sets `fehler` and ends the loop, and the check after the loop reports it.
    // A folder is visited before its contents, so its counterpart below `ziel` exists by the time
    // its files are copied.
    for (; !fehler && eintrag != fs::recursive_directory_iterator(); eintrag.increment(fehler)) {
        const fs::path kopie = ziel / fs::relative(eintrag->path(), beispiele);
        if (eintrag->is_directory()) {
            OrdnerAnlegen(kopie);
            continue;
        }
        if (!eintrag->is_regular_file()) continue;
        // Whatever the user keeps under that name stays, even a dangling link.
        std::error_code schon;
        if (fs::symlink_status(kopie, schon).type() != fs::file_type::not_found) continue;
        std::error_code kopierfehler;
        fs::copy_file(eintrag->path(), kopie, fs::copy_options::skip_existing, kopierfehler);
        if (kopierfehler) Scheitern("Die Datei", kopie, "angelegt", kopierfehler);
        // The user's copy is the user's to change, whatever the installed file allows.
        std::error_code egal;
        // Adds to the copied permissions without removing any; a failure here is ignored, as the
        // copy itself is already in place.
        fs::permissions(kopie, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, egal);
    }
    if (fehler) Scheitern("Der Ordner", beispiele, "gelesen", fehler);
}

fs::path StartordnerWaehlen(const fs::path& aktuell, const fs::path& datenordner,
                            const fs::path& beispiele) {
    if (datenordner.empty() || HaeltSchablonen(aktuell)) return aktuell;
    OrdnerAnlegen(datenordner);
    // Copying depends on the folder Schablonen alone, so single samples the user deletes from it
    // do not come back at the next start.
    if (!HaeltSchablonen(datenordner)) BeispieleKopieren(beispiele, datenordner);
    return datenordner;
}

}  // namespace einsiedler
