// Reading and writing the game's two kinds of text files (templates *.fld, positions *.sol).
// Both are 13 lines of 13 one-byte characters; the reader ignores how the text is split into
// lines. Failures of the file system are thrown as DateiFehler, whose text names the reason in
// German; the window shows it in an error box, the command-line solver on standard error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace einsiedler {

class DateiFehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The reason for a system error number in German; numbers without a German text give the
// system's own text.
std::string FehlerGrund(int fehler);

// The text with every control byte (C0, DEL, and C1 in UTF-8) and every byte that is no part of
// valid UTF-8 written as \xHH, the rest as it is: a file name or argument from the user shown on
// a terminal cannot move the cursor, recolour the text or retitle the window.
std::string SteuerzeichenMaskiert(std::string_view text);

// Files larger than this are refused as having the wrong format, without being read whole.
inline constexpr std::uintmax_t GroessteDatei = 64 * 1024;

// The file's text: every byte but CR and LF, up to the first NUL. std::nullopt for a file
// larger than GroessteDatei (a stream such as a pipe is read no further than that). Throws
// DateiFehler when the file cannot be opened or read, or is a folder.
std::optional<std::string> DateiZeichenLesen(const std::filesystem::path& datei);

// Writes each line followed by CR LF. A symbolic link is written through: its target gets the
// text and the link stays. The text goes to a temporary file beside the target (named
// ".einsiedler-" and six letters or digits), which is synced to the disk and then renamed over
// the target, so a failed write leaves an existing file whole and no temporary file behind; the
// replacement gets the old file's owner, group and permissions. Where it could not have them
// all, and for a file with further (hard) links, the complete temporary copy is followed by a
// write of the existing file in place, which keeps the file with all its names and attributes;
// so is a writable file in a folder where no temporary file can be made. Devices and pipes are
// written in place. A failure of a write in place says that the file may now be incomplete.
// Temporary files of this pattern that a killed save left in the folder, owned by this user
// and older than a minute, are removed. Throws DateiFehler.
void ZeilenSchreiben(const std::filesystem::path& datei, const std::vector<std::string>& zeilen);

// Writes the bytes as they are, in the same way as ZeilenSchreiben.
void InhaltSchreiben(const std::filesystem::path& datei, const std::string& inhalt);

}  // namespace einsiedler
