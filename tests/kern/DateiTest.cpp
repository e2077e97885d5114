/*
 * Tests the way of a board file from raw bytes to cells and back: the text is read without its
 * line ends, parsed as a template or a position of 13 x 13 cells, and written again as lines
 * ending in CR LF. Most tests run a table of good and bad inputs and compare cells, targets,
 * messages or exact bytes. Those that create files share a fixture with a folder of its own, whose
 * listing shows whether a write left anything behind. A position can only be checked against a
 * template, so a template is always built first. The last tests cover the shipped samples, the
 * error reasons and the masking of control characters.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "files/Datei.h"
#include "files/Schablonendatei.h"
#include "files/Stellungsdatei.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;
using pruefstand::Lesen;

// Thirteen lines of 13 characters, with `#` for the border and `.` for each of the 33 holes. Many
// tests share this constant, so they copy it before changing a character.
const std::vector<std::string> EnglischZeilen = stellungen::VorlagenZeilen("Englisch");

// Appends `ende` after every line, the last one included. With CR LF the English board becomes 13
// * (13 + 2) = 195 bytes; with the default it becomes the bare run of 169 characters that the
// parsers take.
std::string Verbunden(const std::vector<std::string>& zeilen, const std::string& ende = "") {
    std::string text;
    for (const auto& zeile : zeilen)
        text += zeile + ende;
    return text;
}

// The English board's start: every hole a peg but `leer`, marked as the target when `ziel`.
std::string EnglischeStellung(int leer, bool ziel) {
    std::string text = Verbunden(EnglischZeilen);
    for (char& c : text)
        if (c == '.') c = 'O';
    // 0xF6 is ö in Windows-1252 and marks an empty hole as the target; 0xD6, Ö, is a target with a
    // peg on it. Both are single bytes, so the text keeps its 169 characters. `leer` is row * 13 +
    // column and is not checked, so callers must pass the index of a hole.
    text[leer] = ziel ? '\xF6' : '.';
    return text;
}

// A template stores each hole as Stein and the rest as Rand, which is why the tests can count
// holes with SteineZaehlen. The local board starts without values and relies on SchabloneAusText
// to set every cell.
Brettfeld EnglischeSchablone() {
    Brettfeld schablone;
    SchabloneAusText(schablone, Verbunden(EnglischZeilen));
    return schablone;
}

// Googletest builds a new fixture object for each test, so each one starts with its own `ablage`
// and cannot trip over files of another test.
class DateiOrdner : public ::testing::Test {
  protected:
    // Returns the full path so that a call can be nested directly in the function under test.
    // Loops pass the same name again and count on the earlier content being replaced.
    fs::path Schreiben(const std::string& name, const std::string& bytes) {
        pruefstand::Schreiben(ordner / name, bytes);
        return ordner / name;
    }
    // Every name in the folder, to see that no temporary file was left behind.
    std::vector<std::string> Namen() const { return pruefstand::Namen(ordner); }

    // Must stay declared before `ordner`: members are initialised in the order of declaration, and
    // `ordner` takes its value from this object.
    pruefstand::Ordner ablage{"dateitest"};
    const fs::path ordner = ablage.pfad();
};

// ---- Reading the text of a file -----------------------------------------------------------

TEST_F(DateiOrdner, JedeArtZeilenendeUndNulErgebenDenselbenText) {
    // The expected result is the same for all cases, 169 characters without any line end. Blank
    // lines therefore vanish as well, and the reader does not keep where a line stopped.
    const std::string text = Verbunden(EnglischZeilen);
    struct Fall {
        const char* name;
        std::string bytes;
    };
    const std::vector<Fall> faelle{
        {"CR LF", Verbunden(EnglischZeilen, "\r\n")},
        {"nur LF", Verbunden(EnglischZeilen, "\n")},
        {"nur CR", Verbunden(EnglischZeilen, "\r")},
        {"eine Zeile ohne Ende", text},
        {"leere Zeilen dazwischen und am Ende",
         "\r\n\n" + Verbunden(EnglischZeilen, "\n\r\r\n") + "\r\n\r\n\n"},
        {"LF CR zaehlt als zwei Zeilenenden", Verbunden(EnglischZeilen, "\n\r")},
        {"NUL beendet den Text",
         Verbunden(EnglischZeilen, "\r\n") + std::string(1, '\0') + "#####\r\nwas danach kommt"},
    };
    for (const auto& fall : faelle) {
        const auto gelesen = DateiZeichenLesen(Schreiben("f.fld", fall.bytes));
        // ASSERT leaves the test here on failure, because the next line dereferences the optional,
        // which is undefined when it is empty.
        ASSERT_TRUE(gelesen.has_value()) << fall.name;
        EXPECT_EQ(*gelesen, text) << fall.name;
    }
    // An empty file is a successful read of an empty text, not a refusal: std::nullopt is kept for
    // files over the size limit.
    EXPECT_EQ(DateiZeichenLesen(Schreiben("leer.fld", "")), std::string());
    // The explicit length 4 is needed, since building the string from the literal alone would stop
    // at the leading NUL and write an empty file.
    EXPECT_EQ(DateiZeichenLesen(Schreiben("nul.fld", std::string("\0...", 4))), std::string());
}

// The limit is inclusive: a file of exactly GroessteDatei bytes is read, one byte more gives
// std::nullopt. Being too large is thus reported by the return value, while a file that cannot be
// read throws.
TEST_F(DateiOrdner, ZuGrosseDateiWirdAbgelehntOhneSieGanzZuLesen) {
    EXPECT_TRUE(DateiZeichenLesen(Schreiben("genau.fld", std::string(GroessteDatei, '#'))));
    EXPECT_EQ(DateiZeichenLesen(Schreiben("eins-mehr.fld", std::string(GroessteDatei + 1, '#'))),
              std::nullopt);

    // A sparse file of 8 GiB would exhaust memory if it were read whole.
    const fs::path riesig = Schreiben("riesig.sol", "");
    // The shift is done in std::uintmax_t because 8 << 30 does not fit a 32-bit int. Growing the
    // file this way sets its length without writing the data.
    fs::resize_file(riesig, std::uintmax_t{8} << 30);
    EXPECT_EQ(DateiZeichenLesen(riesig), std::nullopt);

    // A stream has no size: it is read no further than the limit.
    EXPECT_EQ(DateiZeichenLesen("/dev/zero"), std::nullopt);
}

// Covers failures at different moments: a missing file or a path leading through a regular file
// fails on opening, whereas a folder can be opened for reading on Linux and gives EISDIR only when
// read. Each must end in a DateiFehler naming both the path and the reason.
TEST_F(DateiOrdner, UnlesbareDateiWirftDateiFehlerMitNameUndGrund) {
    Schreiben("datei", "kein Ordner");
    struct Fall {
        fs::path pfad;
        int fehler;
    };
    const std::vector<Fall> faelle{
        {ordner / "fehlt.fld", ENOENT},
        {ordner, EISDIR},
        {ordner / "datei" / "x.sol", ENOTDIR},
        // Opens fine, but reading address 0 of the own memory fails.
        {"/proc/self/mem", EIO},
    };
    for (const auto& fall : faelle) {
        try {
            DateiZeichenLesen(fall.pfad);
            // Reached only if nothing was thrown. ADD_FAILURE records the error without leaving
            // the test, so the remaining paths are still tried.
            ADD_FAILURE() << fall.pfad << " wurde gelesen";
        } catch (const DateiFehler& fehler) {
            const std::string text = fehler.what();
            EXPECT_NE(text.find(fall.pfad.string()), std::string::npos) << text;
            EXPECT_NE(text.find(FehlerGrund(fall.fehler)), std::string::npos) << text;
        }
    }
}

// ---- Templates ----------------------------------------------------------------------------

// Reads a template file as the load command does; std::nullopt for the wrong format.
std::optional<Brettfeld> SchabloneLesen(const fs::path& datei) {
    const auto text = DateiZeichenLesen(datei);
    // The order matters: `text` is empty for a file over the limit and may be dereferenced only
    // after that check. The size is compared after the line ends are gone, so 195 bytes with CR LF
    // count as 169.
    if (!text || text->size() != BrettZellen) return std::nullopt;
    Brettfeld schablone;
    schablone.fill(Stein);  // every cell must be set by the load
    SchabloneAusText(schablone, *text);
    return schablone;
}

// Shows that only the total length can get a template refused. Any character other than `.` simply
// counts as no hole, so a space or an O in the centre loads and leaves 33 - 1 = 32 holes. Dots in
// row 0, column 1 and row 11 are ignored too, so the border is more than one cell wide.
TEST_F(DateiOrdner, SchablonentexteGuteUndSchlechte) {
    struct Fall {
        const char* name;
        std::string bytes;
        int loecher;  // -1: refused as "Falsches Dateiformat!"
    };
    // Works on a copy of the lines, so each case differs from the good template in exactly one
    // character.
    auto mit = [&](int zeile, int spalte, char c) {
        auto z = EnglischZeilen;
        z[zeile][spalte] = c;
        return Verbunden(z, "\r\n");
    };
    // Shortening or lengthening row 6 by one character gives 13 * 13 - 1 = 168 and 13 * 13 + 1 =
    // 170 characters, the nearest lengths on either side of the valid one.
    auto ohne = EnglischZeilen;
    ohne[6].pop_back();
    auto laenger = EnglischZeilen;
    laenger[6] += "#";
    const std::vector<Fall> faelle{
        {"wie geschrieben", Verbunden(EnglischZeilen, "\r\n"), 33},
        {"168 Zeichen", Verbunden(ohne, "\r\n"), -1},
        {"170 Zeichen", Verbunden(laenger, "\r\n"), -1},
        {"Leerzeichen ist kein Loch", mit(6, 6, ' '), 32},
        {"O ist kein Loch", mit(6, 6, 'O'), 32},
        {"Punkt im Randring ist kein Loch", mit(0, 0, '.'), 33},
        {"Punkt in Spalte 1 ist kein Loch", mit(6, 1, '.'), 33},
        {"Punkt in Zeile 11 ist kein Loch", mit(11, 6, '.'), 33},
        {"Byte-Order-Mark zaehlt mit", "\xEF\xBB\xBF" + Verbunden(EnglischZeilen, "\r\n"), -1},
        {"ohne Loch", Verbunden(std::vector<std::string>(13, std::string(13, '#'))), 0},
    };
    for (const auto& fall : faelle) {
        const auto schablone = SchabloneLesen(Schreiben("s.fld", fall.bytes));
        if (fall.loecher < 0) {
            EXPECT_FALSE(schablone) << fall.name;
            continue;
        }
        ASSERT_TRUE(schablone) << fall.name;
        EXPECT_EQ(SteineZaehlen(*schablone), fall.loecher) << fall.name;
        // The count alone would miss a hole in the wrong place. This loop also rules out any value
        // besides Rand and Stein, and any Stein outside the inner field, including one left over
        // from the fill in SchabloneLesen.
        for (int i = 0; i < BrettZellen; ++i) {
            const auto wert = (*schablone)[i];
            EXPECT_TRUE(wert == Rand || (wert == Stein && IstInnenfeld(i)))
                << fall.name << " " << i;
        }
    }
}

// Compares both the bytes on disk and the board read back, so a mistake that writing and reading
// share cannot hide behind a matching round trip.
TEST_F(DateiOrdner, SchabloneSpeichernUndLadenGibtDieselbeForm) {
    const Brettfeld schablone = EnglischeSchablone();
    const fs::path datei = ordner / "Englisch.fld";
    ZeilenSchreiben(datei, SchabloneAlsText(schablone));
    EXPECT_EQ(fs::file_size(datei), 195u);
    EXPECT_EQ(Lesen(datei), Verbunden(EnglischZeilen, "\r\n"));
    EXPECT_EQ(SchabloneLesen(datei), schablone);

    // Pegs are no part of a template: a full board writes the same shape.
    Spielstand s;
    s.Schablone = schablone;
    SchabloneAufBrett(s, true);
    EXPECT_EQ(SchabloneAlsText(s.Brett), EnglischZeilen);
}

// The name is the last path component up to its first dot, so `a.b.fld` gives `a`. Dots in folder
// names do not count, and a file name without a dot gives an empty name.
TEST(SchablonenName, AusDemDateinamen) {
    const std::vector<std::pair<const char*, const char*>> faelle{
        {"Kreuz.fld", "Kreuz"},
        {"a.b.fld", "a"},
        {"ohnePunkt", ""},
        {"/home/spieler/Schablonen/Kreuz.fld", "Kreuz"},
        {"Ordner.mit.Punkten/Raute.fld", "Raute"},
        {"Ordner.mit.Punkten/ohnePunkt", ""},
        {".versteckt.fld", ""},
        {"", ""},
    };
    for (const auto& [datei, name] : faelle)
        EXPECT_EQ(SchablonenNameAus(datei), name) << datei;
}

// ---- Positions ----------------------------------------------------------------------------

TEST(Stellungstext, GuteUndSchlechteTexte) {
    // The text is checked in a fixed order: first its length, then cell by cell from index 0,
    // where each cell must hold a permitted character before it is compared with the template. The
    // first bad cell ends the check and decides the message. Indices are row * 13 + column: 84 is
    // the centre, 71 the hole above it, 45 a hole in row 3, and 43 lies just outside the shape.
    const Brettfeld englisch = EnglischeSchablone();
    const std::string start = EnglischeStellung(Mittelfeld, false);
    auto mit = [](std::string text, std::vector<std::pair<int, char>> zeichen) {
        for (auto [i, c] : zeichen)
            text[i] = c;
        return text;
    };
    struct Fall {
        const char* name;
        std::string text;
        StellungsAblehnung fehler;
        std::string meldung;
        // The last target mark accepted before the check ended, or 0 if there was none. It is
        // filled in even for a refused text: ö at 84 followed by an x at 130 gives 84 together
        // with the refusal. Callers must therefore look at `ablehnung` before using it.
        int ziel;
        // The raw byte that was refused, or 0 for the other outcomes. It is unsigned so that 0xE4
        // compares as 228 and not as a negative char, while `meldung` carries the same character
        // converted to UTF-8.
        unsigned char zeichen = 0;
    };
    const std::string passtNicht = "Die Stellung paßt NICHT in die Schablone!";
    const std::vector<Fall> faelle{
        {"Start ohne Ziel", start, StellungsAblehnung::Keiner, "", 0},
        {"Start mit leerem Ziel", mit(start, {{84, '\xF6'}}), StellungsAblehnung::Keiner, "", 84},
        {"Stein auf dem Ziel", mit(start, {{84, '.'}, {71, '\xD6'}}), StellungsAblehnung::Keiner,
         "", 71},
        {"zwei Zielmarken: die letzte gilt", mit(start, {{71, '\xD6'}, {84, '\xF6'}}),
         StellungsAblehnung::Keiner, "", 84},
        {"168 Zeichen", start.substr(1), StellungsAblehnung::FalschesFormat,
         "Falsches Dateiformat!", 0},
        {"170 Zeichen", start + "#", StellungsAblehnung::FalschesFormat, "Falsches Dateiformat!",
         0},
        {"ö in UTF-8 ist zu lang", start.substr(0, 84) + "\xC3\xB6" + start.substr(85),
         StellungsAblehnung::FalschesFormat, "Falsches Dateiformat!", 0},
        {"Leerzeichen", mit(start, {{84, ' '}}), StellungsAblehnung::UnzulaessigesZeichen,
         "Das Zeichen   ist nicht zulässig!", 0, ' '},
        {"kleines o", mit(start, {{84, 'o'}}), StellungsAblehnung::UnzulaessigesZeichen,
         "Das Zeichen o ist nicht zulässig!", 0, 'o'},
        {"Ziffer 0", mit(start, {{84, '0'}}), StellungsAblehnung::UnzulaessigesZeichen,
         "Das Zeichen 0 ist nicht zulässig!", 0, '0'},
        {"ä aus Windows-1252 wird als UTF-8 gemeldet", mit(start, {{84, '\xE4'}}),
         StellungsAblehnung::UnzulaessigesZeichen, "Das Zeichen ä ist nicht zulässig!", 0, 0xE4},
        {"Euro-Zeichen aus Windows-1252", mit(start, {{0, '\x80'}}),
         StellungsAblehnung::UnzulaessigesZeichen, "Das Zeichen € ist nicht zulässig!", 0, 0x80},
        {"# in einem Loch", mit(start, {{84, '#'}}), StellungsAblehnung::PasstNicht, passtNicht, 0},
        {"Stein ausserhalb", mit(start, {{43, 'O'}}), StellungsAblehnung::PasstNicht, passtNicht,
         0},
        {"Zielmarke ausserhalb setzt kein Ziel", mit(start, {{43, '\xF6'}}),
         StellungsAblehnung::PasstNicht, passtNicht, 0},
        {"die erste falsche Zelle entscheidet: Form vor Zeichen",
         mit(start, {{43, '.'}, {100, 'x'}}), StellungsAblehnung::PasstNicht, passtNicht, 0},
        {"das Zeichen wird vor der Form geprueft", mit(start, {{43, 'x'}, {100, '#'}}),
         StellungsAblehnung::UnzulaessigesZeichen, "Das Zeichen x ist nicht zulässig!", 0, 'x'},
        {"Zielmarke vor einem unzulaessigen Zeichen", mit(start, {{84, '\xF6'}, {130, 'x'}}),
         StellungsAblehnung::UnzulaessigesZeichen, "Das Zeichen x ist nicht zulässig!", 84, 'x'},
        {"Zielmarke vor einer falschen Form", mit(start, {{45, '\xD6'}, {120, 'O'}}),
         StellungsAblehnung::PasstNicht, passtNicht, 45},
        {"Zielmarke nach der falschen Form zaehlt nicht",
         mit(start, {{45, '\xD6'}, {58, '#'}, {84, '\xF6'}}), StellungsAblehnung::PasstNicht,
         passtNicht, 45},
    };
    for (const auto& fall : faelle) {
        const auto ergebnis = StellungAusText(fall.text, englisch);
        EXPECT_EQ(ergebnis.ablehnung, fall.fehler) << fall.name;
        EXPECT_EQ(ergebnis.meldung, fall.meldung) << fall.name;
        EXPECT_EQ(ergebnis.ziel, fall.ziel) << fall.name;
        EXPECT_EQ(ergebnis.zeichen, fall.zeichen) << fall.name;
    }
}

// Puts each permitted character at a known cell. There are two target marks, Ö at 71 and ö at 84;
// the later one wins, so the target is the centre.
TEST(Stellungstext, ZellenwerteFolgenDenZeichen) {
    std::string text = EnglischeStellung(Mittelfeld, true);
    text[71] = '\xD6';
    text[97] = '.';
    const auto ergebnis = StellungAusText(text, EnglischeSchablone());
    ASSERT_EQ(ergebnis.ablehnung, StellungsAblehnung::Keiner);
    EXPECT_EQ(ergebnis.brett[Mittelfeld], Leer);  // ö
    EXPECT_EQ(ergebnis.brett[71], Stein);         // Ö
    EXPECT_EQ(ergebnis.brett[97], Leer);          // .
    EXPECT_EQ(ergebnis.brett[98], Stein);         // O
    EXPECT_EQ(ergebnis.brett[0], Rand);           // #
    // Of the 33 holes, 84 and 97 are empty, which leaves 31 pegs. The Ö at 71 counts as a peg.
    EXPECT_EQ(SteineZaehlen(ergebnis.brett), 31);
    EXPECT_EQ(ergebnis.ziel, Mittelfeld);
}

TEST(Stellungstext, RandringIstNieEinLoch) {
    // Hand-made shapes with a hole in the ring must not let a peg in there either.
    Brettfeld schablone = EnglischeSchablone();
    // Cell 14 is row 1, column 1, inside the border. With `#` in the text there the position is
    // still accepted although the template claims a hole, and the cell comes out as Rand; an O in
    // the same place is refused.
    schablone[14] = Stein;
    std::string text = EnglischeStellung(Mittelfeld, false);
    const auto ohneRingloch = StellungAusText(text, schablone);
    EXPECT_EQ(ohneRingloch.ablehnung, StellungsAblehnung::Keiner);
    EXPECT_EQ(ohneRingloch.brett[14], Rand);
    text[14] = 'O';
    EXPECT_EQ(StellungAusText(text, schablone).ablehnung, StellungsAblehnung::PasstNicht);

    // Before any template exists only a text of 169 "#" fits.
    Brettfeld ohne;
    ohne.fill(Rand);
    const auto leer = StellungAusText(std::string(BrettZellen, '#'), ohne);
    EXPECT_EQ(leer.ablehnung, StellungsAblehnung::Keiner);
    EXPECT_EQ(leer.brett, ohne);
}

TEST_F(DateiOrdner, StellungSpeichernUndLadenGibtBrettUndZiel) {
    const Brettfeld schablone = EnglischeSchablone();
    auto geladen = StellungAusText(EnglischeStellung(Mittelfeld, false), schablone);
    ASSERT_EQ(geladen.ablehnung, StellungsAblehnung::Keiner);
    // The position is changed so that it differs from the start: the centre gets a peg, while 58
    // and 97 become empty. A load that merely rebuilt the usual start would fail the comparison.
    Brettfeld brett = geladen.brett;
    brett[58] = Leer;
    brett[Mittelfeld] = Stein;
    brett[97] = Leer;

    // `zurueck` is the target expected after loading. It differs from `ziel` when `aktiv` is
    // false, because then no mark is written and the file cannot hold the target.
    struct Fall {
        std::uint8_t ziel;
        bool aktiv;
        std::uint8_t zurueck;
    };
    for (const Fall fall :
         {Fall{84, true, 84}, Fall{71, true, 71}, Fall{84, false, 0}, Fall{0, true, 0}}) {
        const fs::path datei = ordner / "s.sol";
        ZeilenSchreiben(datei, StellungAlsText(brett, fall.ziel, fall.aktiv));
        EXPECT_EQ(fs::file_size(datei), 195u);
        const std::string bytes = Lesen(datei);
        // One CR for each of the 13 rows, which together with the size of 195 bytes confirms two
        // bytes of line end per row.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 13);
        const auto text = DateiZeichenLesen(datei);
        ASSERT_TRUE(text);
        const auto wieder = StellungAusText(*text, schablone);
        EXPECT_EQ(wieder.ablehnung, StellungsAblehnung::Keiner);
        EXPECT_EQ(wieder.brett, brett);
        EXPECT_EQ(wieder.ziel, fall.zurueck);
    }
    ZeilenSchreiben(ordner / "z.sol", StellungAlsText(brett, 84, true));
    // Each row takes 15 bytes, so row 6 starts at byte 90. It holds seven pegs in columns 3 to 9,
    // and the middle one is written as Ö because it is also the target.
    EXPECT_EQ(Lesen(ordner / "z.sol").substr(6 * 15, 15), "###OOO\xD6OOO###\r\n");
}

// ---- Writing ------------------------------------------------------------------------------

TEST_F(DateiOrdner, UeberschreibenErsetztDenInhaltUndBehaeltDieRechte) {
    // The old content is longer than the new one, so any bytes that survived the overwrite would
    // show in the comparison.
    const fs::path datei = Schreiben("s.fld", "alter Inhalt, viel laenger als der neue Inhalt");
    // Mode 0640 is chosen to be distinguishable: under the common umask 022 a newly created file
    // would get 0644, so the mode must be carried over on purpose.
    fs::permissions(datei, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ZeilenSchreiben(datei, {"ab", "c"});
    EXPECT_EQ(Lesen(datei), "ab\r\nc\r\n");
    EXPECT_EQ(fs::status(datei).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Namen(), std::vector<std::string>{"s.fld"});
}

// Each target here fails for a different reason: a missing folder, a file in place of a folder, a
// folder in place of the file, and a write that stops halfway. The old content and the listing are
// checked once at the end, after all four.
TEST_F(DateiOrdner, FehlgeschlagenesSchreibenLaesstDieAlteDateiUndKeinenRest) {
    const std::string alt = Verbunden(EnglischZeilen, "\r\n");
    Schreiben("alt.fld", alt);
    Schreiben("datei", "eine Datei statt eines Ordners");
    fs::create_directory(ordner / "ordner.fld");
    const auto neu = SchabloneAlsText(Brettfeld{});

    EXPECT_THROW(ZeilenSchreiben(ordner / "fehlt" / "s.fld", neu), DateiFehler);
    EXPECT_THROW(ZeilenSchreiben(ordner / "datei" / "s.fld", neu), DateiFehler);
    EXPECT_THROW(ZeilenSchreiben(ordner / "ordner.fld", neu), DateiFehler);
    EXPECT_TRUE(fs::is_directory(ordner / "ordner.fld"));

    {
        // The disk "fills up" after 100 bytes: root is bound by the file size limit as well.
        struct Grenze {
            rlimit vorher{};
            void (*signal)(int) = nullptr;
            Grenze() {
                ::getrlimit(RLIMIT_FSIZE, &vorher);
                // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it
                // turns this into a failed write with EFBIG, and it has to happen before the limit
                // is lowered.
                signal = ::signal(SIGXFSZ, SIG_IGN);
                rlimit klein = vorher;
                // Only the soft limit is lowered. An unprivileged process may raise that again up
                // to the hard limit, but could not restore a lowered hard limit. The new text
                // needs 195 bytes, so the write breaks off partway.
                klein.rlim_cur = 100;
                ::setrlimit(RLIMIT_FSIZE, &klein);
            }
            // Undoes the steps in reverse, so the small limit is never in force while the signal
            // has its former handling.
            ~Grenze() {
                ::setrlimit(RLIMIT_FSIZE, &vorher);
                ::signal(SIGXFSZ, signal);
            }
        } grenze;
        try {
            ZeilenSchreiben(ordner / "alt.fld", neu);
            ADD_FAILURE() << "the write past the limit succeeded";
        } catch (const DateiFehler& fehler) {
            EXPECT_NE(std::string(fehler.what()).find("alt.fld"), std::string::npos);
            EXPECT_NE(std::string(fehler.what()).find(FehlerGrund(EFBIG)), std::string::npos);
        }
    }
    // The interrupted write must not have touched the old bytes, and the folder may hold just the
    // three entries created at the start, with no partial file beside them.
    EXPECT_EQ(Lesen(ordner / "alt.fld"), alt);
    EXPECT_EQ(Namen(), (std::vector<std::string>{"alt.fld", "datei", "ordner.fld"}));
}

// ---- The samples shipped with the game ----------------------------------------------------

TEST(Beispiele, SindImGeschriebenenFormatUndPassenZuIhrerSchablone) {
    // EINSIEDLER_QUELLEN must name the directory that contains `Schablonen` and `Stellungen`.
    const fs::path quellen = EINSIEDLER_QUELLEN;
    int schablonen = 0;
    int stellungen = 0;
    for (const auto& eintrag : fs::directory_iterator(quellen / "Schablonen")) {
        const fs::path datei = eintrag.path();
        if (datei.extension() != ".fld") continue;
        ++schablonen;
        const auto text = DateiZeichenLesen(datei);
        ASSERT_TRUE(text && text->size() == BrettZellen) << datei;
        Brettfeld schablone;
        SchabloneAusText(schablone, *text);
        EXPECT_GT(SteineZaehlen(schablone), 0) << datei;
        EXPECT_EQ(fs::file_size(datei), 195u) << datei;
        EXPECT_EQ(Lesen(datei), Verbunden(SchabloneAlsText(schablone), "\r\n")) << datei;

        // The positions of a template lie in a folder named after it, so `Kreuz.fld` belongs to
        // `Stellungen/Kreuz`. A new template therefore needs such a folder, and everything in it
        // must be a .sol file that fits.
        const fs::path positionen = quellen / "Stellungen" / SchablonenNameAus(datei.string());
        ASSERT_TRUE(fs::is_directory(positionen)) << positionen;
        for (const auto& sol : fs::directory_iterator(positionen)) {
            ++stellungen;
            EXPECT_EQ(sol.path().extension(), ".sol") << sol.path();
            const auto stellung = DateiZeichenLesen(sol.path());
            ASSERT_TRUE(stellung) << sol.path();
            const auto ergebnis = StellungAusText(*stellung, schablone);
            EXPECT_EQ(ergebnis.ablehnung, StellungsAblehnung::Keiner)
                << sol.path() << ergebnis.meldung;
            // Writing the loaded position again must give the same bytes. Passing true works for
            // samples without a target as well, since target 0 writes no mark.
            EXPECT_EQ(Lesen(sol.path()),
                      Verbunden(StellungAlsText(ergebnis.brett, ergebnis.ziel, true), "\r\n"))
                << sol.path();
        }
    }
    // Without these counts the test would pass with empty folders, as the loops would check
    // nothing.
    EXPECT_GE(schablonen, 3);
    EXPECT_GT(stellungen, 0);
}

}  // namespace
}  // namespace einsiedler

namespace einsiedler {
namespace {

// Known error numbers get a fixed German text; EPROTO stands for the others, where the text of
// strerror is used.
TEST(FehlerGrund, NenntDieGruendeAufDeutschUndSonstDenDesSystems) {
    EXPECT_EQ(FehlerGrund(ENOENT), "Datei oder Ordner nicht gefunden");
    EXPECT_EQ(FehlerGrund(EACCES), "Keine Berechtigung");
    EXPECT_EQ(FehlerGrund(ENOSPC), "Kein Platz mehr auf dem Datenträger");
    EXPECT_EQ(FehlerGrund(EPROTO), std::strerror(EPROTO));
}

// A masked byte becomes a backslash, x and two lower-case hex digits. This applies to control
// characters below 0x20, 0x7F, the C1 range even when correctly encoded in UTF-8, and every byte
// of an invalid sequence. Valid UTF-8 otherwise passes unchanged, so umlauts in file names stay
// readable.
TEST(SteuerzeichenMaskiert, NurWasDasTerminalSteuernKannWirdMaskiert) {
    // Octal escapes where a letter follows, which a hex escape would swallow.
    const std::vector<std::pair<std::string, std::string>> faelle{
        {"Mitte.sol", "Mitte.sol"},
        {"Schablonen/Größe €.fld", "Schablonen/Größe €.fld"},
        {"\xF0\x9F\x98\x80 \xE2\x80\xAE", "\xF0\x9F\x98\x80 \xE2\x80\xAE"},  // 4 bytes, U+202E
        {"a\x1b]0;Titel\007b", "a\\x1b]0;Titel\\x07b"},
        {"\t\n\r\x7f", "\\x09\\x0a\\x0d\\x7f"},
        {"\xC2\23331m \xC2\x85 \xC2\xA0", "\\xc2\\x9b31m \\xc2\\x85 \xC2\xA0"},  // C1, not NBSP
        {"\23331m", "\\x9b31m"},                                  // a lone byte of Latin-1
        {"\xC0\xAF \xE0\x80\xAF", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},             // beyond U+10FFFF
        {"ende\xC3", "ende\\xc3"},                                // cut short
        {std::string("nul\0nul", 7), "nul\\x00nul"},
    };
    for (const auto& [roh, erwartet] : faelle)
        EXPECT_EQ(SteuerzeichenMaskiert(roh), erwartet) << roh;
}

}  // namespace
}  // namespace einsiedler
