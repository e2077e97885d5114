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
#include <vector>

namespace einsiedler {

class DateiFehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Files larger than this are refused as having the wrong format, without being read whole.
inline constexpr std::uintmax_t GroessteDatei = 64 * 1024;

// The file's text: every byte but CR and LF, up to the first NUL. std::nullopt for a file
// larger than GroessteDatei (a stream such as a pipe is read no further than that). Throws
// DateiFehler when the file cannot be opened or read, or is a folder.
std::optional<std::string> DateiZeichenLesen(const std::filesystem::path& datei);

// Writes each line followed by CR LF. The text goes to a temporary file beside the target,
// which is flushed to the disk and then renamed over the target, so a failed write leaves an
// existing file whole and no temporary file behind. An existing file keeps its permissions.
// Throws DateiFehler.
void ZeilenSchreiben(const std::filesystem::path& datei, const std::vector<std::string>& zeilen);

}  // namespace einsiedler
