// Failures of the file system met with real files: no permission to read, a folder that cannot
// be written, a read-only file, a disk that fills up in the middle of a save, a named pipe
// without a writer. Each gives a DateiFehler that names the file and the reason, and a failed
// save leaves the old file byte for byte, with no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <sstream>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "files/Datei.h"
#include "files/Schablonendatei.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

const std::vector<std::string> Englisch = stellungen::VorlagenZeilen("Englisch");

std::string MitZeilenenden(const std::vector<std::string>& zeilen) {
    std::string text;
    for (const auto& zeile : zeilen)
        text += zeile + "\r\n";
    return text;
}

// A different shape to save over the old one: every inner cell a hole.
std::vector<std::string> Neu() {
    Brettfeld alle;
    SchabloneAusText(alle, std::string(BrettZellen, '.'));
    return SchabloneAlsText(alle);
}

// The text of the DateiFehler that `arbeit` throws, or "kein Fehler".
template <typename F>
std::string FehlerVon(F&& arbeit) {
    try {
        arbeit();
    } catch (const DateiFehler& fehler) {
        return fehler.what();
    }
    return "kein Fehler";
}

void NenntDateiUndGrund(const std::string& text, const fs::path& datei, int grund) {
    EXPECT_NE(text.find(datei.string()), std::string::npos) << text;
    EXPECT_NE(text.find(FehlerGrund(grund)), std::string::npos) << text;
}

TEST(Dateisystem, OhneLeserechtWirdNichtsGelesen) {
    Ordner ordner;
    const std::string alt = MitZeilenenden(Englisch);
    Schreiben(ordner / "offen.fld", alt);
    Schreiben(ordner / "gesperrt.fld", alt);
    Schreiben(ordner / "nurschreiben.fld", alt);
    fs::permissions(ordner / "offen.fld", fs::perms::owner_all | fs::perms::others_read);
    fs::permissions(ordner / "gesperrt.fld", fs::perms::none);
    fs::permissions(ordner / "nurschreiben.fld", fs::perms::others_write);

    AlsNiemand niemand;
    // The same folder is readable: the refusal comes from the file's own permissions.
    std::string ohneZeilenenden;
    for (const auto& zeile : Englisch)
        ohneZeilenenden += zeile;
    EXPECT_EQ(DateiZeichenLesen(ordner / "offen.fld"), ohneZeilenenden);
    for (const char* name : {"gesperrt.fld", "nurschreiben.fld"})
        NenntDateiUndGrund(FehlerVon([&] { DateiZeichenLesen(ordner / name); }), ordner / name,
                           EACCES);
}

// A writable file in a folder that this user may not write: no temporary file can be made
// beside it, so the file itself is written; a new file cannot be made at all.
TEST(Dateisystem, OrdnerOhneSchreibrechtSchreibtDieDateiAnIhremOrt) {
    Ordner ordner;
    const fs::path nurLesen = ordner / "nurlesen";
    fs::create_directory(nurLesen);
    const std::string alt = MitZeilenenden(Englisch) + "und ein Rest, der abgeschnitten wird";
    Schreiben(nurLesen / "s.fld", alt);
    Schreiben(nurLesen / "gesperrt.fld", alt);
    fs::permissions(nurLesen / "s.fld", fs::perms::all);
    fs::permissions(nurLesen / "gesperrt.fld", fs::perms::owner_all | fs::perms::others_read);
    fs::permissions(nurLesen,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto vorher = fs::status(nurLesen / "s.fld");

    {
        AlsNiemand niemand;
        EXPECT_EQ(FehlerVon([&] { ZeilenSchreiben(nurLesen / "s.fld", Neu()); }), "kein Fehler");
        NenntDateiUndGrund(FehlerVon([&] { ZeilenSchreiben(nurLesen / "neu.fld", Neu()); }),
                           nurLesen / "neu.fld", EACCES);
        NenntDateiUndGrund(FehlerVon([&] { ZeilenSchreiben(nurLesen / "gesperrt.fld", Neu()); }),
                           nurLesen / "gesperrt.fld", EACCES);
    }
    EXPECT_EQ(Lesen(nurLesen / "s.fld"), MitZeilenenden(Neu()));
    EXPECT_EQ(Lesen(nurLesen / "gesperrt.fld"), alt);
    EXPECT_EQ(Namen(nurLesen), (std::vector<std::string>{"gesperrt.fld", "s.fld"}));
    EXPECT_EQ(fs::status(nurLesen / "s.fld").permissions(), vorher.permissions());
}

// The same write in place stopped part way (the file size limit stops it after 100 bytes):
// the error says that the file may now be incomplete, never that all went well.
TEST(Dateisystem, AbgebrochenesSchreibenAmOrtSagtDassDieDateiUnvollstaendigSeinKann) {
    Ordner ordner;
    const fs::path nurLesen = ordner / "nurlesen";
    fs::create_directory(nurLesen);
    Schreiben(nurLesen / "s.fld", MitZeilenenden(Englisch));
    fs::permissions(nurLesen / "s.fld", fs::perms::all);
    fs::permissions(nurLesen,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const std::string text = ImKind([&] {
        AlsNiemand niemand;
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit grenze{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &grenze);
        return FehlerVon([&] { ZeilenSchreiben(nurLesen / "s.fld", Neu()); });
    });
    NenntDateiUndGrund(text, nurLesen / "s.fld", EFBIG);
    EXPECT_NE(text.find("Die Datei ist jetzt vielleicht unvollständig."), std::string::npos)
        << text;
    EXPECT_EQ(Lesen(nurLesen / "s.fld").substr(0, 100), MitZeilenenden(Neu()).substr(0, 100));
    EXPECT_EQ(Namen(nurLesen), std::vector<std::string>{"s.fld"});
}

TEST(Dateisystem, SchreibgeschuetzteDateiWirdNichtErsetzt) {
    Ordner ordner;
    const std::string alt = MitZeilenenden(Englisch);
    Schreiben(ordner / "s.fld", alt);
    fs::permissions(ordner / "s.fld",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // The folder is open to everyone, so only the file's own protection can stop the save.
    {
        AlsNiemand niemand;
        NenntDateiUndGrund(FehlerVon([&] { ZeilenSchreiben(ordner / "s.fld", Neu()); }),
                           ordner / "s.fld", EACCES);
    }
    EXPECT_EQ(Lesen(ordner / "s.fld"), alt);
    EXPECT_EQ(Namen(ordner.pfad()), std::vector<std::string>{"s.fld"});
}

// What a save on a full disk did, as the child reports it: the error text, whether the old file
// is unchanged, and the names in its folder.
struct VollePlatte {
    std::string wie;  // how the disk was made to fill up
    std::string fehler;
    std::string ueberschreiben;
    bool altGleich = false;
    std::string namen;
};

VollePlatte AufVollerPlatteSpeichern(const fs::path& platte) {
    const std::string text = ImKind([&] {
        std::ostringstream aus;
        const std::string grund = KleinePlatteEinhaengen(platte, 16 * 1024);
        const std::string alt = MitZeilenenden(Englisch);
        std::string ueberschreiben;
        std::string neu;
        if (grund.empty()) {
            aus << "tmpfs\n";
            ZeilenSchreiben(platte / "s.fld", Englisch);
            Auffuellen(platte / "fueller");
            ueberschreiben = FehlerVon([&] { ZeilenSchreiben(platte / "s.fld", Neu()); });
            neu = FehlerVon([&] { ZeilenSchreiben(platte / "neu.fld", Neu()); });
        } else {
            // No mount here: a limit on the file size stops the write in the same place.
            aus << "Grenze der Dateigröße (" << grund << ")\n";
            ZeilenSchreiben(platte / "s.fld", Englisch);
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit grenze{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &grenze);
            ueberschreiben = FehlerVon([&] { ZeilenSchreiben(platte / "s.fld", Neu()); });
            neu = FehlerVon([&] { ZeilenSchreiben(platte / "neu.fld", Neu()); });
        }
        aus << ueberschreiben << '\n' << neu << '\n';
        aus << (Lesen(platte / "s.fld") == alt ? "gleich" : "anders") << '\n';
        for (const auto& name : Namen(platte))
            aus << name << ' ';
        return aus.str();
    });
    std::istringstream ein(text);
    VollePlatte ergebnis;
    std::string gleich;
    std::getline(ein, ergebnis.wie);
    std::getline(ein, ergebnis.ueberschreiben);
    std::getline(ein, ergebnis.fehler);
    std::getline(ein, gleich);
    std::getline(ein, ergebnis.namen);
    ergebnis.altGleich = gleich == "gleich";
    if (ergebnis.namen.empty()) ergebnis.namen = text;  // the child failed: show all it said
    return ergebnis;
}

TEST(Dateisystem, VollePlatteBeimSpeichernLaesstDieAlteDateiGanz) {
    Ordner ordner;
    const fs::path platte = ordner / "platte";
    fs::create_directory(platte);
    const VollePlatte ergebnis = AufVollerPlatteSpeichern(platte);
    std::cout << "[          ] volle Platte: " << ergebnis.wie << '\n';
    const int grund = ergebnis.wie == "tmpfs" ? ENOSPC : EFBIG;
    NenntDateiUndGrund(ergebnis.ueberschreiben, platte / "s.fld", grund);
    NenntDateiUndGrund(ergebnis.fehler, platte / "neu.fld", grund);
    EXPECT_TRUE(ergebnis.altGleich);
    EXPECT_EQ(ergebnis.namen, grund == ENOSPC ? "fueller s.fld " : "s.fld ");
    // The tmpfs lived in the child's own mount namespace only.
    EXPECT_EQ(Namen(platte), std::vector<std::string>{});
}

TEST(Dateisystem, BenanntesRohrOhneSchreiberHaeltDasLesenNichtAuf) {
    Ordner ordner;
    const fs::path rohr = ordner / "rohr.sol";
    ASSERT_EQ(::mkfifo(rohr.c_str(), 0666), 0) << std::strerror(errno);
    const std::string text = ImKind(
        [&] {
            const auto gelesen = DateiZeichenLesen(rohr);
            return gelesen ? "Text: " + *gelesen : std::string("zu lang");
        },
        5);
    EXPECT_EQ(text, "Text: ");
}

}  // namespace
}  // namespace einsiedler
