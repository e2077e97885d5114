/*
 * Keeps data in temporary files that are addressed by number and offset. Reservieren advances a
 * file's end atomically, and SchreibenBei and Lesen pass explicit offsets, so no call depends on a
 * shared file position. Written bytes are counted per file and in total, which lets Entfernen take
 * back exactly what a file added. Failures in creating or writing come back as -1 or false, and
 * the first one leaves its sentence in m_fehler. The names built in Anlegen are the ones Prozess
 * parses for the two cleanup functions.
 */
#include "solver/schichten/Platte.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "files/Datei.h"
#include "solver/schichten/Vorschau.h"

namespace einsiedler::schichten {

namespace {

namespace fs = std::filesystem;

constexpr const char* Vorsilbe = "schicht-";
constexpr const char* Endung = ".tmp";

// The process id in a count's file name "schicht-<pid>-<n>.tmp", or 0.
pid_t Prozess(const std::string& name) {
    if (name.rfind(Vorsilbe, 0) != 0 || name.size() <= std::strlen(Endung) ||
        name.compare(name.size() - std::strlen(Endung), std::string::npos, Endung) != 0)
        return 0;
    const char* p = name.c_str() + std::strlen(Vorsilbe);
    char* ende = nullptr;
    const long pid = std::strtol(p, &ende, 10);
    // "schicht-417-0.tmp" gives 417; "schicht-.tmp" has no digits and "schicht-12.tmp" no dash
    // after them, so both give 0. Only positive ids pass, since kill() takes 0 and negative values
    // as process groups.
    return ende != p && *ende == '-' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

int ResteEntfernen(const fs::path& ordner) {
    int entfernt = 0;
    // With the error_code overloads a missing or unreadable folder ends the loop instead of
    // throwing.
    std::error_code fehler;
    for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende;
         it.increment(fehler)) {
        const pid_t pid = Prozess(it->path().filename().string());
        // Other counts of this same process may have files open here.
        if (pid == 0 || pid == getpid()) continue;
        // a process that runs keeps its files, whatever its lock says
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        const int fd = open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // The file is unlinked while the lock is held, and closing the descriptor releases it.
        // LOCK_NB makes a file locked elsewhere be skipped rather than waited for.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(it->path().c_str()) == 0) ++entfernt;
        close(fd);
    }
    return entfernt;
}

int EigeneEntfernen(const fs::path& ordner) {
    int entfernt = 0;
    std::error_code fehler;
    // Locks are not asked here. A file still open loses only its name; the system frees its space
    // once the last descriptor closes.
    for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende;
         it.increment(fehler))
        if (Prozess(it->path().filename().string()) == getpid() && unlink(it->path().c_str()) == 0)
            ++entfernt;
    return entfernt;
}

Platte::Platte(fs::path ordner) : m_ordner(std::move(ordner)) {
    std::error_code fehler;
    fs::create_directories(m_ordner, fehler);
    if (fehler || !fs::is_directory(m_ordner, fehler)) {
        // When no call reported an error but the path is no directory, fehler is 0 and ENOTDIR
        // supplies the reason.
        m_fehler = "Der Ordner für die Schichten auf der Platte (" + m_ordner.string() +
                   ") lässt sich nicht anlegen: " + FehlerGrund(fehler ? fehler.value() : ENOTDIR) +
                   ".";
        return;
    }
    ResteEntfernen(m_ordner);
}

Platte::~Platte() {
    // Numbers already removed are passed over by Entfernen itself.
    for (std::size_t i = 0; i < m_dateien.size(); ++i)
        Entfernen(static_cast<int>(i));
}

int Platte::Anlegen() {
    std::lock_guard<std::mutex> lock(m_sperre);
    auto datei = std::make_unique<Datei>();
    datei->pfad = m_ordner / (std::string(Vorsilbe) + std::to_string(getpid()) + "-" +
                              std::to_string(m_dateien.size()) + Endung);
    datei->fd =
        open(datei->pfad.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (datei->fd < 0 || flock(datei->fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close and unlink may change errno.
        const int nummer = errno;
        if (datei->fd >= 0) {
            close(datei->fd);
            unlink(datei->pfad.c_str());
        }
        if (m_fehler.empty())
            m_fehler = "Die Datei " + datei->pfad.string() +
                       " für eine Schicht lässt sich nicht anlegen: " + FehlerGrund(nummer) + ".";
        return -1;
    }
    m_dateien.push_back(std::move(datei));
    // The number is the index in m_dateien, whose entries are never erased, so it stays valid and
    // the next file gets a new name.
    return static_cast<int>(m_dateien.size() - 1);
}

bool Platte::Schreiben(int datei, const void* daten, std::size_t n, std::uint64_t& ort) {
    ort = Reservieren(datei, n);
    return SchreibenBei(datei, daten, n, ort);
}

std::uint64_t Platte::Reservieren(int datei, std::size_t n) {
    // fetch_add returns the old end: from 0, requests for 100 and then 50 bytes get offsets 0 and
    // 100. A place is not given back if its write fails.
    return m_dateien[static_cast<std::size_t>(datei)]->ende.fetch_add(n);
}

bool Platte::SchreibenBei(int datei, const void* daten, std::size_t n, std::uint64_t ort) {
    Datei& d = *m_dateien[static_cast<std::size_t>(datei)];
    const auto* p = static_cast<const char*>(daten);
    std::size_t geschrieben = 0;
    while (geschrieben < n) {
        // pwrite may take fewer bytes than asked: of 10 bytes with 4 written, the next round
        // writes 6 at ort + 4.
        const ssize_t r =
            pwrite(d.fd, p + geschrieben, n - geschrieben, static_cast<off_t>(ort + geschrieben));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // A result of 0 sets no errno, so it is treated as a full disk.
            const int nummer = r < 0 ? errno : ENOSPC;
            if (nummer == ENOSPC || nummer == EDQUOT)
                Voll(n - geschrieben, Frei());
            else
                Fehlschlag("Eine Schicht lässt sich nicht auf die Platte schreiben (" +
                           m_ordner.string() + "): " + FehlerGrund(nummer) + ".");
            return false;
        }
        geschrieben += static_cast<std::size_t>(r);
        // Counted portion by portion, so a write that fails midway still has its finished part in
        // both counters.
        d.geschrieben.fetch_add(static_cast<std::uint64_t>(r), std::memory_order_relaxed);
        const std::uint64_t jetzt =
            m_bytes.fetch_add(static_cast<std::uint64_t>(r), std::memory_order_relaxed) +
            static_cast<std::uint64_t>(r);
        // A failed exchange reloads alt, and the loop ends once another thread has stored a peak
        // at least as high.
        for (std::uint64_t alt = m_spitze.load();
             jetzt > alt && !m_spitze.compare_exchange_weak(alt, jetzt);) {
        }
    }
    return true;
}

bool Platte::Lesen(int datei, void* daten, std::size_t n, std::uint64_t ort) const {
    const Datei& d = *m_dateien[static_cast<std::size_t>(datei)];
    auto* p = static_cast<char*>(daten);
    std::size_t gelesen = 0;
    while (gelesen < n) {
        const ssize_t r = pread(d.fd, p + gelesen, n - gelesen, static_cast<off_t>(ort + gelesen));
        if (r < 0 && errno == EINTR) continue;
        // 0 means the file ends before n bytes. No sentence is recorded for a failed read.
        if (r <= 0) return false;
        gelesen += static_cast<std::size_t>(r);
    }
    return true;
}

void Platte::Entfernen(int datei) {
    std::lock_guard<std::mutex> lock(m_sperre);
    Datei& d = *m_dateien[static_cast<std::size_t>(datei)];
    // fd is -1 after removal, so a second call neither closes a descriptor number reused meanwhile
    // nor subtracts the bytes twice.
    if (d.fd < 0) return;
    unlink(d.pfad.c_str());
    close(d.fd);
    d.fd = -1;
    m_bytes.fetch_sub(d.geschrieben.load());
}

std::uint64_t Platte::Frei() const {
    struct statvfs s {};
    // A failed query counts as no free space.
    if (statvfs(m_ordner.c_str(), &s) != 0) return 0;
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

void Platte::Voll(std::uint64_t bytes, std::uint64_t frei) {
    Fehlschlag("Auf der Platte ist kein Platz mehr für die Schichten der Zählung (" +
               m_ordner.string() + "): sie bräuchte noch etwa " + GB(bytes) + " GB, frei sind " +
               GB(frei) + " GB.");
}

void Platte::Fehlschlag(const std::string& satz) {
    // The mutex is not recursive, so callers must not hold it; Anlegen, which does, sets m_fehler
    // directly. Nothing clears the sentence, so Gut() stays false afterwards.
    std::lock_guard<std::mutex> lock(m_sperre);
    if (m_fehler.empty()) m_fehler = satz;
}

}  // namespace einsiedler::schichten
