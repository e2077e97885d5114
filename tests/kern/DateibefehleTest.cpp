/*
 * Tests the commands that load and save templates and positions by applying them to a whole game
 * state. A load reports a refused text by returning a message, and throws DateiFehler when the
 * file cannot be read; in both cases the state and the `aktiv` flag must stay as they were. The
 * tests therefore prepare a state on the English board, run a command and compare board, template,
 * target and flag with a copy or with expected values. The rest covers creating the folders for
 * positions and composing the window title.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "files/Datei.h"
#include "files/Dateibefehle.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;

// The English board of 33 holes, as a template text ('.') or a position text.
std::string Englisch(char loch = '.') {
    std::string text;
    for (const std::string& zeile : stellungen::VorlagenZeilen("Englisch"))
        text += zeile;
    // The layout is the same for both kinds of text: `.` gives a template, and O gives a position
    // with a peg in all 33 holes.
    std::replace(text.begin(), text.end(), '.', loch);
    return text;
}

// Gives each test a folder of its own. `ablage` must stay declared before `ordner`, which is
// initialised from it.
class Dateibefehle : public ::testing::Test {
  protected:
    fs::path Schreiben(const std::string& name, const std::string& inhalt) {
        pruefstand::Schreiben(ordner / name, inhalt);
        return ordner / name;
    }

    // A state on the English template, laid out full, with a peg taken at the centre.
    static Spielstand EnglischGeladen() {
        Spielstand s;
        bool aktiv = false;
        // An empty result means the template was accepted. EXPECT is used because ASSERT returns
        // without a value and so does not compile in a function that returns a Spielstand.
        EXPECT_FALSE(SchabloneUebernehmen(s, aktiv, Englisch(), true));
        s.Brett[Mittelfeld] = Leer;
        return s;
    }

    pruefstand::Ordner ablage{"einrichten"};
    const fs::path ordner = ablage.pfad();
};

TEST_F(Dateibefehle, SchabloneHinUndZurueck) {
    const Spielstand quelle = EnglischGeladen();
    EXPECT_EQ(SteineZaehlen(quelle.Schablone), 33);
    // Cells are numbered row * 13 + column, so the first hole is 3 * 13 + 5 = 44 and the last is 9
    // * 13 + 7 = 124. Both are derived from the template, which is why they are checked again
    // after loading into a new state.
    EXPECT_EQ(quelle.ErstesFeld, 44);
    EXPECT_EQ(quelle.LetztesFeld, 124);
    const fs::path datei = ordner / "Englisch.fld";
    SchabloneSchreiben(quelle.Schablone, datei);
    EXPECT_EQ(fs::file_size(datei), 195u);

    Spielstand s;
    bool aktiv = false;
    // The last argument decides whether pegs are laid out: with false the holes are all empty and
    // the count is 0, with true the board starts full.
    ASSERT_FALSE(SchabloneLaden(s, aktiv, datei, false));
    EXPECT_EQ(s.Schablone, quelle.Schablone);
    EXPECT_EQ(SteineZaehlen(s.Brett), 0);
    EXPECT_EQ(s.Brett[Mittelfeld], Leer);
    EXPECT_EQ(s.ErstesFeld, 44);
    EXPECT_EQ(s.LetztesFeld, 124);
}

// A target on a hole of the new shape stays; one outside it is dropped with "aktiv", since no
// mark could show it and no search could end on it.
TEST_F(Dateibefehle, SchabloneBehaeltNurEinZielAufEinemLoch) {
    // Target 0 means that none is set. It is not treated as lying outside the shape, so `aktiv`
    // keeps its value there, whereas target 30 resets both.
    struct Fall {
        std::uint8_t ziel;
        bool aktiv;
        std::uint8_t zielDanach;
        bool aktivDanach;
    };
    // Cell 30 is outside the English board, 44 its first hole.
    for (const Fall f :
         {Fall{Mittelfeld, true, Mittelfeld, true}, Fall{44, true, 44, true},
          Fall{30, true, 0, false}, Fall{0, true, 0, true}, Fall{0, false, 0, false}}) {
        Spielstand s;
        s.Ziel = f.ziel;
        bool aktiv = f.aktiv;
        ASSERT_FALSE(SchabloneLaden(s, aktiv, Schreiben("Englisch.fld", Englisch()), true));
        EXPECT_EQ(s.Ziel, f.zielDanach) << int(f.ziel);
        EXPECT_EQ(aktiv, f.aktivDanach) << int(f.ziel);
    }
    // A refused template keeps even a target it could not hold.
    Spielstand s;
    s.Ziel = 30;
    bool aktiv = true;
    EXPECT_TRUE(SchabloneLaden(s, aktiv, Schreiben("kurz.fld", "..."), true));
    EXPECT_EQ(s.Ziel, 30);
    EXPECT_TRUE(aktiv);
}

TEST_F(Dateibefehle, SchabloneFalscherLaengeAendertNichts) {
    const Spielstand vorher = EnglischGeladen();
    // Texts of 168 and 170 characters and a file over the size limit all get the same refusal. A
    // file that is too large is thus a wrong format here and not an exception.
    for (const std::string& inhalt :
         {Englisch().substr(1), Englisch() + "#", std::string(GroessteDatei + 1, '.')}) {
        Spielstand s = vorher;
        bool aktiv = true;
        const auto ablehnung = SchabloneLaden(s, aktiv, Schreiben("x.fld", inhalt), true);
        ASSERT_TRUE(ablehnung) << inhalt.size();
        EXPECT_EQ(ablehnung->Text, "Falsches Dateiformat!");
        EXPECT_TRUE(ablehnung->Wiederholen);
        EXPECT_EQ(s.Brett, vorher.Brett);
        EXPECT_EQ(s.Schablone, vorher.Schablone);
    }
}

// A missing file is an error and not a refusal, so callers have to handle an exception besides the
// returned message.
TEST_F(Dateibefehle, VerschwundeneDateiWirftUndAendertNichts) {
    Spielstand s = EnglischGeladen();
    const Spielstand vorher = s;
    bool aktiv = true;
    EXPECT_THROW(SchabloneLaden(s, aktiv, ordner / "weg.fld", true), DateiFehler);
    EXPECT_THROW(StellungLaden(s, aktiv, ordner / "weg.sol"), DateiFehler);
    EXPECT_EQ(s.Brett, vorher.Brett);
    EXPECT_EQ(s.Schablone, vorher.Schablone);
    EXPECT_TRUE(aktiv);
}

TEST_F(Dateibefehle, StellungHinUndZurueck) {
    struct Fall {
        bool aktiv;
        std::uint8_t ziel;
        std::uint8_t zielGeladen;
        bool aktivGeladen;
    };
    // The centre is empty and 44 holds a peg, so the first two cases write both kinds of target
    // mark. In the last two no mark is written, because the target is inactive or 0, and loading
    // then switches `aktiv` off.
    for (const Fall f : {Fall{true, Mittelfeld, Mittelfeld, true}, Fall{true, 44, 44, true},
                         Fall{false, Mittelfeld, 0, false}, Fall{true, 0, 0, false}}) {
        Spielstand quelle = EnglischGeladen();
        quelle.Ziel = f.ziel;
        const fs::path datei = ordner / "Mitte.sol";
        StellungSchreiben(quelle, f.aktiv, datei);
        EXPECT_EQ(fs::file_size(datei), 195u);

        Spielstand s = EnglischGeladen();
        // The state is deliberately set wrong before loading: no pegs, target 60 and the opposite
        // flag. Each value compared below must therefore come from the file.
        SchabloneAufBrett(s, false);
        s.Ziel = 60;
        bool aktiv = !f.aktivGeladen;
        ASSERT_FALSE(StellungLaden(s, aktiv, datei));
        EXPECT_EQ(s.Brett, quelle.Brett);
        EXPECT_EQ(s.Ziel, f.zielGeladen) << int(f.ziel);
        EXPECT_EQ(aktiv, f.aktivGeladen) << int(f.ziel);
    }
}

// A refused position changes nothing, not even a target met in the file before the fault.
TEST_F(Dateibefehle, AbgelehnteStellungAendertNichts) {
    std::string mitZiel = Englisch('O');
    // Cell 44 is the first hole, so in the texts with a fault at 100 or 123 the parser has already
    // met this target when it stops.
    mitZiel[44] = '\xF6';
    struct Fall {
        std::string text;
        std::string meldung;
        // False only for an unknown character; a wrong length and a position that does not fit set
        // it to true.
        bool wiederholen;
    };
    std::string zeichen = mitZiel, passt = mitZiel, kurz = mitZiel;
    zeichen[100] = 'o';
    // 84 + 3 * 13 = 123 is row 9, column 6, a hole of the English board, where `#` contradicts the
    // template.
    passt[Mittelfeld + 3 * BrettBreite] = '#';
    kurz.pop_back();
    std::string fremd = mitZiel;
    fremd[30] = 'O';  // a peg outside the template
    for (const Fall& f : {
             Fall{zeichen, "Das Zeichen o ist nicht zulässig!", false},
             Fall{passt, "Die Stellung paßt NICHT in die Schablone!", true},
             Fall{fremd, "Die Stellung paßt NICHT in die Schablone!", true},
             Fall{kurz, "Falsches Dateiformat!", true},
         }) {
        Spielstand s = EnglischGeladen();
        // 50 is neither 0 nor the 44 from the text, so a target that was cleared or taken over too
        // early would be noticed.
        s.Ziel = 50;
        const Spielstand vorher = s;
        bool aktiv = true;
        const auto ablehnung = StellungUebernehmen(s, aktiv, f.text);
        ASSERT_TRUE(ablehnung) << f.meldung;
        EXPECT_EQ(ablehnung->Text, f.meldung);
        EXPECT_EQ(ablehnung->Wiederholen, f.wiederholen) << f.meldung;
        EXPECT_EQ(s.Brett, vorher.Brett) << f.meldung;
        EXPECT_EQ(s.Ziel, 50) << f.meldung;
        EXPECT_TRUE(aktiv) << f.meldung;
    }
}

// A position replaces the target as well: without a mark in the text the former target is cleared
// and `aktiv` is switched off, although the state had a valid one.
TEST_F(Dateibefehle, StellungOhneZielmarkeNimmtDasZiel) {
    Spielstand s = EnglischGeladen();
    s.Ziel = Mittelfeld;
    bool aktiv = true;
    ASSERT_FALSE(StellungUebernehmen(s, aktiv, Englisch('O')));
    EXPECT_EQ(SteineZaehlen(s.Brett), 33);
    EXPECT_EQ(s.Ziel, 0);
    EXPECT_FALSE(aktiv);
}

TEST_F(Dateibefehle, StellungsordnerWerdenAngelegtOhneDenArbeitsordnerZuWechseln) {
    const fs::path vorher = fs::current_path();
    StellungsOrdnerAnlegen(ordner, "Kreuz");
    EXPECT_TRUE(fs::is_directory(ordner / "Stellungen" / "Kreuz"));
    EXPECT_EQ(fs::current_path(), vorher);
    // Existing folders are fine, and an empty name needs no folder of its own.
    StellungsOrdnerAnlegen(ordner, "Kreuz");
    // Removed so that the call with an empty name has to create `Stellungen` itself, with nothing
    // inside.
    fs::remove_all(ordner / "Stellungen");
    StellungsOrdnerAnlegen(ordner, "");
    EXPECT_TRUE(fs::is_directory(ordner / "Stellungen"));
    EXPECT_TRUE(fs::is_empty(ordner / "Stellungen"));
    EXPECT_EQ(StellungsOrdner(ordner, "Kreuz"), ordner / "Stellungen" / "Kreuz");
    EXPECT_EQ(SchablonenOrdner(ordner), ordner / "Schablonen");
}

// Blocks the path at both levels, first with a file in place of `Kreuz` and then with one in place
// of `Stellungen`. Either way the caller gets a DateiFehler.
TEST_F(Dateibefehle, EineDateiImWegMeldetDenGrund) {
    fs::create_directory(ordner / "Stellungen");
    Schreiben("Stellungen/Kreuz", "x");
    try {
        StellungsOrdnerAnlegen(ordner, "Kreuz");
        FAIL() << "no error";
    } catch (const DateiFehler& fehler) {
        const std::string text = fehler.what();
        EXPECT_NE(text.find("Kreuz"), std::string::npos) << text;
        EXPECT_NE(text.find("kann nicht angelegt werden"), std::string::npos) << text;
    }
    // fs::remove deletes a folder only when it is empty, so the file inside has to go first.
    fs::remove(ordner / "Stellungen" / "Kreuz");
    fs::remove(ordner / "Stellungen");
    Schreiben("Stellungen", "x");
    EXPECT_THROW(StellungsOrdnerAnlegen(ordner, ""), DateiFehler);
}

// Only the last component of the file path appears in the title. An empty template name keeps its
// separators, which explains the two spaces in the last case.
TEST(Fenstertitel, NameUndDatei) {
    EXPECT_EQ(FensterTitel("Englisch"), "Solitär - Englisch");
    EXPECT_EQ(FensterTitel(""), "Solitär - ");
    EXPECT_EQ(FensterTitel("Englisch", "/a/b/Mitte.sol"), "Solitär - Englisch - Mitte.sol");
    EXPECT_EQ(NonameTitel("Englisch"), "Solitär - Englisch - Noname.sol");
    EXPECT_EQ(NonameTitel(""), "Solitär -  - Noname.sol");
}

}  // namespace
}  // namespace einsiedler
