// What the fault tests share: a scratch folder that an unprivileged user can enter, a guard that
// makes the process act as that user so that permissions count even for root, a small tmpfs
// that fills up, and running work in a child process whose result comes back as text.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/Datei.h"

namespace einsiedler::pruefstand {

namespace fs = std::filesystem;

inline constexpr uid_t Niemand = 65534;

// Built with the address sanitizer, which maps terabytes of shadow memory: a limit on the
// address space stops it, and its leak check at the end needs a thread of its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool MitAdressPruefer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool MitAdressPruefer = true;
#else
inline constexpr bool MitAdressPruefer = false;
#endif
#else
inline constexpr bool MitAdressPruefer = false;
#endif

inline std::string Lesen(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
}

inline void Schreiben(const fs::path& datei, const std::string& bytes) {
    std::ofstream(datei, std::ios::binary | std::ios::trunc) << bytes;
}

// Every name in a folder, sorted: shows a temporary file left behind.
inline std::vector<std::string> Namen(const fs::path& ordner) {
    std::vector<std::string> namen;
    for (const auto& eintrag : fs::directory_iterator(ordner))
        namen.push_back(eintrag.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
}

// A fresh folder in the temp folder, open to every user (so that the unprivileged user meets the
// permissions of the files inside, not of the folder); removed with all it holds.
class Ordner {
  public:
    explicit Ordner(const std::string& name = "robust") {
        std::string muster = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (!::mkdtemp(muster.data())) throw std::runtime_error("mkdtemp: " + Fehlertext(errno));
        m_pfad = muster;
        fs::permissions(m_pfad, fs::perms::all);
    }
    Ordner(const Ordner&) = delete;
    Ordner& operator=(const Ordner&) = delete;
    ~Ordner() {
        std::error_code fehler;
        // Folders made read-only by a test must be opened again before they can be emptied.
        for (auto it = fs::recursive_directory_iterator(m_pfad, fehler);
             !fehler && it != fs::recursive_directory_iterator(); it.increment(fehler))
            if (std::error_code art; fs::is_directory(it->symlink_status(art)))
                fs::permissions(it->path(), fs::perms::owner_all, art);
        fs::permissions(m_pfad, fs::perms::owner_all, fehler);
        fs::remove_all(m_pfad, fehler);
    }
    const fs::path& pfad() const { return m_pfad; }
    fs::path operator/(const std::string& name) const { return m_pfad / name; }

    static std::string Fehlertext(int e) { return FehlerGrund(e); }

  private:
    fs::path m_pfad;
};

// While it lives, the process acts as the user "nobody": root's effective ids are given up
// (the real and saved ones stay, so they can be taken back), and for a user other than root
// nothing changes, as permissions count for it anyway. Throws if the ids cannot be changed, so a
// test never passes without the permissions being in force.
class AlsNiemand {
  public:
    AlsNiemand() {
        if (::geteuid() != 0) return;
        m_gruppen.resize(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
        if (!m_gruppen.empty()) ::getgroups(static_cast<int>(m_gruppen.size()), m_gruppen.data());
        const gid_t niemand = Niemand;
        if (::setgroups(1, &niemand) != 0 || ::setegid(Niemand) != 0 || ::seteuid(Niemand) != 0)
            throw std::runtime_error("kann nicht zu nobody wechseln: " + Ordner::Fehlertext(errno));
        m_gewechselt = true;
    }
    AlsNiemand(const AlsNiemand&) = delete;
    AlsNiemand& operator=(const AlsNiemand&) = delete;
    ~AlsNiemand() {
        if (!m_gewechselt) return;
        if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
            ::setgroups(m_gruppen.size(), m_gruppen.data()) != 0)
            std::abort();  // the rest of the run would act as the wrong user
    }

  private:
    bool m_gewechselt = false;
    std::vector<gid_t> m_gruppen;
};

// Runs `arbeit` in a forked child and returns the text it returned; an exception, a signal or a
// child that does not finish within `sekunden` gives a text that says so.
inline std::string ImKind(const std::function<std::string()>& arbeit, unsigned sekunden = 20) {
    int rohr[2];
    if (::pipe(rohr) != 0) return "pipe: " + Ordner::Fehlertext(errno);
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::close(rohr[0]);
        ::alarm(sekunden);
        std::string text;
        try {
            text = arbeit();
        } catch (const std::exception& fehler) {
            text = std::string("Ausnahme: ") + fehler.what();
        }
        for (std::size_t n = 0; n < text.size();) {
            const ssize_t k = ::write(rohr[1], text.data() + n, text.size() - n);
            if (k <= 0) break;
            n += static_cast<std::size_t>(k);
        }
        ::_exit(0);
    }
    ::close(rohr[1]);
    std::string text;
    char puffer[4096];
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;)
        text.append(puffer, n);
    ::close(rohr[0]);
    int status = 0;
    ::waitpid(kind, &status, 0);
    if (WIFSIGNALED(status))
        return text + "[Kind beendet durch Signal " + std::to_string(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGALRM ? ": Zeit überschritten]" : "]");
    return text;
}

// Mounts a tmpfs of `bytes` on `ordner` in a mount namespace of this process alone, so that the
// rest of the system never sees it. Call it in a child (ImKind). Returns the empty text on
// success, else why it is not possible here.
inline std::string KleinePlatteEinhaengen(const fs::path& ordner, std::size_t bytes) {
    const std::string optionen = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::unshare(CLONE_NEWNS) != 0) {
        // Without the right to mount, a user namespace of its own may still give it.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "unshare: " + Ordner::Fehlertext(errno);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // Changes below this point must not reach the parent's mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "mount --make-rprivate: " + Ordner::Fehlertext(errno);
    if (::mount("tmpfs", ordner.c_str(), "tmpfs", 0, optionen.c_str()) != 0)
        return "mount tmpfs: " + Ordner::Fehlertext(errno);
    return {};
}

// Fills the file system of the file's folder up to the last byte with this one file.
inline void Auffuellen(const fs::path& datei) {
    const int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("auffuellen: " + Ordner::Fehlertext(errno));
    const std::string block(4096, 'x');
    // Whole pages first, then single bytes for what is left of the last one.
    for (const std::size_t stueck : {block.size(), std::size_t{1}}) {
        while (::write(fd, block.data(), stueck) >= 0) {
        }
        if (errno != ENOSPC) {
            ::close(fd);
            throw std::runtime_error("auffuellen: " + Ordner::Fehlertext(errno));
        }
    }
    ::close(fd);
}

// What a program run in a child process left behind.
struct ProgrammLauf {
    int status = -1;  // exit status, -1 for a child ended by a signal
    std::string aus;
    std::string fehler;
    long speicherKiB = 0;  // the child's peak resident memory
};

// Where a child's standard output goes: a file in `ablage`, a device that is always full, or
// nowhere (closed).
enum class Ausgabe { Datei, Voll, Geschlossen };

// Runs `programm` with these arguments in a child whose standard output and error go to files
// in `ablage`; `alsNiemand` runs it as the unprivileged user (the program and `ablage` must then
// be open to that user). `vorher` runs in the child just before the program starts (to set a
// limit, say); `waehrend` in this process while the child runs, with its process id.
inline ProgrammLauf Starten(const fs::path& programm, const std::vector<std::string>& argumente,
                            const fs::path& ablage, bool alsNiemand = false,
                            Ausgabe ausgabe = Ausgabe::Datei,
                            const std::function<void()>& vorher = {},
                            const std::function<void(pid_t)>& waehrend = {}) {
    std::vector<char*> argv{const_cast<char*>(programm.c_str())};
    for (const auto& arg : argumente)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const fs::path aus = ablage / "stdout";
    const fs::path fehler = ablage / "stderr";
    const pid_t kind = ::fork();
    if (kind == 0) {
        const int a = ausgabe == Ausgabe::Voll
                          ? ::open("/dev/full", O_WRONLY)
                          : ::open(aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int f = ::open(fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(a, 1);
        ::dup2(f, 2);
        for (const int fd : {a, f})
            if (fd > 2) ::close(fd);
        if (ausgabe == Ausgabe::Geschlossen) ::close(1);
        const gid_t niemand = Niemand;
        if (alsNiemand && ::geteuid() == 0 &&
            (::setgroups(1, &niemand) != 0 || ::setgid(Niemand) != 0 || ::setuid(Niemand) != 0)) {
            ::dprintf(2, "setuid: %s\n", std::strerror(errno));
            ::_exit(126);
        }
        if (vorher) vorher();
        ::execv(argv[0], argv.data());
        ::dprintf(2, "execv: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    if (waehrend) waehrend(kind);
    ProgrammLauf lauf;
    int status = 0;
    rusage verbrauch{};
    ::wait4(kind, &status, 0, &verbrauch);
    lauf.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    lauf.aus = Lesen(aus);
    lauf.fehler = Lesen(fehler);
    lauf.speicherKiB = verbrauch.ru_maxrss;
    return lauf;
}

}  // namespace einsiedler::pruefstand
