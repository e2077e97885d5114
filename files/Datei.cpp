#include "files/Datei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace einsiedler {
namespace {

std::string Grund(int fehler) {
    return std::strerror(fehler);
}

[[noreturn]] void LesefehlerWerfen(const std::filesystem::path& datei, int fehler) {
    throw DateiFehler("Die Datei „" + datei.string() +
                      "“ kann nicht gelesen werden: " + Grund(fehler));
}

[[noreturn]] void SchreibfehlerWerfen(const std::filesystem::path& datei, int fehler) {
    throw DateiFehler("Die Datei „" + datei.string() +
                      "“ kann nicht geschrieben werden: " + Grund(fehler));
}

// Closes the descriptor on every path out of a function.
class Deskriptor {
  public:
    explicit Deskriptor(int fd) : fd_(fd) {}
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;
    ~Deskriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the error, which for a written file may be the first one seen.
    int schliessen() {
        const int ergebnis = ::close(fd_);
        fd_ = -1;
        return ergebnis == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

}  // namespace

std::optional<std::string> DateiZeichenLesen(const std::filesystem::path& datei) {
    Deskriptor fd(::open(datei.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) LesefehlerWerfen(datei, errno);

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

void ZeilenSchreiben(const std::filesystem::path& datei, const std::vector<std::string>& zeilen) {
    std::string inhalt;
    for (const auto& zeile : zeilen)
        inhalt += zeile + "\r\n";

    // A fresh name beside the target, so the rename stays within one file system.
    static std::atomic<unsigned> zaehler{0};
    std::filesystem::path temp;
    int fd = -1;
    for (int versuch = 0; fd < 0; ++versuch) {
        temp = datei;
        temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(zaehler++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || versuch > 100)) SchreibfehlerWerfen(datei, errno);
    }
    Deskriptor tempfd(fd);
    const auto aufgeben = [&](int fehler) {
        if (tempfd.get() >= 0) tempfd.schliessen();
        ::unlink(temp.c_str());
        SchreibfehlerWerfen(datei, fehler);
    };

    struct stat alt {};
    if (::stat(datei.c_str(), &alt) == 0 && S_ISREG(alt.st_mode))
        ::fchmod(tempfd.get(), alt.st_mode & 07777);

    std::size_t geschrieben = 0;
    while (geschrieben < inhalt.size()) {
        const ssize_t n =
            ::write(tempfd.get(), inhalt.data() + geschrieben, inhalt.size() - geschrieben);
        if (n < 0) {
            if (errno == EINTR) continue;
            aufgeben(errno);
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    if (::fsync(tempfd.get()) != 0) aufgeben(errno);
    if (const int fehler = tempfd.schliessen(); fehler != 0) aufgeben(fehler);
    if (::rename(temp.c_str(), datei.c_str()) != 0) aufgeben(errno);

    // Make the rename itself durable; the file is already in place if this fails.
    auto ordner = datei.parent_path();
    if (ordner.empty()) ordner = ".";
    if (const int ordnerfd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ordnerfd >= 0) {
        ::fsync(ordnerfd);
        ::close(ordnerfd);
    }
}

}  // namespace einsiedler
