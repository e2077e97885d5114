// einsiedler-loesen fed everything but a good position: missing and unreadable paths, folders,
// empty, binary and huge files, a named pipe, bad options. Each ends with exit status 2 and one
// German sentence on standard error, and prints nothing on standard output.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <random>

#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

const fs::path Quellen = EINSIEDLER_QUELLEN;

using Lauf = ProgrammLauf;

class Loesereingabe : public ::testing::Test {
  protected:
    void SetUp() override {
        // A copy that the unprivileged user can run, whatever the build folder allows.
        fs::copy_file(EINSIEDLER_LOESER, ordner / "einsiedler-loesen");
        fs::permissions(ordner / "einsiedler-loesen", fs::perms::all);
    }

    // Runs the solver with these arguments; `alsNiemand` runs it as the unprivileged user.
    Lauf Starten(const std::vector<std::string>& argumente, bool alsNiemand = false) {
        return pruefstand::Starten(ordner / "einsiedler-loesen", argumente, ordner.pfad(),
                                   alsNiemand);
    }

    fs::path Datei(const std::string& name, const std::string& bytes) {
        Schreiben(ordner / name, bytes);
        return ordner / name;
    }

    Ordner ordner{"loesereingabe"};
};

// Refused: status 2, nothing on standard output, and standard error holds the expected part and
// ends with one line break after a German sentence.
void Abgelehnt(const Lauf& lauf, const std::string& teil, const std::string& fall) {
    EXPECT_EQ(lauf.status, 2) << fall << "\n" << lauf.fehler;
    EXPECT_EQ(lauf.aus, "") << fall;
    EXPECT_NE(lauf.fehler.find(teil), std::string::npos) << fall << ": " << lauf.fehler;
    EXPECT_TRUE(lauf.fehler.ends_with("\n")) << fall;
}

std::string Zufallsbytes(std::size_t anzahl, unsigned saat) {
    std::mt19937 zufall(saat);
    std::string bytes;
    while (bytes.size() < anzahl)
        bytes.push_back(static_cast<char>(zufall() & 0xFF));
    return bytes;
}

TEST_F(Loesereingabe, SchlechteDateienWerdenMitGrundAbgelehnt) {
    const std::string gut = Lesen(Quellen / "Stellungen/Englisch/Mitte.sol");
    fs::create_directory(ordner / "ordner.sol");
    Datei("datei", "kein Ordner");
    // Random bytes without CR and LF: exactly 169 characters, the first of them not allowed.
    std::string binaer169 = Zufallsbytes(400, 7);
    std::erase_if(binaer169, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    binaer169.resize(169);
    binaer169[0] = '\x01';
    struct Fall {
        std::vector<std::string> argumente;
        std::string meldung;
    };
    const std::string fehlt = (ordner / "fehlt.sol").string();
    const std::vector<Fall> faelle{
        {{fehlt}, "Die Datei „" + fehlt + "“ kann nicht gelesen werden: " + FehlerGrund(ENOENT)},
        {{(ordner / "ordner.sol").string()}, FehlerGrund(EISDIR)},
        {{(ordner / "datei" / "x.sol").string()}, FehlerGrund(ENOTDIR)},
        {{""}, FehlerGrund(ENOENT)},
        {{Datei("leer.sol", "").string()}, "Falsches Dateiformat!"},
        {{Datei("nurzeilen.sol", "\r\n\r\n\n").string()}, "Falsches Dateiformat!"},
        {{Datei("nul.sol", std::string(1, '\0') + gut).string()}, "Falsches Dateiformat!"},
        {{Datei("binaer.sol", Zufallsbytes(4096, 1)).string()}, "Falsches Dateiformat!"},
        {{Datei("binaer169.sol", binaer169).string()}, "Das Zeichen \\x01 ist nicht zulässig!"},
        {{EINSIEDLER_LOESER}, "Falsches Dateiformat!"},
        {{"/dev/zero"}, "Falsches Dateiformat!"},
        {{"/dev/null"}, "Falsches Dateiformat!"},
        {{"--schablone", fehlt, Datei("gut.sol", gut).string()}, FehlerGrund(ENOENT)},
        {{"--schablone", Datei("binaer.fld", Zufallsbytes(300, 2)).string(),
          (ordner / "gut.sol").string()},
         "Falsches Dateiformat!"},
        {{"--schablone", (ordner / "ordner.sol").string(), (ordner / "gut.sol").string()},
         FehlerGrund(EISDIR)},
    };
    for (const auto& fall : faelle)
        Abgelehnt(Starten(fall.argumente), fall.meldung, fall.argumente.back());
}

TEST_F(Loesereingabe, EinGibibyteWirdAbgelehntOhneGelesenZuWerden) {
    // A good position at the front and NUL bytes behind it: read whole, up to the first NUL,
    // it would even load.
    const fs::path riesig = Datei("riesig.sol", Lesen(Quellen / "Stellungen/Englisch/Mitte.sol"));
    ASSERT_EQ(::truncate(riesig.c_str(), off_t{1} << 30), 0) << std::strerror(errno);
    ASSERT_EQ(fs::file_size(riesig), std::uintmax_t{1} << 30);

    const Lauf lauf = Starten({riesig.string()});
    Abgelehnt(lauf, riesig.string() + ": Falsches Dateiformat!", "1 GiB");
    // Far below the file's size: it was never held in memory.
    EXPECT_LT(lauf.speicherKiB, 64 * 1024) << "peak " << lauf.speicherKiB << " KiB";
    std::cout << "[          ] Speicherspitze beim Ablehnen von 1 GiB: " << lauf.speicherKiB
              << " KiB\n";
}

TEST_F(Loesereingabe, OhneLeserechtAlsGewoehnlicherBenutzer) {
    const fs::path gesperrt =
        Datei("gesperrt.sol", Lesen(Quellen / "Stellungen/Englisch/Mitte.sol"));
    fs::permissions(gesperrt, fs::perms::none);
    const fs::path offen =
        Datei("offen.sol", Lesen(Quellen / "Stellungen/Englisch/Rest4MitZiel.sol"));
    fs::permissions(offen, fs::perms::all);

    // The same user solves a readable file in the same folder.
    EXPECT_EQ(Starten({offen.string()}, true).status, 0);
    Abgelehnt(
        Starten({gesperrt.string()}, true),
        "Die Datei „" + gesperrt.string() + "“ kann nicht gelesen werden: " + FehlerGrund(EACCES),
        "ohne Leserecht");
}

TEST_F(Loesereingabe, BenanntesRohrOhneSchreiberHaeltNichtAuf) {
    const fs::path rohr = ordner / "rohr.sol";
    ASSERT_EQ(::mkfifo(rohr.c_str(), 0666), 0) << std::strerror(errno);
    // Run under a time limit: a hanging open would otherwise stall the whole test run.
    const std::string text = ImKind(
        [&] {
            const Lauf lauf = Starten({rohr.string()});
            return std::to_string(lauf.status) + " " + lauf.fehler;
        },
        10);
    EXPECT_EQ(text, "2 " + rohr.string() + ": Falsches Dateiformat!\n");
}

TEST_F(Loesereingabe, FalscheArgumenteZeigenDenAufruf) {
    const std::string gut = Datei("gut.sol", Lesen(Quellen / "Stellungen/Englisch/Mitte.sol"));
    struct Fall {
        std::vector<std::string> argumente;
        std::string meldung;
    };
    const std::vector<Fall> faelle{
        {{}, "Es fehlt die Stellungsdatei."},
        {{"--"}, "Es fehlt die Stellungsdatei."},
        {{"--variante", "delphi"}, "Es fehlt die Stellungsdatei."},
        {{"-x", gut}, "Unbekannte Option \"-x\"."},
        {{"--verbose", gut}, "Unbekannte Option \"--verbose\"."},
        {{"--variante=", gut}, "Unbekannte Variante \"\"."},
        {{"--variante", "Delphi", gut}, "Unbekannte Variante \"Delphi\"."},
        {{gut, "--variante"}, "Zur Option --variante fehlt der Wert."},
        {{gut, "--schablone"}, "Zur Option --schablone fehlt der Wert."},
        {{gut, gut}, "Nur eine Stellungsdatei ist erlaubt."},
    };
    for (const auto& fall : faelle) {
        const Lauf lauf = Starten(fall.argumente);
        const std::string name = fall.argumente.empty() ? "(keine)" : fall.argumente.front();
        Abgelehnt(lauf, fall.meldung + "\n\nAufruf: einsiedler-loesen", name);
    }
}

}  // namespace
}  // namespace einsiedler
