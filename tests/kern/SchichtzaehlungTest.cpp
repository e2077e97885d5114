#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/SucheAsm.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"
#include "solver/Zellklassen.h"
#include "solver/schichten/Schichtzaehlung.h"
#include "tests/kern/Vergleich.h"

namespace einsiedler {
namespace {

// Rows of a position file's text ("#" no hole, "." empty, "O" peg), the first character of the
// first row in grid column 0, row 0, on its own holes, with the target at grid column zielX,
// row zielY (a cell that need not be a hole); prepared for a search.
Spielstand Stellung(const std::vector<std::string>& zeilen, int zielX = -1, int zielY = -1) {
    std::string text(BrettZellen, '#');
    for (std::size_t y = 0; y < zeilen.size(); ++y)
        for (std::size_t x = 0; x < zeilen[y].size(); ++x)
            text[GitterZelle(static_cast<int>(x), static_cast<int>(y))] = zeilen[y][x];
    Spielstand s = stellungen::Stellung(text);
    if (zielX >= 0) s.Ziel = GitterZelle(zielX, zielY);
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

const std::vector<std::string> Englisch = {"##OOO##", "##OOO##", "OOOOOOO", "OOOOOOO",
                                           "OOOOOOO", "##OOO##", "##OOO##"};

// The English board full but for the hole at grid (x, y).
Spielstand EnglischLeer(int x, int y, int zielX = -1, int zielY = -1) {
    std::vector<std::string> zeilen = Englisch;
    zeilen[y][x] = '.';
    return Stellung(zeilen, zielX, zielY);
}

// The English board with `steine` pegs drawn from `seed`.
Spielstand EnglischZufall(int steine, unsigned seed, bool mitZiel) {
    std::vector<std::string> zeilen = Englisch;
    std::vector<std::pair<int, int>> loecher;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (zeilen[y][x] == 'O') {
                zeilen[y][x] = '.';
                loecher.push_back({x, y});
            }
    std::mt19937 zufall(seed);
    std::shuffle(loecher.begin(), loecher.end(), zufall);
    for (int i = 0; i < steine; ++i)
        zeilen[loecher[i].second][loecher[i].first] = 'O';
    return mitZiel ? Stellung(zeilen, 3, 3) : Stellung(zeilen);
}

// A solvable position: `rueck` moves played backwards from a single peg on a hole drawn from
// `seed`, which is the target when `mitZiel` is set.
Spielstand EnglischRueckwaerts(int rueck, unsigned seed, bool mitZiel) {
    Spielstand s = EnglischZufall(1, seed, false);
    const std::vector<int> loecher = vergleich::Loecher(s);
    std::mt19937 zufall(seed);
    int ende = 0;
    for (int feld : loecher)
        if (s.Brett[feld] == Stein) ende = feld;
    if (mitZiel) s.Ziel = static_cast<std::uint8_t>(ende);
    vergleich::RueckwaertsSpielen(s, loecher, rueck, zufall);
    SucheVorbereiten(s);
    return s;
}

using vergleich::Fall;

// Solved and unsolved, with and without target, symmetric and odd shapes.
std::vector<Fall> Faelle() {
    std::vector<Fall> f = vergleich::KleineFormen();
    for (Fall& fall : f)
        EXPECT_TRUE(SucheVorbereiten(fall.s));
    f.push_back({"WinkelOhneZiel", Stellung({"OO###", "OO###", "OO.OO", "OOOOO"})});
    f.push_back({"Haken", Stellung({"OOO.#", "O#OOO", "OOO.O", "##OOO"}, 4, 3)});
    // the target off both diagonals of a shape symmetric in both
    f.push_back({"RauteZielAussen", Stellung({"##O##", "#OOO#", "OO.OO", "#OOO#", "##O##"}, 0, 2)});
    for (unsigned seed = 1; seed <= 10; ++seed)
        f.push_back({"Englisch13_" + std::to_string(seed), EnglischZufall(13, seed, seed % 2)});
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const int rueck = 10 + static_cast<int>(seed);
        f.push_back(
            {"Rueckwaerts" + std::to_string(rueck), EnglischRueckwaerts(rueck, seed, false)});
        f.push_back(
            {"RueckwaertsZiel" + std::to_string(rueck), EnglischRueckwaerts(rueck, seed, true)});
    }
    // Pegs outside the scan range are jumped over and landed on, but never moved.
    {
        Spielstand s = Stellung({"OO.O", "O.OO", "OOOO", ".OOO"});
        s.ErstesFeld = GitterZelle(0, 1);
        s.LetztesFeld = GitterZelle(2, 2);
        SucheVorbereiten(s);
        f.push_back({"EngeGrenzen", s});
    }
    return f;
}

void ErwarteGleich(const Spielstand& erwartet, bool erwartetGeloest, const Spielstand& s,
                   bool geloest, const SchichtErgebnis& e) {
    ASSERT_EQ(e.ausgang, SchichtAusgang::Fertig);
    ASSERT_EQ(geloest, erwartetGeloest);
    EXPECT_EQ(Dezimal(e.versuche), Dezimal(erwartet.Versuche));
    EXPECT_EQ(s.Versuche, erwartet.Versuche);
    EXPECT_EQ(s.Brett, erwartet.Brett);
    if (!geloest) return;
    for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
        SCOPED_TRACE(stufe);
        EXPECT_EQ(s.Von[stufe], erwartet.Von[stufe]);
        EXPECT_EQ(s.Ueber[stufe], erwartet.Ueber[stufe]);
        EXPECT_EQ(s.Nach[stufe], erwartet.Nach[stufe]);
        EXPECT_EQ(s.Wie[stufe], erwartet.Wie[stufe]);
        EXPECT_EQ(s.SuchFeld[stufe], erwartet.SuchFeld[stufe]);
        EXPECT_EQ(s.SuchRichtung[stufe], erwartet.SuchRichtung[stufe]);
    }
}

TEST(Schichtzaehlung, GleichtDerSucheAufRegisterebene) {
    int geloeste = 0, ungeloeste = 0, durchKlassen = 0;
    for (const Fall& fall : Faelle()) {
        SCOPED_TRACE(fall.name);
        Spielstand erwartet = fall.s;
        bool erwartetGeloest = false;
        SucheAsm(erwartet, erwartetGeloest);
        (erwartetGeloest ? geloeste : ungeloeste)++;
        for (int faeden : {1, 3}) {
            SCOPED_TRACE(faeden);
            Spielstand s = fall.s;
            bool geloest = !erwartetGeloest;
            SchichtOptionen optionen;
            optionen.faeden = faeden;
            optionen.speicherBytes = std::size_t{256} << 20;
            const SchichtErgebnis e = SucheSchichten(s, geloest, optionen);
            ErwarteGleich(erwartet, erwartetGeloest, s, geloest, e);
            if (e.durchKlassen) {
                EXPECT_FALSE(geloest);
                durchKlassen += faeden == 1;
            }
        }
    }
    // the table covers both outcomes and "no solution" from the classes alone
    EXPECT_GT(geloeste, 5);
    EXPECT_GT(ungeloeste, 5);
    EXPECT_GT(durchKlassen, 2);
}

// The English start with the centre empty: its tries are known from the other searches, with
// the centre as target (a solution behind failed siblings) and with a corner as target (no
// solution, decided by the classes: the whole tree).
TEST(Schichtzaehlung, EnglischeMitteMitUndOhneLoesung) {
    struct Erwartung {
        Spielstand s;
        bool geloest;
        const char* versuche;
    };
    const Erwartung faelle[] = {{EnglischLeer(3, 3, 3, 3), true, "20279"},
                                {EnglischLeer(3, 3), true, "20278"},
                                {EnglischLeer(3, 3, 2, 0), false, "1192305835925385277580"}};
    for (const Erwartung& f : faelle) {
        Spielstand s = f.s;
        bool geloest = !f.geloest;
        const SchichtErgebnis e = SucheSchichten(s, geloest);
        ASSERT_EQ(e.ausgang, SchichtAusgang::Fertig);
        EXPECT_EQ(geloest, f.geloest);
        EXPECT_EQ(Dezimal(e.versuche), f.versuche);
        EXPECT_EQ(e.durchKlassen, !f.geloest);
    }
}

TEST(Klassen, EntscheidenBekannteStarts) {
    // English centre to centre is solvable; the French centre to centre is not.
    EXPECT_TRUE(ZellklassenErlaubenLoesung(EnglischLeer(3, 3, 3, 3)));
    EXPECT_FALSE(ZellklassenErlaubenLoesung(EnglischLeer(3, 3, 2, 0)));
    const std::vector<std::string> franzoesisch = {"##OOO##", "#OOOOO#", "OOOOOOO", "OOO.OOO",
                                                   "OOOOOOO", "#OOOOO#", "##OOO##"};
    EXPECT_FALSE(ZellklassenErlaubenLoesung(Stellung(franzoesisch, 3, 3)));
    // one jump flips all six parities
    Spielstand s = Stellung({"OO."});
    const std::uint8_t vorher = ZellklassenParitaeten(s.Brett);
    s.Brett[GitterZelle(0, 0)] = s.Brett[GitterZelle(1, 0)] = Leer;
    s.Brett[GitterZelle(2, 0)] = Stein;
    EXPECT_EQ(ZellklassenParitaeten(s.Brett), vorher ^ 0x3F);
}

// A plain walk over every jump sequence: what the statistics count, without layers, classes or
// threads. Only for shapes without symmetry, where classes are positions.
struct Aufzaehlung {
    std::map<int, std::set<Brettfeld>> stellungen, zielfaehig;
    Zaehler128 spiele = 0, loesungen = 0, versuche = 0;
};

bool Aufzaehlen(Spielstand& s, int steine, Aufzaehlung& a) {
    a.stellungen[steine].insert(s.Brett);
    bool gezogen = false, ziel = false;
    if (steine == 1) ziel = s.Ziel == 0 || s.Brett[s.Ziel] == Stein;
    for (int von = s.ErstesFeld; von <= s.LetztesFeld; ++von) {
        if (s.Brett[von] != Stein) continue;
        for (int d = 1; d <= 4; ++d) {
            const int ueber = von + Richtung[d], nach = ueber + Richtung[d];
            if (s.Brett[ueber] != Stein || s.Brett[nach] != Leer) continue;
            gezogen = true;
            ++a.versuche;
            Springen(s.Brett, von, ueber, nach);
            ziel |= Aufzaehlen(s, steine - 1, a);
            Zurueckspringen(s.Brett, von, ueber, nach);
        }
    }
    if (!gezogen) ++a.spiele;
    if (steine == 1 && ziel) ++a.loesungen;
    if (ziel) a.zielfaehig[steine].insert(s.Brett);
    return ziel;
}

TEST(Schichtzaehlung, StatistikGleichtDerAufzaehlung) {
    const Spielstand faelle[] = {
        Stellung({"OO###", "OO###", "OO.OO", "OOOOO"}, 0, 0),
        Stellung({"OO###", "OO###", "OO.OO", "OOOOO"}),
        Stellung({"OOO.#", "O#OOO", "OOO.O", "##OOO"}, 4, 3),
    };
    for (const Spielstand& start : faelle) {
        Spielstand s = start;
        Aufzaehlung a;
        Aufzaehlen(s, SteineZaehlen(s.Brett), a);
        const SchichtStatistik st = StatistikZaehlen(start);
        ASSERT_EQ(st.ausgang, SchichtAusgang::Fertig);
        EXPECT_EQ(Dezimal(st.spiele), Dezimal(a.spiele));
        EXPECT_EQ(Dezimal(st.loesungen), Dezimal(a.loesungen));
        EXPECT_EQ(Dezimal(st.versuche), Dezimal(a.versuche));
        std::uint64_t alle = 0;
        for (const auto& schicht : st.schichten) {
            SCOPED_TRACE(schicht.steine);
            EXPECT_EQ(schicht.stellungen, a.stellungen[schicht.steine].size());
            EXPECT_EQ(schicht.zielfaehig, a.zielfaehig[schicht.steine].size());
            alle += schicht.stellungen;
        }
        EXPECT_EQ(st.stellungen, alle);
        EXPECT_EQ(st.schichten.size(), a.stellungen.size());
    }
}

// The published figures of the English centre start.
TEST(Schichtzaehlung, StatistikDerEnglischenMitte) {
    const SchichtStatistik st = StatistikZaehlen(EnglischLeer(3, 3, 3, 3));
    ASSERT_EQ(st.ausgang, SchichtAusgang::Fertig);
    EXPECT_EQ(st.stellungen, 23475688u);
    EXPECT_EQ(Dezimal(st.spiele), "577116156815309849672");
    EXPECT_EQ(Dezimal(st.loesungen), "40861647040079968");
    EXPECT_EQ(Dezimal(st.versuche), "1192305835925385277580");
    const std::uint64_t stellungen[] = {1, 1, 2, 8, 39, 171, 719};
    const std::uint64_t zielfaehig[] = {1, 1, 2, 8, 38, 164, 635};
    ASSERT_GE(st.schichten.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(st.schichten[i].steine, 32 - i);
        EXPECT_EQ(st.schichten[i].stellungen, stellungen[i]) << i;
        EXPECT_EQ(st.schichten[i].zielfaehig, zielfaehig[i]) << i;
    }
    EXPECT_EQ(st.schichten.back().steine, 1);
    EXPECT_EQ(st.schichten.back().zielfaehig, 1u);
}

TEST(Schichtzaehlung, ZuKleinesBudgetSagtWasEsBraeuchte) {
    const Spielstand start = EnglischLeer(3, 3, 2, 0);
    Spielstand s = start;
    bool geloest = true;
    std::size_t gemeldet = 0;
    int meldungen = 0;
    SchichtOptionen optionen;
    optionen.speicherBytes = std::size_t{4} << 20;
    optionen.zuWenigSpeicher = [&](std::size_t bytes) {
        gemeldet = bytes;
        ++meldungen;
    };
    const SchichtErgebnis e = SucheSchichten(s, geloest, optionen);
    EXPECT_EQ(e.ausgang, SchichtAusgang::ZuWenigSpeicher);
    EXPECT_FALSE(geloest);
    EXPECT_EQ(s.Brett, start.Brett);
    EXPECT_EQ(meldungen, 1);
    EXPECT_GT(gemeldet, optionen.speicherBytes);
    EXPECT_EQ(e.benoetigtBytes, gemeldet);
    EXPECT_LE(e.spitzenBytes, optionen.speicherBytes + (std::size_t{1} << 20));

    const SchichtStatistik st = StatistikZaehlen(start, optionen);
    EXPECT_EQ(st.ausgang, SchichtAusgang::ZuWenigSpeicher);
    EXPECT_GT(st.benoetigtBytes, optionen.speicherBytes);
}

// A position whose search for a path runs long: the pegs of the bottom row never move, so no
// single peg is left, but the classes allow one.
Spielstand OhneLoesungLangerPfad() {
    Spielstand s = EnglischLeer(3, 3, 3, 3);
    s.LetztesFeld = GitterZelle(4, 5);
    SucheVorbereiten(s);
    return s;
}

TEST(Schichtzaehlung, AbbruchInJederStufe) {
    struct Fall {
        const char* name;
        Spielstand s;
        SchichtStufe stufe;
        bool statistik;
    };
    const Fall faelle[] = {
        {"Pfadsuche", OhneLoesungLangerPfad(), SchichtStufe::Pfadsuche, false},
        {"Vorwaerts", EnglischLeer(3, 3, 2, 0), SchichtStufe::Vorwaerts, false},
        {"StatistikVorwaerts", EnglischLeer(3, 3, 3, 3), SchichtStufe::Vorwaerts, true},
        {"Rueckwaerts", EnglischLeer(3, 3, 3, 3), SchichtStufe::Rueckwaerts, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::atomic<bool> abbruch{false};
        bool gesehen = false;
        SchichtOptionen optionen;
        optionen.abbruch = &abbruch;
        optionen.fortschritt = [&](const SchichtStand& stand) {
            EXPECT_FALSE(StandText(stand).empty());
            if (stand.stufe == f.stufe) {
                gesehen = true;
                abbruch = true;
            }
        };
        if (f.statistik) {
            EXPECT_EQ(StatistikZaehlen(f.s, optionen).ausgang, SchichtAusgang::Abgebrochen);
        } else {
            Spielstand s = f.s;
            bool geloest = true;
            EXPECT_EQ(SucheSchichten(s, geloest, optionen).ausgang, SchichtAusgang::Abgebrochen);
            EXPECT_FALSE(geloest);
            EXPECT_EQ(s.Brett, f.s.Brett);
        }
        EXPECT_TRUE(gesehen);
    }
    // an abort before the start
    std::atomic<bool> abbruch{true};
    SchichtOptionen optionen;
    optionen.abbruch = &abbruch;
    Spielstand s = EnglischLeer(3, 3);
    bool geloest = true;
    EXPECT_EQ(SucheSchichten(s, geloest, optionen).ausgang, SchichtAusgang::Abgebrochen);
    EXPECT_FALSE(geloest);
}

// The French board with `rueck` moves played backwards from a single peg at grid (x, y), which
// is the target when `mitZiel` is set: solvable.
Spielstand FranzoesischRueckwaerts(int rueck, unsigned seed, int x, int y, bool mitZiel) {
    Spielstand s = stellungen::Vorlage("Franzoesisch", false);
    const int ende = GitterZelle(x, y);
    s.Brett[ende] = Stein;
    if (mitZiel) s.Ziel = static_cast<std::uint8_t>(ende);
    std::mt19937 zufall(seed);
    vergleich::RueckwaertsSpielen(s, vergleich::Loecher(s), rueck, zufall);
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

// On the French board the fast search counts by layers, alone or racing its table; either way
// the answer is the table's.
TEST(SucheSchnellMitSchichten, GleichtDerTabelle) {
    struct Fall {
        const char* name;
        Spielstand s;
        bool klassenErlauben;
    };
    // a target the classes rule out
    Spielstand ohne = FranzoesischRueckwaerts(20, 7, 4, 4, false);
    for (int feld = 0; feld < BrettZellen && ZellklassenErlaubenLoesung(ohne); ++feld)
        if (ohne.Schablone[feld] == Stein) ohne.Ziel = static_cast<std::uint8_t>(feld);
    const Fall faelle[] = {
        {"MitZiel", FranzoesischRueckwaerts(20, 3, 4, 4, true), true},
        {"OhneZiel", FranzoesischRueckwaerts(21, 5, 4, 3, false), true},
        {"KlassenSagenNein", ohne, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_GE(SteineZaehlen(f.s.Brett), 20);
        EXPECT_EQ(ZellklassenErlaubenLoesung(f.s), f.klassenErlauben);
        EXPECT_TRUE(SchichtenLohnen(f.s));
        Spielstand erwartet = f.s;
        bool erwartetGeloest = false;
        SchnellOptionen tabelle;
        tabelle.schichten = false;
        const SchnellErgebnis r = SucheSchnell(erwartet, erwartetGeloest, tabelle);
        EXPECT_EQ(erwartetGeloest, f.klassenErlauben);

        Spielstand s = f.s;
        bool geloest = !erwartetGeloest;
        const SchnellErgebnis e = SucheSchnell(s, geloest);
        EXPECT_FALSE(e.abgebrochen);
        EXPECT_EQ(geloest, erwartetGeloest);
        EXPECT_EQ(Dezimal(e.versuche), Dezimal(r.versuche));
        EXPECT_EQ(s.Versuche, erwartet.Versuche);
        EXPECT_EQ(s.Brett, erwartet.Brett);
        for (int stufe = 1; stufe <= s.ZugAnzahl && geloest; ++stufe) {
            EXPECT_EQ(s.Von[stufe], erwartet.Von[stufe]);
            EXPECT_EQ(s.Wie[stufe], erwartet.Wie[stufe]);
            EXPECT_EQ(s.SuchFeld[stufe], erwartet.SuchFeld[stufe]);
            EXPECT_EQ(s.SuchRichtung[stufe], erwartet.SuchRichtung[stufe]);
        }
        // without a solution only the layers count
        if (!f.klassenErlauben) {
            EXPECT_TRUE(e.geschichtet);
        }
    }
}

}  // namespace
}  // namespace einsiedler
