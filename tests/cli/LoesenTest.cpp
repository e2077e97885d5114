/*
 * Each test runs the built solver as a child process and judges it from outside, by exit status,
 * standard output and standard error. Except for the two signal tests, the runs go through the
 * fixture's `Starten`, which waits for the end and splits standard output into lines. The signal
 * tests fork by themselves, since they must act on the child while it still runs. Solutions are
 * not compared with stored listings: they are replayed jump by jump on a board read from the same
 * position file. The statuses expected are 0 for a solution, 1 for none and 2 for a refusal or a
 * lost report.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "board/Zugliste.h"
#include "files/Datei.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;
using pruefstand::Lesen;

const fs::path Quellen = EINSIEDLER_QUELLEN;

// What one finished run left behind. The -1 lies outside the range 0 to 255 of exit statuses, so
// an unfilled result cannot pass for a real one.
struct Lauf {
    int status = -1;
    std::vector<std::string> aus;  // lines of standard output
    std::string fehler;            // standard error
};

// `getline` drops the line break and adds no empty line after the last one: "a\n\nb\n" gives "a",
// "" and "b", and an empty text gives no lines at all. The line counts in the tests rest on this.
std::vector<std::string> Zeilen(const std::string& text) {
    std::vector<std::string> zeilen;
    std::istringstream ein(text);
    for (std::string zeile; std::getline(ein, zeile);)
        zeilen.push_back(zeile);
    return zeilen;
}

// googletest builds a new fixture object for each test, so each test gets its own `ordner` object,
// and the files a test writes there are named relative to it.
class Loeser : public ::testing::Test {
  protected:
    // Runs the program with these arguments, its output caught in files of the scratch folder.
    Lauf Starten(const std::vector<std::string>& argumente,
                 pruefstand::Ausgabe ausgabe = pruefstand::Ausgabe::Datei) {
        // The `false` runs the program as the current user rather than as the unprivileged one.
        const auto lauf =
            pruefstand::Starten(EINSIEDLER_LOESER, argumente, ordner.pfad(), false, ausgabe);
        return {lauf.status, Zeilen(lauf.aus), lauf.fehler};
    }

    // Writes the bytes unchanged, which lets a test build malformed files, and returns the full
    // path, ready to be passed as an argument.
    std::string Datei(const std::string& name, const std::string& bytes) {
        pruefstand::Schreiben(ordner / name, bytes);
        return (ordner / name).string();
    }

    pruefstand::Ordner ordner{"loesertest"};
};

// An empty text is refused, so a label with no number after it fails. Signs, spaces and separators
// fail too.
bool NurZiffern(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "Rechenzeit=" seconds with two decimals after a "." and " Sek.".
bool IstZeitZeile(std::string_view zeile) {
    // The prefix ends in "=" and the suffix starts with a space, so they cannot overlap and the
    // subtraction below cannot wrap around.
    if (!zeile.starts_with("Rechenzeit=") || !zeile.ends_with(" Sek.")) return false;
    // Cuts the 11 bytes of "Rechenzeit=" and the 5 of " Sek.": "Rechenzeit=0.05 Sek." leaves
    // "0.05".
    zeile = zeile.substr(11, zeile.size() - 11 - 5);
    const auto punkt = zeile.find('.');
    // The point and two decimals make 3 characters: in "0.05" the point is at 1 and 4 - 1 = 3. A
    // second point fails in `NurZiffern`.
    return punkt != std::string_view::npos && NurZiffern(zeile.substr(0, punkt)) &&
           zeile.size() - punkt == 3 && NurZiffern(zeile.substr(punkt + 1));
}

std::string Beispiel(const std::string& pfad) {
    return (Quellen / pfad).string();
}

// Reads the position with the project's own reader, so the replay starts from the file and not
// from anything the solver printed. `ziel` is set to the target cell; `LoesungPruefen` takes 0 as
// no target.
Brettfeld BeispielBrett(const std::string& stellung, std::uint8_t& ziel) {
    const Spielstand s = stellungen::Stellung(*DateiZeichenLesen(Beispiel(stellung)));
    ziel = s.Ziel;
    return s.Brett;
}

// Replays the listed moves on the board, each one checked to be a legal jump.
void Nachspielen(Brettfeld& brett, const std::vector<std::string>& zeilen, std::size_t ab) {
    // `ab` is the index of the first move line. The ASSERT macros leave only this function, so
    // after a bad line the caller goes on with the board as it stands, and its peg count then
    // usually fails as well.
    for (std::size_t i = ab; i < zeilen.size(); ++i) {
        std::istringstream ein(zeilen[i]);
        int nummer = 0, von = 0, nach = 0;
        std::string name;
        // A move line holds a running number from 1, the start cell, the name of the direction and
        // the end cell.
        ASSERT_TRUE(ein >> nummer >> von >> name >> nach) << zeilen[i];
        EXPECT_EQ(nummer, static_cast<int>(i - ab + 1));
        int richtung = 1;
        // Directions are numbered 1 to 4. The bound is tested before the name is read, and a name
        // that matches none leaves 5, which the assertion below catches.
        while (richtung <= 4 && RichtungsName[richtung] != name)
            ++richtung;
        ASSERT_LE(richtung, 4) << zeilen[i];
        // The peg jumped over lies one offset from the start and the landing cell two: from cell
        // 40 with an offset of 1, the jump goes over 41 to 42.
        const int ueber = von + Richtung[richtung];
        ASSERT_EQ(nach, ueber + Richtung[richtung]) << zeilen[i];
        ASSERT_EQ(brett[von], Stein) << zeilen[i];
        ASSERT_EQ(brett[ueber], Stein) << zeilen[i];
        ASSERT_EQ(brett[nach], Leer) << zeilen[i];
        Springen(brett, von, ueber, nach);
    }
}

// Checks the whole report of a solved position: time, tries, a blank line, the table's heading,
// then one line per jump.
void LoesungPruefen(const Lauf& lauf, const std::string& stellung) {
    ASSERT_EQ(lauf.status, 0) << lauf.fehler;
    EXPECT_EQ(lauf.fehler, "");
    // The fixed indices below need these lines to exist, hence an assertion that stops here.
    ASSERT_GE(lauf.aus.size(), 5u);
    EXPECT_TRUE(IstZeitZeile(lauf.aus[0])) << lauf.aus[0];
    // "Versuche: " is 10 characters long. The order of the conditions matters: the prefix makes
    // `substr(10)` valid, and `NurZiffern` makes sure that there is a character at 10. A first
    // digit of 0 is refused, as a solution takes at least one try.
    EXPECT_TRUE(lauf.aus[1].starts_with("Versuche: ") && NurZiffern(lauf.aus[1].substr(10)) &&
                lauf.aus[1][10] != '0')
        << lauf.aus[1];
    EXPECT_EQ(lauf.aus[2], "");
    EXPECT_EQ(lauf.aus[3], KopfZeile());

    std::uint8_t ziel = 0;
    Brettfeld brett = BeispielBrett(stellung, ziel);
    // Each jump removes one peg, so n pegs need n - 1 jumps to leave one. With 9 pegs the report
    // has 4 + 8 = 12 lines. The count must be taken before the replay changes the board.
    EXPECT_EQ(lauf.aus.size(), 4u + SteineZaehlen(brett) - 1);
    Nachspielen(brett, lauf.aus, 4);
    EXPECT_EQ(SteineZaehlen(brett), 1);
    // Without a target the last peg may stand anywhere.
    if (ziel != 0) {
        EXPECT_EQ(brett[ziel], Stein);
    }
}

TEST_F(Loeser, LoesungenLassenNachgespieltEinenSteinAufDemZiel) {
    for (const char* stellung :
         {"Stellungen/Englisch/MitteMitZiel.sol", "Stellungen/Englisch/Mitte.sol",
          "Stellungen/Franzoesisch/Rest10MitZiel.sol", "Stellungen/Raute/Rest14.sol"}) {
        SCOPED_TRACE(stellung);
        // A failed assertion inside `LoesungPruefen` returns only from there, so the remaining
        // positions are still tried.
        LoesungPruefen(Starten({Beispiel(stellung)}), stellung);
    }
}

// The run without options is checked by replay and then serves as the model for the others. Their
// arguments also cover both ways to give a value, "--name value" and "--name=value", and the "--"
// before the file name.
TEST_F(Loeser, BeideVariantenUndDieSchabloneGebenDenselbenBericht) {
    const std::string stellung = "Stellungen/Englisch/Rest9MitZiel.sol";
    const auto vorgabe = Starten({Beispiel(stellung)});
    LoesungPruefen(vorgabe, stellung);
    for (const std::vector<std::string>& argumente :
         {std::vector<std::string>{"--variante", "delphi", Beispiel(stellung)},
          {"--variante=assembler", "--schablone", Beispiel("Schablonen/Englisch.fld"),
           Beispiel(stellung)},
          {"--schablone=" + Beispiel("Schablonen/Englisch.fld"), "--variante", "delphi", "--",
           Beispiel(stellung)}}) {
        const auto lauf = Starten(argumente);
        ASSERT_EQ(lauf.status, 0) << lauf.fehler;
        // `std::equal` with three iterators reads as many lines from the second report as the
        // first one has, so the sizes must agree before it is called. Starting at index 1 leaves
        // out the time, which differs from run to run.
        ASSERT_EQ(lauf.aus.size(), vorgabe.aus.size());
        // All but the time.
        EXPECT_TRUE(std::equal(lauf.aus.begin() + 1, lauf.aus.end(), vorgabe.aus.begin() + 1));
    }
}

TEST_F(Loeser, SchnellGibtDenBerichtDerSucheAufRegisterebene) {
    for (const char* stellung :
         {"Stellungen/Englisch/Mitte.sol", "Stellungen/Englisch/MitteMitZiel.sol",
          "Stellungen/Englisch/Rest6.sol", "Stellungen/Englisch/ZweiGetrennt.sol",
          "Stellungen/Franzoesisch/Rest10MitZiel.sol", "Stellungen/Raute/Rest14.sol"}) {
        SCOPED_TRACE(stellung);
        // The positions include one without a solution, so the status is compared with that of the
        // other variant and not with 0.
        const auto erwartet = Starten({"--variante", "assembler", Beispiel(stellung)});
        const auto lauf = Starten({"--variante=schnell", "--speicher", "1", Beispiel(stellung)});
        EXPECT_EQ(lauf.status, erwartet.status) << lauf.fehler;
        ASSERT_EQ(lauf.aus.size(), erwartet.aus.size());
        EXPECT_TRUE(std::equal(lauf.aus.begin() + 1, lauf.aus.end(), erwartet.aus.begin() + 1));
    }
    // Zero, a word, a negative number and a number that is too large must all be refused with a
    // message about the size, not replaced by some default.
    for (const char* falsch : {"0", "abc", "-5", "99999999"}) {
        const auto lauf = Starten({"--variante", "schnell", "--speicher", falsch,
                                   Beispiel("Stellungen/Englisch/Mitte.sol")});
        EXPECT_EQ(lauf.status, 2) << falsch;
        EXPECT_NE(lauf.fehler.find("Speichergröße"), std::string::npos) << lauf.fehler;
    }
}

// The English centre start with a corner as target: the classes say at once that there is no
// solution, so the fast variant counts the whole tree by layers.
std::string EnglischeMitteZielEcke() {
    // The old target, an empty cell written as F6, becomes a plain empty cell, so that the corner
    // is the only target left. The corner holds a peg, so its 'O' becomes D6, a peg on the target.
    std::string text = Lesen(Beispiel("Stellungen/Englisch/MitteMitZiel.sol"));
    std::replace(text.begin(), text.end(), '\xF6', '.');
    // Rows and columns count from 0 and a row takes 13 + 2 = 15 bytes, so this is byte 50. The
    // check below stops a changed example file from moving the target unnoticed.
    const std::size_t ecke = 3 * 15 + 5;  // row 3, column 5 of 13 cells and CR LF
    EXPECT_EQ(text[ecke], 'O');
    text[ecke] = '\xD6';
    return text;
}

// The expected count, about 1.2 * 10^21, exceeds the largest 64-bit number, about 1.8 * 10^19. It
// is therefore compared as text, and a count kept in 64 bits could not produce it.
TEST_F(Loeser, SchnellZaehltDenGanzenBaumNachSchichten) {
    const auto lauf =
        Starten({"--variante", "schnell", Datei("ecke.sol", EnglischeMitteZielEcke())});
    EXPECT_EQ(lauf.status, 1) << lauf.fehler;
    ASSERT_EQ(lauf.aus.size(), 3u);
    EXPECT_TRUE(IstZeitZeile(lauf.aus[0])) << lauf.aus[0];
    EXPECT_EQ(lauf.aus[1], "Versuche: 1192305835925385277580");
    EXPECT_EQ(lauf.aus[2], "Es gibt keine Lösung!!");
}

TEST_F(Loeser, StatistikZeigtJeSchichtUndDieSummen) {
    const auto lauf = Starten({"--statistik", Beispiel("Stellungen/Englisch/Rest9MitZiel.sol")});
    ASSERT_EQ(lauf.status, 0) << lauf.fehler;
    EXPECT_EQ(lauf.fehler, "");
    // One line for each number of pegs from 9 down to 1, then four lines of totals.
    ASSERT_EQ(lauf.aus.size(), 9u + 4u);
    std::uint64_t summe = 0;
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(lauf.aus[i]);
        // A line such as "Steine 9: 1 Stellung, davon 1 mit Weg zum Ziel" is read word by word.
        // The words are then joined without spaces, so that one comparison covers them all,
        // including the singular or plural.
        std::istringstream ein(lauf.aus[i]);
        std::string steine, stellungen, davon, mit, weg, zum, ziel;
        int zahl = 0;
        std::uint64_t anzahl = 0, zielfaehig = 0;
        char doppelpunkt = 0;
        ASSERT_TRUE(ein >> steine >> zahl >> doppelpunkt >> anzahl >> stellungen >> davon >>
                    zielfaehig >> mit >> weg >> zum >> ziel);
        // one position is one "Stellung"
        EXPECT_EQ(steine + stellungen + davon + mit + weg + zum + ziel,
                  anzahl == 1 ? "SteineStellung,davonmitWegzumZiel"
                              : "SteineStellungen,davonmitWegzumZiel");
        EXPECT_EQ(zahl, 9 - i);
        EXPECT_LE(zielfaehig, anzahl);
        EXPECT_GT(zielfaehig, 0u);  // the position has a solution
        summe += anzahl;
    }
    // The total must be the sum of the layers read above, which ties the two parts of the report
    // together.
    EXPECT_EQ(lauf.aus[9], "Stellungen: " + std::to_string(summe));
    EXPECT_TRUE(lauf.aus[10].starts_with("Spiele: ") && NurZiffern(lauf.aus[10].substr(8)));
    // The offset counts bytes: "Lösungen: " has 10 letters and signs, but its "ö" takes two bytes
    // in UTF-8, which makes 11.
    EXPECT_TRUE(lauf.aus[11].starts_with("Lösungen: ") && NurZiffern(lauf.aus[11].substr(11)));
    EXPECT_NE(lauf.aus[11], "Lösungen: 0");
    EXPECT_TRUE(lauf.aus[12].starts_with("Versuche bis zum Ende: ") &&
                NurZiffern(lauf.aus[12].substr(23)));

    // too little memory is said, not tried
    const auto knapp = Starten(
        {"--statistik", "--speicher", "1", Beispiel("Stellungen/Englisch/MitteMitZiel.sol")});
    // The refusal must come before anything is printed, so standard output stays empty.
    EXPECT_EQ(knapp.status, 2);
    EXPECT_TRUE(knapp.aus.empty());
    EXPECT_NE(knapp.fehler.find("Zu wenig Speicher"), std::string::npos) << knapp.fehler;
}

// Having no solution is a result and not an error: status 1, the message on standard output and
// nothing on standard error. A count of 0 tries is correct here, whereas `LoesungPruefen` refuses
// it.
TEST_F(Loeser, OhneLoesungMeldetEsUndEndetMitEins) {
    for (const char* variante : {"delphi", "assembler"}) {
        const auto lauf =
            Starten({"--variante", variante, Beispiel("Stellungen/Englisch/ZweiGetrennt.sol")});
        EXPECT_EQ(lauf.status, 1) << variante;
        ASSERT_EQ(lauf.aus.size(), 3u) << variante;
        EXPECT_EQ(lauf.aus[1], "Versuche: 0");
        EXPECT_EQ(lauf.aus[2], "Es gibt keine Lösung!!");
        EXPECT_EQ(lauf.fehler, "");
    }
}

TEST_F(Loeser, FehlerhafteEingabenEndenMitZweiUndDemGrundAufStderr) {
    const std::string start = Lesen(Beispiel("Stellungen/Englisch/Mitte.sol"));
    // Replaces one byte of the good file with `ersatz`. A single byte keeps the file's length; the
    // two bytes of a UTF-8 letter make it one byte longer, so the "ö" case expects the format
    // message and the "o" case the one about the character.
    auto geaendert = [&](std::size_t stelle, const std::string& ersatz) {
        std::string text = start;
        text.replace(stelle, 1, ersatz);
        return text;
    };
    // Byte 6 * 15 + 6 is the centre cell of the written file.
    const std::size_t mitte = 6 * 15 + 6;
    std::string ohneSteine = start;
    for (char& c : ohneSteine)
        if (c == 'O') c = '.';

    const std::string falsch = Datei("kurz.sol", start.substr(1));
    const std::string zeichen = Datei("zeichen.sol", geaendert(mitte, "o"));
    const std::string utf8 = Datei("utf8.sol", geaendert(mitte, "\xC3\xB6"));
    // Byte 16 is row 1, column 1, outside the cells of the English board: the character is valid,
    // but no template has a place for the peg.
    const std::string ring = Datei("ring.sol", geaendert(15 + 1, "O"));
    const std::string leer = Datei("leer.sol", ohneSteine);
    // One byte above the limit, the smallest size that must be refused.
    const std::string riesig = Datei("riesig.sol", std::string(GroessteDatei + 1, '#'));
    struct Fall {
        std::vector<std::string> argumente;
        std::string meldung;  // part of standard error
    };
    // The cases with a bad option also pass the board without pegs, which would be refused by
    // itself. Status 2 would not tell the two apart, so the message decides which error was
    // reported.
    const std::vector<Fall> faelle{
        {{(ordner / "fehlt.sol").string()}, (ordner / "fehlt.sol").string()},
        {{ordner.pfad().string()}, ordner.pfad().string()},
        {{falsch}, "Falsches Dateiformat!"},
        {{utf8}, "Falsches Dateiformat!"},
        {{riesig}, "Falsches Dateiformat!"},
        {{zeichen}, "Das Zeichen o ist nicht zulässig!"},
        {{ring}, "Die Stellung paßt NICHT in die Schablone!"},
        {{"--schablone", Beispiel("Schablonen/Franzoesisch.fld"),
          Beispiel("Stellungen/Englisch/Mitte.sol")},
         "Die Stellung paßt NICHT in die Schablone!"},
        {{"--schablone", falsch, Beispiel("Stellungen/Englisch/Mitte.sol")},
         "Falsches Dateiformat!"},
        {{leer}, "Das Brett stammt aus Ostfriesland!"},
        {{}, "Aufruf: einsiedler-loesen"},
        {{"--gibtsnicht", leer}, "Unbekannte Option"},
        {{"--variante", "turbo", leer}, "Unbekannte Variante"},
        {{leer, "--schablone"}, "fehlt der Wert"},
        {{leer, leer}, "Nur eine Stellungsdatei"},
    };
    for (const auto& fall : faelle) {
        const auto lauf = Starten(fall.argumente);
        // `back()` must not be called on an empty list, and the call without arguments is one of
        // the cases.
        const std::string name = fall.argumente.empty() ? "" : fall.argumente.back();
        EXPECT_EQ(lauf.status, 2) << name;
        EXPECT_NE(lauf.fehler.find(fall.meldung), std::string::npos) << name << ": " << lauf.fehler;
        EXPECT_TRUE(lauf.aus.empty()) << name;
    }
}

// A report that cannot be written is no success: on a full device or with standard output
// closed, every variant says so on standard error and ends with 2, with and without a solution.
TEST_F(Loeser, VerlorenerBerichtEndetMitZwei) {
    using pruefstand::Ausgabe;
    for (const char* variante : {"delphi", "assembler", "schnell"}) {
        for (const char* stellung :
             {"Stellungen/Englisch/Rest6.sol", "Stellungen/Englisch/ZweiGetrennt.sol"}) {
            // The first position would end with 0 and the second with 1 if the report could be
            // written. The lost report must override both.
            for (const Ausgabe ausgabe : {Ausgabe::Voll, Ausgabe::Geschlossen}) {
                const bool voll = ausgabe == Ausgabe::Voll;
                const std::string fall =
                    std::string(variante) + " " + stellung + (voll ? " > /dev/full" : " >&-");
                const auto lauf = Starten({"--variante", variante, Beispiel(stellung)}, ausgabe);
                EXPECT_EQ(lauf.status, 2) << fall;
                // The whole of standard error is compared, so a second message or a partial report
                // there would fail too.
                EXPECT_EQ(lauf.fehler,
                          "Die Ausgabe kann nicht geschrieben werden: " +
                              (voll ? FehlerGrund(ENOSPC) : "Die Standardausgabe ist geschlossen") +
                              "\n")
                    << fall;
            }
        }
    }
    // The help text is output like any other: if it is lost, the status is 2 as well.
    const auto hilfe = Starten({"--help"}, pruefstand::Ausgabe::Voll);
    EXPECT_EQ(hilfe.status, 2);
    EXPECT_NE(hilfe.fehler.find(FehlerGrund(ENOSPC)), std::string::npos) << hilfe.fehler;
}

// Names and arguments from the user reach the terminal with their control bytes escaped, so
// that a crafted name cannot recolour or retitle it; letters beyond ASCII stay as they are.
TEST_F(Loeser, SteuerzeichenInNamenWerdenMaskiert) {
    // Holds an escape sequence, a bell, a lone byte 9b, the same control character in UTF-8 as c2
    // 9b, a delete, a carriage return and at last "ä" as c3 a4. Only the "ä" may come through
    // unchanged; c2 9b is valid UTF-8 but still a control character, so both of its bytes are
    // escaped.
    const std::string roh = "a\x1b[31mb\x07\x9b\xc2\x9b\x7f\r\xc3\xa4";
    const std::string maskiert = "a\\x1b[31mb\\x07\\x9b\\xc2\\x9b\\x7f\\x0dä";
    const std::string kurz = Datei(roh + ".sol", "O");
    struct Fall {
        std::vector<std::string> argumente;
        std::string meldung;
    };
    const std::vector<Fall> faelle{
        {{(ordner / (roh + "fehlt.sol")).string()},
         "Die Datei „" + (ordner / (maskiert + "fehlt.sol")).string() +
             "“ kann nicht gelesen werden: " + FehlerGrund(ENOENT) + "\n"},
        {{kurz}, (ordner / (maskiert + ".sol")).string() + ": Falsches Dateiformat!\n"},
        {{"--schablone", kurz, Beispiel("Stellungen/Englisch/Mitte.sol")},
         (ordner / (maskiert + ".sol")).string() + ": Falsches Dateiformat!\n"},
        {{"--variante", roh, kurz}, "Unbekannte Variante \"" + maskiert + "\".\n"},
    };
    for (const auto& fall : faelle) {
        const auto lauf = Starten(fall.argumente);
        EXPECT_EQ(lauf.status, 2) << fall.meldung;
        // Only the start is compared, which allows further text after the message. The loop below
        // still searches all of it for raw control bytes.
        EXPECT_TRUE(lauf.fehler.starts_with(fall.meldung)) << lauf.fehler;
        // Searching for the single byte 9b does not trip over the message's own characters: "ä" is
        // c3 a4 and the quotation marks end in 9e and 9c.
        for (const char steuer : {'\x1b', '\x07', '\x7f', '\r', '\x9b'})
            EXPECT_EQ(lauf.fehler.find(steuer), std::string::npos) << int(steuer);
    }
}

// Ctrl-C on the terminal, or a request to end (SIGTERM, as `timeout` sends it), while the
// progress line shows: the line is ended, the tries so far and the time are reported, and the
// program ends by the signal.
TEST_F(Loeser, EinSignalBeendetDieSucheMitIhremStand) {
    struct Fall {
        const char* variante;
        int signal;
    };
    // The French board from the top middle keeps every variant busy for far longer.
    for (const Fall fall : {Fall{"delphi", SIGINT}, Fall{"assembler", SIGINT},
                            Fall{"assembler", SIGTERM}, Fall{"schnell", SIGTERM}}) {
        const std::string name =
            std::string(fall.variante) + (fall.signal == SIGINT ? " Strg-C" : " SIGTERM");
        // `forkpty` gives the child a terminal of its own as input, output and controlling
        // terminal. The progress line needs a terminal to show, and Ctrl-C needs one to become a
        // signal.
        int terminal = -1;
        const pid_t kind = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(kind, 0) << std::strerror(errno);
        if (kind == 0) {
            const std::string stellung = Beispiel("Stellungen/Franzoesisch/ObenMitte.sol");
            ::execl(EINSIEDLER_LOESER, EINSIEDLER_LOESER, "--variante", fall.variante,
                    stellung.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Reads what the terminal shows until `bis` returns true, the program closes it or
        // twenty seconds pass.
        std::string gezeigt;
        // Polls for at most 100 ms at a time, so that the condition and the deadline are looked at
        // again even when the program prints nothing.
        const auto lesen = [&](auto bis) {
            const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!bis() && std::chrono::steady_clock::now() < ende) {
                pollfd warten{terminal, POLLIN, 0};
                if (::poll(&warten, 1, 100) <= 0) continue;
                char puffer[512];
                const ssize_t n = ::read(terminal, puffer, sizeof puffer);
                if (n <= 0) return;  // EIO: the program has ended
                gezeigt.append(puffer, static_cast<std::size_t>(n));
            }
        };
        // The signal may be sent only once the progress line is there, because the test is about
        // ending that line and reporting the tries so far.
        lesen([&] { return gezeigt.find("Versuche bisher: ") != std::string::npos; });
        ASSERT_NE(gezeigt.find("Versuche bisher: "), std::string::npos) << name << gezeigt;
        if (fall.signal == SIGINT)  // the key itself: the terminal turns it into SIGINT
            ASSERT_EQ(::write(terminal, "\x03", 1), 1);
        else
            ::kill(kind, SIGTERM);
        // Never satisfied, so this reads until the program closes the terminal or the time is up.
        // It must come before the `close`: closing this side hangs up the terminal, and a program
        // still running could then die of SIGHUP instead.
        lesen([] { return false; });
        ::close(terminal);
        int status = 0;
        ::kill(kind, SIGKILL);  // only if it did not end by itself
        ::waitpid(kind, &status, 0);
        // A child that has ended but was not waited for keeps its status, so the SIGKILL above
        // does not alter it. If the program did hang, SIGKILL shows up here and the test fails.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == fall.signal) << name << status;
        // The last line, after the progress line was cleared; the terminal shows a line break
        // as CR LF.
        static const std::regex letzte(
            "\r\x1b\\[K(\r\n)?Abgebrochen nach ([0-9]+) Versuchen, Rechenzeit=[0-9]+\\.[0-9]{2} "
            "Sek\\.\r\n$");
        // The matches point into `gezeigt`, which must not change while they are used. Group 1 is
        // the optional line break and group 2 the number of tries.
        std::smatch treffer;
        ASSERT_TRUE(std::regex_search(gezeigt, treffer, letzte)) << name << ": " << gezeigt;
        EXPECT_GT(std::stoull(treffer[2]), 0u) << name;
    }
}

// Ctrl-C or SIGTERM while the statistics or the table's build have layers on the disk: the
// files are removed before the program ends by the signal.
TEST_F(Loeser, EinSignalWaehrendDerZaehlungLaesstKeineSchichtAufDerPlatte) {
    struct Fall {
        const char* befehl;
        int signal;
    };
    for (const Fall fall : {Fall{"--statistik", SIGINT}, Fall{"--tabelle", SIGTERM}}) {
        SCOPED_TRACE(fall.befehl);
        // Each case has its own cache folder, so files left by one cannot be taken for layers of
        // the other.
        const fs::path cache = ordner / (std::string("cache") + fall.befehl);
        const fs::path schichten = cache / "einsiedlerspiel";
        // The inherited setting is left out of the copy, so the child sees exactly one
        // XDG_CACHE_HOME and never touches the user's own cache.
        std::vector<std::string> umgebung{"XDG_CACHE_HOME=" + cache.string()};
        for (char** e = environ; *e != nullptr; ++e)
            if (!std::string_view(*e).starts_with("XDG_CACHE_HOME=")) umgebung.emplace_back(*e);
        // These pointers lead into the strings of `umgebung`, which must therefore not grow or
        // change until `execve`. The list has to end with a null pointer; the same holds for
        // `argv`.
        std::vector<char*> envp;
        for (std::string& e : umgebung)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string stellung = Beispiel("Stellungen/Franzoesisch/ObenMitte.sol");
        // too little memory for the French layers: they go to the disk within seconds
        std::vector<std::string> argumente{EINSIEDLER_LOESER, fall.befehl, "--platte",
                                           "--speicher",      "128",       stellung};
        std::vector<char*> argv;
        for (std::string& a : argumente)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0) << std::strerror(errno);
        if (kind == 0) {
            // All strings and lists were built before the fork, so the child only redirects its
            // output and starts the program.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // True once the program has created its folder and put something into it, the sign that a
        // layer is on the disk.
        const auto dateien = [&] {
            std::error_code fehler;
            return fs::exists(schichten, fehler) && !fs::is_empty(schichten, fehler);
        };
        const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        bool geendet = false;
        // With WNOHANG, `waitpid` returns 0 while the child runs and its process number once it
        // has ended. The loop thus stops early if the program finishes, instead of waiting out the
        // 120 seconds.
        while (!dateien() && std::chrono::steady_clock::now() < frist)
            if ((geendet = ::waitpid(kind, &status, WNOHANG) == kind))
                break;
            else
                ::usleep(20000);
        // An ended child has already been waited for, so its number may belong to another process.
        // Leaving here keeps the `kill` below from being reached in that case.
        ASSERT_FALSE(geendet) << "ended before a layer went to the disk: " << status;
        ASSERT_TRUE(dateien());
        ::kill(kind, fall.signal);
        ::waitpid(kind, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == fall.signal) << status;
        // Looked at only after `waitpid`, when the program can no longer be removing files. The
        // folder itself must remain, since `is_empty` throws for a path that does not exist.
        EXPECT_TRUE(fs::is_empty(schichten));
    }
}

// Help that was asked for goes to standard output with status 0, whereas a call without arguments
// prints the usage on standard error and ends with 2.
TEST_F(Loeser, HilfeZeigtDenAufrufUndEndetMitNull) {
    const auto lauf = Starten({"--help"});
    EXPECT_EQ(lauf.status, 0);
    ASSERT_FALSE(lauf.aus.empty());
    // `rfind` with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the line open.
    EXPECT_EQ(lauf.aus[0].rfind("Aufruf: einsiedler-loesen [--variante delphi|assembler", 0), 0u)
        << lauf.aus[0];
    EXPECT_EQ(lauf.fehler, "");
}

}  // namespace
}  // namespace einsiedler
