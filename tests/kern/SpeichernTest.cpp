// Saving a file where it is more than a name in a folder: a symbolic link, a file with several
// hard links, a file of another owner, a name of the longest length, and a folder in which
// killed saves left their temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/Datei.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

const std::vector<std::string> NeueZeilen{"neu", "zwei"};
const std::string NeuerText = "neu\r\nzwei\r\n";

struct stat Info(const fs::path& datei) {
    struct stat info {};
    EXPECT_EQ(::lstat(datei.c_str(), &info), 0) << datei << ": " << std::strerror(errno);
    return info;
}

std::string FehlerVon(const fs::path& datei, const std::vector<std::string>& zeilen) {
    try {
        ZeilenSchreiben(datei, zeilen);
    } catch (const DateiFehler& fehler) {
        return fehler.what();
    }
    return "kein Fehler";
}

// Sets the time of the last change back by `sekunden`, as if the file had lain there so long.
void Altern(const fs::path& datei, int sekunden) {
    timespec zeiten[2]{};
    ::clock_gettime(CLOCK_REALTIME, &zeiten[0]);
    zeiten[0].tv_sec -= sekunden;
    zeiten[1] = zeiten[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, datei.c_str(), zeiten, AT_SYMLINK_NOFOLLOW), 0)
        << datei << ": " << std::strerror(errno);
}

class Speichern : public ::testing::Test {
  protected:
    fs::path Datei(const std::string& name, const std::string& text = "alt\r\n") {
        Schreiben(ordner / name, text);
        return ordner / name;
    }
    Ordner ordner{"speichern"};
};

// A symbolic link is written through, however it points: the link stays, its target changes.
TEST_F(Speichern, SymbolischeVerknuepfungWirdDurchschrieben) {
    fs::create_directory(ordner / "echt");
    const fs::path echt = Datei("echt/echt.fld");
    fs::create_symlink("echt/echt.fld", ordner / "relativ.fld");
    fs::create_symlink(echt, ordner / "absolut.fld");
    fs::create_symlink("relativ.fld", ordner / "kette.fld");
    // A relative link counts from its own folder, not from the current one.
    fs::create_directory(ordner / "unter");
    fs::create_symlink("../echt/echt.fld", ordner / "unter" / "hoch.fld");
    for (const char* link : {"relativ.fld", "absolut.fld", "kette.fld", "unter/hoch.fld"}) {
        Schreiben(echt, "alt\r\n");
        ZeilenSchreiben(ordner / link, NeueZeilen);
        EXPECT_TRUE(fs::is_symlink(ordner / link)) << link;
        EXPECT_EQ(Lesen(echt), NeuerText) << link;
    }
    EXPECT_EQ(Namen(ordner / "echt"), std::vector<std::string>{"echt.fld"});
    EXPECT_EQ(Namen(ordner / "unter"), std::vector<std::string>{"hoch.fld"});
    EXPECT_EQ(Namen(ordner.pfad()), (std::vector<std::string>{"absolut.fld", "echt", "kette.fld",
                                                              "relativ.fld", "unter"}));

    // A link to a file not there yet makes the file; a loop of links is refused.
    fs::create_symlink("spaeter.fld", ordner / "vorweg.fld");
    ZeilenSchreiben(ordner / "vorweg.fld", NeueZeilen);
    EXPECT_TRUE(fs::is_symlink(ordner / "vorweg.fld"));
    EXPECT_EQ(Lesen(ordner / "spaeter.fld"), NeuerText);
    fs::create_symlink("schleife2.fld", ordner / "schleife1.fld");
    fs::create_symlink("schleife1.fld", ordner / "schleife2.fld");
    const std::string fehler = FehlerVon(ordner / "schleife1.fld", NeueZeilen);
    EXPECT_NE(fehler.find(FehlerGrund(ELOOP)), std::string::npos) << fehler;
    EXPECT_TRUE(fs::is_symlink(ordner / "schleife1.fld"));
}

// A file with a second name is written in place: both names keep showing one file, with the
// new text, and the temporary copy is gone.
TEST_F(Speichern, HarteVerknuepfungBleibtEineDatei) {
    const fs::path erste = Datei("erste.fld", "alter Inhalt, länger als der neue\r\n");
    fs::create_hard_link(erste, ordner / "zweite.fld");
    const ino_t inode = Info(erste).st_ino;
    ZeilenSchreiben(erste, NeueZeilen);
    EXPECT_EQ(Lesen(ordner / "zweite.fld"), NeuerText);
    EXPECT_EQ(Info(erste).st_ino, inode);
    EXPECT_EQ(Info(ordner / "zweite.fld").st_nlink, 2u);
    EXPECT_EQ(Namen(ordner.pfad()), (std::vector<std::string>{"erste.fld", "zweite.fld"}));
}

// A named pipe (as a device) takes the text as a stream and is never replaced by a file.
TEST_F(Speichern, BenanntesRohrBleibtEinRohr) {
    const fs::path rohr = ordner / "rohr.fld";
    ASSERT_EQ(::mkfifo(rohr.c_str(), 0666), 0) << std::strerror(errno);
    const int leser = ::open(rohr.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(leser, 0) << std::strerror(errno);
    ZeilenSchreiben(rohr, NeueZeilen);
    char puffer[64] = {};
    EXPECT_EQ(::read(leser, puffer, sizeof puffer), ssize_t(NeuerText.size()));
    EXPECT_EQ(std::string(puffer), NeuerText);
    ::close(leser);
    EXPECT_TRUE(S_ISFIFO(Info(rohr).st_mode));
    EXPECT_EQ(Namen(ordner.pfad()), std::vector<std::string>{"rohr.fld"});
    // Without a reader the write cannot wait for one: refused with the system's reason.
    EXPECT_NE(FehlerVon(rohr, NeueZeilen), "kein Fehler");
    EXPECT_TRUE(S_ISFIFO(Info(rohr).st_mode));
}

// Root saving another user's file leaves it that user's, with its permissions; a user who may
// write a file of root's but not give a file to root writes it in place, so that the owner and
// group stay as well.
TEST_F(Speichern, BesitzerUndGruppeBleiben) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
    const fs::path fremd = Datei("fremd.fld");
    ASSERT_EQ(::chown(fremd.c_str(), Niemand, Niemand), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(fremd.c_str(), 0640), 0);
    ZeilenSchreiben(fremd, NeueZeilen);
    EXPECT_EQ(Lesen(fremd), NeuerText);
    EXPECT_EQ(Info(fremd).st_uid, Niemand);
    EXPECT_EQ(Info(fremd).st_gid, Niemand);
    EXPECT_EQ(Info(fremd).st_mode & 07777, 0640u);

    const fs::path vonRoot = Datei("root.fld");
    const fs::path gruppeRoot = Datei("gruppe.fld");
    ASSERT_EQ(::chown(gruppeRoot.c_str(), Niemand, 0), 0) << std::strerror(errno);
    for (const fs::path& datei : {vonRoot, gruppeRoot})
        ASSERT_EQ(::chmod(datei.c_str(), 0666), 0);
    {
        AlsNiemand niemand;
        for (const fs::path& datei : {vonRoot, gruppeRoot})
            EXPECT_EQ(FehlerVon(datei, NeueZeilen), "kein Fehler") << datei;
    }
    for (const fs::path& datei : {vonRoot, gruppeRoot}) {
        EXPECT_EQ(Lesen(datei), NeuerText) << datei;
        EXPECT_EQ(Info(datei).st_mode & 07777, 0666u) << datei;
        EXPECT_EQ(Info(datei).st_gid, 0u) << datei;
    }
    EXPECT_EQ(Info(vonRoot).st_uid, 0u);
    EXPECT_EQ(Info(gruppeRoot).st_uid, Niemand);
    EXPECT_EQ(Namen(ordner.pfad()),
              (std::vector<std::string>{"fremd.fld", "gruppe.fld", "root.fld"}));
}

// Names up to the system's limit of 255 bytes can be saved, over and over; one byte more is
// refused with its reason.
TEST_F(Speichern, LangeNamenBisZurGrenze) {
    for (const std::size_t laenge : {245u, 250u, 255u}) {
        const std::string name = std::string(laenge - 4, 'x') + ".fld";
        EXPECT_EQ(FehlerVon(ordner / name, {"eins"}), "kein Fehler") << laenge;
        EXPECT_EQ(FehlerVon(ordner / name, NeueZeilen), "kein Fehler") << laenge;
        EXPECT_EQ(Lesen(ordner / name), NeuerText) << laenge;
        EXPECT_EQ(Namen(ordner.pfad()), std::vector<std::string>{name}) << laenge;
        fs::remove(ordner / name);
    }
    const std::string fehler = FehlerVon(ordner / (std::string(252, 'x') + ".fld"), NeueZeilen);
    EXPECT_NE(fehler.find(FehlerGrund(ENAMETOOLONG)), std::string::npos) << fehler;
}

// A save clears what killed saves left in its folder: regular files of exactly the temporary
// pattern, owned by this user, that have lain there longer than a minute. Anything else of a
// similar name, and a fresh temporary file that a save running now may still need, stays.
TEST_F(Speichern, ResteAbgebrochenerSpeicherungenWerdenEntfernt) {
    const std::vector<std::string> reste{".einsiedler-Ab12Yz", ".einsiedler-000000"};
    const std::vector<std::string> bleiben{
        ".einsiedler-frisch",  // a save may be writing it right now
        ".einsiedler-Ab12Y",  ".einsiedler-Ab12Yz9", "x.einsiedler-Ab12Yz",
        ".einsiedler-Ab-2Yz", ".Einsiedler-Ab12Yz",  ".einsiedler-ordner",
        ".einsiedler-zeiger", ".einsiedler-fremde",  "s.fld.tmp1234-0"};
    for (const auto& name : reste) {
        Datei(name, "Rest");
        Altern(ordner / name, 3600);
    }
    for (const auto& name : bleiben) {
        if (name == ".einsiedler-ordner") {
            fs::create_directory(ordner / name);
        } else if (name == ".einsiedler-zeiger") {
            fs::create_symlink(reste.front(), ordner / name);
        } else {
            Datei(name, "bleibt");
        }
        if (name != ".einsiedler-frisch") Altern(ordner / name, 3600);
    }
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown((ordner / ".einsiedler-fremde").c_str(), Niemand, Niemand), 0);
    } else {
        fs::remove(ordner / ".einsiedler-fremde");
    }
    // Leftovers in another folder are no business of this save.
    fs::create_directory(ordner / "anderswo");
    Datei("anderswo/.einsiedler-Ab12Yz", "Rest");
    Altern(ordner / "anderswo/.einsiedler-Ab12Yz", 3600);

    ZeilenSchreiben(ordner / "s.fld", NeueZeilen);
    std::vector<std::string> erwartet{"anderswo", "s.fld"};
    for (const auto& name : bleiben)
        if (fs::exists(fs::symlink_status(ordner / name))) erwartet.push_back(name);
    std::sort(erwartet.begin(), erwartet.end());
    EXPECT_EQ(Namen(ordner.pfad()), erwartet);
    EXPECT_EQ(Namen(ordner / "anderswo"), std::vector<std::string>{".einsiedler-Ab12Yz"});
}

// Saves killed at random moments: the file is always the old or the new text, whole, and what
// they leave behind is of the temporary pattern only, so that a later save clears it.
TEST_F(Speichern, GetoeteteSpeicherungenHinterlassenNichtsFuerImmer) {
    const std::vector<std::string> alt(40, std::string(13, '#'));
    const std::vector<std::string> neu(40, std::string(13, '.'));
    std::string altText, neuText;
    for (const auto& zeile : alt)
        altText += zeile + "\r\n";
    for (const auto& zeile : neu)
        neuText += zeile + "\r\n";
    const fs::path datei = ordner / "s.fld";
    ZeilenSchreiben(datei, alt);

    std::mt19937 zufall(13);
    int gestoert = 0;
    for (int runde = 0; runde < 200; ++runde) {
        const pid_t kind = ::fork();
        if (kind == 0) {
            for (;;) {
                ZeilenSchreiben(datei, neu);
                ZeilenSchreiben(datei, alt);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + zufall() % 3000));
        ::kill(kind, SIGKILL);
        ::waitpid(kind, nullptr, 0);
        const std::string text = Lesen(datei);
        ASSERT_TRUE(text == altText || text == neuText) << "round " << runde << ": " << text;
        for (const auto& name : Namen(ordner.pfad())) {
            if (name == "s.fld") continue;
            ++gestoert;
            ASSERT_EQ(name.size(), 18u) << name;
            ASSERT_TRUE(name.starts_with(".einsiedler-")) << name;
            // As if the leftover had lain there for an hour before the next save.
            Altern(ordner / name, 3600);
        }
    }
    std::cout << "[          ] Reste nach 200 getöteten Speicherungen: " << gestoert << '\n';
    ZeilenSchreiben(datei, neu);
    EXPECT_EQ(Namen(ordner.pfad()), std::vector<std::string>{"s.fld"});
    EXPECT_EQ(Lesen(datei), neuText);
}

}  // namespace
}  // namespace einsiedler
