#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/Brett.h"
#include "solver/SucheSchnell.h"
#include "solver/Zaehler.h"

namespace einsiedler {
namespace {

// The plain search, step by step as the register-level search walks it: the reference for the
// fast one on positions small enough to walk.
void PlainSuche(Spielstand& s, bool& geloest) {
    geloest = false;
    int L = 1;
    int d = 0;
stufe:
    s.SuchFeld[L] = static_cast<std::uint8_t>(s.ErstesFeld - 1);
feld:
    if (s.SuchFeld[L] == s.LetztesFeld) goto zurueck;
    ++s.SuchFeld[L];
    s.SuchRichtung[L] = 0;
    if (s.Brett[s.SuchFeld[L]] != Stein) goto feld;
richtung:
    if (s.SuchRichtung[L] == 4) goto feld;
    d = ++s.SuchRichtung[L];
    s.Ueber[L] = static_cast<std::uint8_t>(s.SuchFeld[L] + Richtung[d]);
    if (s.Brett[s.Ueber[L]] != Stein) goto richtung;
    s.Nach[L] = static_cast<std::uint8_t>(s.Ueber[L] + Richtung[d]);
    if (s.Brett[s.Nach[L]] != Leer) goto richtung;
    s.Brett[s.Nach[L]] = Stein;
    s.Brett[s.SuchFeld[L]] = Leer;
    s.Brett[s.Ueber[L]] = Leer;
    ++s.Versuche;
    s.Von[L] = s.SuchFeld[L];
    s.Wie[L] = static_cast<std::uint8_t>(d);
    if (L < s.ZugAnzahl) {
        ++L;
        goto stufe;
    }
    if (s.Ziel == 0 || s.Brett[s.Ziel] == Stein) {
        geloest = true;
        return;
    }
    goto zuruecknehmen;
zurueck:
    if (--L == 0) return;
zuruecknehmen:
    s.Brett[s.SuchFeld[L]] = Stein;
    s.Brett[s.Ueber[L]] = Stein;
    s.Brett[s.Nach[L]] = Leer;
    goto richtung;
}

// A shape from grid rows ('x' a hole, 'o' a hole with a peg, '.' none), top left at grid
// column 0, row 0; the bounds follow from the shape.
Spielstand Stellung(const std::vector<std::string>& zeilen, int zielX = -1, int zielY = -1) {
    Spielstand s;
    for (int y = 0; y < static_cast<int>(zeilen.size()); ++y)
        for (int x = 0; x < static_cast<int>(zeilen[y].size()); ++x)
            if (zeilen[y][x] != '.') s.Schablone[GitterZelle(x, y)] = Stein;
    SchabloneAufBrett(s, false);
    GrenzenBestimmen(s);
    for (int y = 0; y < static_cast<int>(zeilen.size()); ++y)
        for (int x = 0; x < static_cast<int>(zeilen[y].size()); ++x)
            if (zeilen[y][x] == 'o') s.Brett[GitterZelle(x, y)] = Stein;
    if (zielX >= 0) s.Ziel = GitterZelle(zielX, zielY);
    return s;
}

void Vorbereiten(Spielstand& s) {
    s.ZugAnzahl = static_cast<std::uint8_t>(std::max(0, SteineZaehlen(s.Brett) - 1));
    s.SuchAnfang = static_cast<std::uint8_t>(s.ErstesFeld - 1);
    s.Versuche = 0;
}

const std::vector<std::string> Englisch = {"..xxx..", "..xxx..", "xxxxxxx", "xxxxxxx",
                                           "xxxxxxx", "..xxx..", "..xxx.."};

// The English board (grid columns and rows 1 to 7) with `steine` pegs drawn from `seed`.
Spielstand EnglischZufall(int steine, unsigned seed, bool mitZiel) {
    std::vector<std::string> zeilen{"........."};
    for (const std::string& z : Englisch) zeilen.push_back("." + z + ".");
    std::vector<std::pair<int, int>> loecher;
    for (int y = 0; y < static_cast<int>(zeilen.size()); ++y)
        for (int x = 0; x < 9; ++x)
            if (zeilen[y][x] == 'x') loecher.push_back({x, y});
    std::mt19937 zufall(seed);
    std::shuffle(loecher.begin(), loecher.end(), zufall);
    for (int i = 0; i < steine; ++i) zeilen[loecher[i].second][loecher[i].first] = 'o';
    return mitZiel ? Stellung(zeilen, 4, 4) : Stellung(zeilen);
}

// A solvable position: `rueck` moves played backwards from a single peg on a hole drawn from
// `seed`, which is the target when `mitZiel` is set.
Spielstand EnglischRueckwaerts(int rueck, unsigned seed, bool mitZiel) {
    Spielstand s = EnglischZufall(0, seed, false);
    std::vector<int> loecher;
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (s.Schablone[feld] == Stein) loecher.push_back(feld);
    std::mt19937 zufall(seed);
    const int ende = loecher[zufall() % loecher.size()];
    s.Brett[ende] = Stein;
    if (mitZiel) s.Ziel = static_cast<std::uint8_t>(ende);
    for (int i = 0; i < rueck; ++i) {
        std::vector<std::pair<int, int>> rueckzuege;  // landing cell and direction
        for (int nach : loecher)
            for (int d = 1; d <= 4; ++d)
                if (s.Brett[nach] == Stein && s.Brett[nach - Richtung[d]] == Leer &&
                    s.Brett[nach - 2 * Richtung[d]] == Leer)
                    rueckzuege.push_back({nach, d});
        if (rueckzuege.empty()) break;
        const auto [nach, d] = rueckzuege[zufall() % rueckzuege.size()];
        s.Brett[nach] = Leer;
        s.Brett[nach - Richtung[d]] = Stein;
        s.Brett[nach - 2 * Richtung[d]] = Stein;
    }
    return s;
}

struct Fall {
    std::string name;
    Spielstand s;
};

std::vector<Fall> Faelle() {
    std::vector<Fall> f;
    f.push_back({"ZweiSteine", Stellung({"..xoox"})});
    f.push_back({"ZweiSteineZielLinks", Stellung({"..xoox"}, 2, 0)});
    f.push_back({"EinStein", Stellung({"xox"})});
    f.push_back({"ZielKeinLoch", Stellung({"xoox"}, 5, 5)});
    f.push_back({"Block3x3", Stellung({"ooo", "oxo", "ooo"})});
    f.push_back({"Block3x3Ziel", Stellung({"ooo", "oxo", "ooo"}, 1, 1)});
    f.push_back({"Block4x4", Stellung({"oooo", "oxoo", "oooo", "oooo"})});
    f.push_back({"Block4x4Ziel", Stellung({"oooo", "oxoo", "oooo", "oooo"}, 1, 1)});
    f.push_back({"Block4x4EckeZiel", Stellung({"xooo", "oooo", "oooo", "oooo"}, 3, 3)});
    f.push_back({"Kreuz", Stellung({".o.", "oxo", "ooo", ".o."})});
    f.push_back({"Winkel", Stellung({"oo...", "oo...", "ooxoo", "ooooo"}, 0, 0)});
    f.push_back({"Reihe", Stellung({"ooxooxoxo"})});
    f.push_back({"Rand9x9", Stellung({"oox......", ".........", ".........", ".........",
                                      "........o", "........o", "........x", ".........",
                                      "oxoo....."})});
    // Diagonal corners of a 5 x 5 square: symmetric in both diagonals only.
    f.push_back({"Raute", Stellung({"..o..", ".ooo.", "ooxoo", ".ooo.", "..o.."}, 2, 2)});
    f.push_back({"RauteOhneZiel", Stellung({"..o..", ".ooo.", "ooxoo", ".ooo.", "..o.."})});
    for (unsigned seed = 1; seed <= 8; ++seed)
        f.push_back({"Englisch12_" + std::to_string(seed), EnglischZufall(12, seed, seed % 2)});
    for (unsigned seed : {1, 2, 3, 4, 5, 6, 8, 9, 12}) {
        const int rueck = 10 + static_cast<int>(seed);
        const std::string n = std::to_string(rueck);
        f.push_back({"Rueckwaerts" + n, EnglischRueckwaerts(rueck, seed, false)});
        if (seed == 9 || seed == 12) continue;  // with the target too long for the plain search
        f.push_back({"RueckwaertsZiel" + n, EnglischRueckwaerts(rueck, seed, true)});
    }
    // Pegs outside the scan range are jumped over and landed on, but never moved.
    {
        Spielstand s = Stellung({"ooxo", "oxoo", "oooo", "xooo"});
        s.ErstesFeld = GitterZelle(0, 1);
        s.LetztesFeld = GitterZelle(2, 2);
        f.push_back({"EngeGrenzen", s});
    }
    for (Fall& fall : f) Vorbereiten(fall.s);
    return f;
}

void ErwarteGleich(const Spielstand& erwartet, bool erwartetGeloest, const Spielstand& s,
                   bool geloest, const SchnellErgebnis& e, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(geloest, erwartetGeloest);
    EXPECT_EQ(Dezimal(e.versuche), Dezimal(erwartet.Versuche));
    EXPECT_EQ(s.Versuche, erwartet.Versuche);
    EXPECT_EQ(s.Brett, erwartet.Brett);
    EXPECT_FALSE(e.abgebrochen);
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

TEST(SucheSchnell, GleichtDerEinfachenSucheAuchMitKleinsterTabelle) {
    int geloeste = 0, ungeloeste = 0;
    for (const Fall& fall : Faelle()) {
        Spielstand erwartet = fall.s;
        bool erwartetGeloest = false;
        PlainSuche(erwartet, erwartetGeloest);
        (erwartetGeloest ? geloeste : ungeloeste)++;
        for (std::size_t bytes : {std::size_t{0}, std::size_t{4096}, std::size_t{64} << 20}) {
            Spielstand s = fall.s;
            bool geloest = !erwartetGeloest;
            SchnellOptionen optionen;
            optionen.speicherBytes = bytes;
            const SchnellErgebnis e = SucheSchnell(s, geloest, optionen);
            ErwarteGleich(erwartet, erwartetGeloest, s, geloest, e,
                          fall.name + " " + std::to_string(bytes));
            EXPECT_LE(e.spitzenBytes, std::max<std::size_t>(bytes, 256));
        }
    }
    // the table of cases covers both outcomes
    EXPECT_GT(geloeste, 5);
    EXPECT_GT(ungeloeste, 5);
}

TEST(SucheSchnell, ZweiSteineMitUndOhneZiel) {
    Spielstand s = Stellung({"..xoox"});
    Vorbereiten(s);
    bool geloest = false;
    EXPECT_EQ(SucheSchnell(s, geloest).versuche, 1u);
    EXPECT_TRUE(geloest);
    EXPECT_EQ(s.Von[1], GitterZelle(3, 0));
    EXPECT_EQ(s.Wie[1], 3);

    Spielstand z = Stellung({"..xoox"}, 2, 0);
    Vorbereiten(z);
    EXPECT_EQ(SucheSchnell(z, geloest).versuche, 2u);
    EXPECT_TRUE(geloest);
    EXPECT_EQ(z.Von[1], GitterZelle(4, 0));
    EXPECT_EQ(z.Wie[1], 1);
    EXPECT_EQ(z.Brett[GitterZelle(2, 0)], Stein);
}

}  // namespace
}  // namespace einsiedler
