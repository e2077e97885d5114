#include "files/Datei.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <string_view>

namespace einsiedler {
namespace {

std::string Grund(int fehler) {
    return FehlerGrund(fehler);
}

[[noreturn]] void LesefehlerWerfen(const std::filesystem::path& datei, int fehler) {
    throw DateiFehler("Die Datei „" + datei.string() +
                      "“ kann nicht gelesen werden: " + Grund(fehler));
}

// `unvollstaendig`: the file itself was being written, so it may now hold only part of the text.
[[noreturn]] void SchreibfehlerWerfen(const std::filesystem::path& datei, int fehler,
                                      bool unvollstaendig = false) {
    throw DateiFehler("Die Datei „" + datei.string() +
                      "“ kann nicht geschrieben werden: " + Grund(fehler) +
                      (unvollstaendig ? ". Die Datei ist jetzt vielleicht unvollständig." : ""));
}

// Closes the descriptor on every path out of a function.
class Deskriptor {
  public:
    explicit Deskriptor(int fd) : m_fd(fd) {}
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;
    ~Deskriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now and reports the error, which for a written file may be the first one seen.
    int schliessen() {
        const int ergebnis = ::close(m_fd);
        m_fd = -1;
        return ergebnis == 0 ? 0 : errno;
    }

  private:
    int m_fd;
};

}  // namespace

std::string FehlerGrund(int fehler) {
    // The game speaks German whatever the system's language; these are the reasons a user
    // can meet when reading or saving a file.
    switch (fehler) {
        case ENOENT: return "Datei oder Ordner nicht gefunden";
        case EACCES:
        case EPERM: return "Keine Berechtigung";
        case EISDIR: return "Ist ein Ordner";
        case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner";
        case ENOSPC: return "Kein Platz mehr auf dem Datenträger";
        case EDQUOT: return "Der Speicherplatz des Benutzers ist erschöpft";
        case EFBIG: return "Die Datei ist zu groß";
        case EROFS: return "Das Dateisystem ist schreibgeschützt";
        case EEXIST: return "Die Datei gibt es schon";
        case ENAMETOOLONG: return "Der Dateiname ist zu lang";
        case ELOOP: return "Zu viele symbolische Verknüpfungen";
        case EIO: return "Ein-/Ausgabefehler";
        case EMFILE:
        case ENFILE: return "Zu viele offene Dateien";
        case ENOMEM: return "Nicht genug Speicher";
        case EBUSY: return "Das Gerät oder die Datei ist belegt";
        case ETXTBSY: return "Die Datei wird gerade ausgeführt";
        case EXDEV: return "Die Datei liegt auf einem anderen Dateisystem";
        case EINVAL: return "Ungültiges Argument";
        default: return std::strerror(fehler);
    }
}

namespace {

// The length of the valid UTF-8 sequence that starts at `i`, or 0.
std::size_t Utf8Laenge(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t laenge = 0;
    unsigned char unten = 0x80, oben = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        laenge = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        laenge = 3;
        if (c == 0xE0) unten = 0xA0;  // no overlong forms
        if (c == 0xED) oben = 0x9F;   // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        laenge = 4;
        if (c == 0xF0) unten = 0x90;
        if (c == 0xF4) oben = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + laenge > text.size()) return 0;
    if (byte(i + 1) < unten || byte(i + 1) > oben) return 0;
    for (std::size_t k = 2; k < laenge; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return laenge;
}

}  // namespace

std::string SteuerzeichenMaskiert(std::string_view text) {
    static constexpr char Ziffern[] = "0123456789abcdef";
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t laenge = c >= 0x20 && c < 0x7F ? 1 : c >= 0x80 ? Utf8Laenge(text, i) : 0;
        // U+0080 to U+009F are the C1 controls, among them a one-character escape (CSI).
        if (laenge == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) laenge = 0;
        if (laenge > 0) {
            aus.append(text.substr(i, laenge));
            i += laenge;
            continue;
        }
        aus += "\\x";
        aus += Ziffern[c >> 4];
        aus += Ziffern[c & 0xF];
        ++i;
    }
    return aus;
}

std::optional<std::string> DateiZeichenLesen(const std::filesystem::path& datei) {
    // Without O_NONBLOCK a named pipe without a writer would hold the open forever; the reads
    // that follow block as usual.
    Deskriptor fd(::open(datei.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) LesefehlerWerfen(datei, errno);
    if (const int flags = ::fcntl(fd.get(), F_GETFL);
        flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        LesefehlerWerfen(datei, errno);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) LesefehlerWerfen(datei, errno);
    if (S_ISDIR(info.st_mode)) LesefehlerWerfen(datei, EISDIR);
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > GroessteDatei)
        return std::nullopt;

    // One byte more than allowed tells a stream (or a file that grew) that is too long.
    std::string roh(GroessteDatei + 1, '\0');
    std::size_t gelesen = 0;
    while (gelesen < roh.size()) {
        const ssize_t n = ::read(fd.get(), roh.data() + gelesen, roh.size() - gelesen);
        if (n < 0) {
            if (errno == EINTR) continue;
            LesefehlerWerfen(datei, errno);
        }
        if (n == 0) break;
        gelesen += static_cast<std::size_t>(n);
    }
    if (gelesen > GroessteDatei) return std::nullopt;

    std::string text;
    for (std::size_t i = 0; i < gelesen; ++i) {
        const char c = roh[i];
        if (c == '\0') break;
        if (c != '\r' && c != '\n') text.push_back(c);
    }
    return text;
}

namespace {

// Temporary files are the folder's name for nothing but a moment: a short fixed pattern, so that
// even a target name of the longest length leaves room, and one that a later save can tell.
constexpr std::string_view TempAnfang = ".einsiedler-";
constexpr std::size_t TempZufall = 6;
constexpr std::string_view TempZeichen =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A temporary file this much older than the save is a leftover of a save that was killed; a
// younger one may belong to a save running right now.
constexpr auto TempAlter = std::chrono::seconds(60);

bool IstTempName(std::string_view name) {
    if (name.size() != TempAnfang.size() + TempZufall || !name.starts_with(TempAnfang))
        return false;
    return name.substr(TempAnfang.size()).find_first_not_of(TempZeichen) == std::string_view::npos;
}

// The file that a save of `datei` writes: a symbolic link is followed to its target (which need
// not exist yet), so that the link stays a link.
std::filesystem::path VerknuepfungFolgen(const std::filesystem::path& datei) {
    std::filesystem::path ziel = datei;
    for (int tiefe = 0;; ++tiefe) {
        struct stat info {};
        if (::lstat(ziel.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return ziel;
        if (tiefe == 40) SchreibfehlerWerfen(datei, ELOOP);
        std::string verweis(std::max<std::size_t>(info.st_size + 1, PATH_MAX), '\0');
        const ssize_t n = ::readlink(ziel.c_str(), verweis.data(), verweis.size());
        if (n < 0) SchreibfehlerWerfen(datei, errno);
        verweis.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it.
        ziel = ziel.parent_path() / std::filesystem::path(verweis);
    }
}

// Removes leftovers of killed saves from the folder: only regular files of exactly the
// temporary pattern, owned by this user and older than TempAlter. Failures are ignored; the
// leftovers then wait for the next save.
void ResteEntfernen(const std::filesystem::path& ordner) {
    DIR* verzeichnis = ::opendir(ordner.c_str());
    if (!verzeichnis) return;
    const int ordnerfd = ::dirfd(verzeichnis);
    timespec jetzt{};
    ::clock_gettime(CLOCK_REALTIME, &jetzt);
    while (const dirent* eintrag = ::readdir(verzeichnis)) {
        if (!IstTempName(eintrag->d_name)) continue;
        struct stat info {};
        if (::fstatat(ordnerfd, eintrag->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (info.st_mtim.tv_sec > jetzt.tv_sec - TempAlter.count()) continue;
        ::unlinkat(ordnerfd, eintrag->d_name, 0);
    }
    ::closedir(verzeichnis);
}

// A fresh temporary file in `ordner`, open for writing; -1 with errno when it cannot be made.
int TempAnlegen(const std::filesystem::path& ordner, std::filesystem::path& temp) {
    static std::atomic<unsigned> zaehler{0};
    std::random_device quelle;
    std::mt19937_64 zufall((std::uint64_t{quelle()} << 32) ^ quelle() ^
                           (std::uint64_t(::getpid()) << 16) ^ zaehler++);
    for (int versuch = 0; versuch < 100; ++versuch) {
        std::string name(TempAnfang);
        for (std::size_t i = 0; i < TempZufall; ++i)
            name.push_back(TempZeichen[zufall() % TempZeichen.size()]);
        temp = ordner / name;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes all of `inhalt` from offset 0 (or, for a stream, as it comes); the error number, or 0.
// `geschrieben` tells how far it got.
int AllesSchreiben(int fd, const std::string& inhalt, bool amAnfang, std::size_t& geschrieben) {
    geschrieben = 0;
    while (geschrieben < inhalt.size()) {
        const std::size_t rest = inhalt.size() - geschrieben;
        const ssize_t n = amAnfang
                              ? ::pwrite(fd, inhalt.data() + geschrieben, rest, off_t(geschrieben))
                              : ::write(fd, inhalt.data() + geschrieben, rest);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // no progress and no reason: never loop forever
        geschrieben += static_cast<std::size_t>(n);
    }
    return 0;
}

// Writes the existing file itself: its inode, owner, group, permissions and every other name
// stay. Used where a replacement could not keep them. Once a byte may have been written, a
// failure says that the file may now be incomplete.
void ImOrtSchreiben(const std::filesystem::path& datei, const std::filesystem::path& ziel,
                    const std::string& inhalt, bool regulaer) {
    // No O_TRUNC: the old text is overwritten from the start and only then cut to the new
    // length, so that a save that stops short leaves as much of the file as it can. Devices and
    // pipes take the text as a stream.
    Deskriptor fd(::open(ziel.c_str(),
                         O_WRONLY | O_CLOEXEC | O_NOCTTY | (regulaer ? O_NOFOLLOW : O_NONBLOCK)));
    if (fd.get() < 0) SchreibfehlerWerfen(datei, errno);
    std::size_t geschrieben = 0;
    int fehler = AllesSchreiben(fd.get(), inhalt, regulaer, geschrieben);
    if (fehler == 0 && regulaer && ::ftruncate(fd.get(), off_t(inhalt.size())) != 0) fehler = errno;
    // Devices and pipes cannot be synced, which is no failure of the write.
    if (fehler == 0 && ::fsync(fd.get()) != 0 && (regulaer || (errno != EINVAL && errno != EROFS)))
        fehler = errno;
    if (const int beimSchliessen = fd.schliessen(); fehler == 0) fehler = beimSchliessen;
    // Only a failure before the first byte leaves the file as it was.
    if (fehler != 0) SchreibfehlerWerfen(datei, fehler, geschrieben > 0);
}

}  // namespace

void ZeilenSchreiben(const std::filesystem::path& datei, const std::vector<std::string>& zeilen) {
    std::string inhalt;
    for (const auto& zeile : zeilen)
        inhalt += zeile + "\r\n";
    InhaltSchreiben(datei, inhalt);
}

void InhaltSchreiben(const std::filesystem::path& datei, const std::string& inhalt) {
    const std::filesystem::path ziel = VerknuepfungFolgen(datei);
    struct stat alt {};
    const bool gibtEs = ::lstat(ziel.c_str(), &alt) == 0;
    if (!gibtEs && errno != ENOENT) SchreibfehlerWerfen(datei, errno);
    if (gibtEs && S_ISDIR(alt.st_mode)) SchreibfehlerWerfen(datei, EISDIR);
    // A file that its owner made read-only is as unwritable as it would be to an ordinary
    // write, although a rename could replace it.
    if (gibtEs && ::faccessat(AT_FDCWD, ziel.c_str(), W_OK, AT_EACCESS) != 0)
        SchreibfehlerWerfen(datei, errno);
    // A device or a pipe is never replaced by a regular file.
    if (gibtEs && !S_ISREG(alt.st_mode)) return ImOrtSchreiben(datei, ziel, inhalt, false);

    auto ordner = ziel.parent_path();
    if (ordner.empty()) ordner = ".";
    ResteEntfernen(ordner);

    // The whole text goes to a temporary file beside the target first, so that the rename stays
    // within one file system and a disk that fills up leaves the old file whole.
    std::filesystem::path temp;
    const int fd = TempAnlegen(ordner, temp);
    if (fd < 0) {
        // A folder that this user may not write still lets a writable file be written.
        if (gibtEs && (errno == EACCES || errno == EPERM))
            return ImOrtSchreiben(datei, ziel, inhalt, true);
        SchreibfehlerWerfen(datei, errno);
    }
    Deskriptor tempfd(fd);
    const auto aufgeben = [&](int fehler) {
        if (tempfd.get() >= 0) tempfd.schliessen();
        ::unlink(temp.c_str());
        SchreibfehlerWerfen(datei, fehler);
    };

    // A replacement must look like the old file: the same owner and group (chown first, since it
    // clears the set-id bits) and the same permissions, given before the text, so that the copy
    // is never more open than the file. Where the system does not allow the owner or the group,
    // and for a file with more names than this one, the file is written in place instead, once
    // its complete text is safe on the disk in the temporary copy.
    bool imOrt = false;
    if (gibtEs) {
        imOrt = alt.st_nlink > 1;
        struct stat neu {};
        if (!imOrt && ::fstat(tempfd.get(), &neu) == 0 &&
            (neu.st_uid != alt.st_uid || neu.st_gid != alt.st_gid))
            imOrt = ::fchown(tempfd.get(), alt.st_uid, alt.st_gid) != 0;
        if (::fchmod(tempfd.get(), alt.st_mode & 07777) != 0) imOrt = true;
    }

    std::size_t geschrieben = 0;
    if (const int fehler = AllesSchreiben(tempfd.get(), inhalt, false, geschrieben); fehler != 0)
        aufgeben(fehler);
    if (::fsync(tempfd.get()) != 0) aufgeben(errno);
    if (const int fehler = tempfd.schliessen(); fehler != 0) aufgeben(fehler);
    if (imOrt) {
        try {
            ImOrtSchreiben(datei, ziel, inhalt, true);
        } catch (const DateiFehler&) {
            ::unlink(temp.c_str());
            throw;
        }
        ::unlink(temp.c_str());
        return;
    }
    if (::rename(temp.c_str(), ziel.c_str()) != 0) aufgeben(errno);

    // Make the rename itself durable; the file is already in place if this fails.
    if (const int ordnerfd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ordnerfd >= 0) {
        ::fsync(ordnerfd);
        ::close(ordnerfd);
    }
}

}  // namespace einsiedler
