#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/Suche.h"
#include "solver/SucheAsm.h"
#include "solver/Vorbereitung.h"
#include "tests/kern/Vergleich.h"

namespace einsiedler {
namespace {

using vergleich::Nachspielen;

using stellungen::AufVorlage;
using stellungen::Ausschnitt;
using stellungen::VollBisAuf;

// A position with the target `ziel` (0 for none), prepared as the solve command prepares it.
Spielstand Stellung(Spielstand s, std::uint8_t ziel = 0) {
    s.Ziel = ziel;
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

// A position file's text on its own holes.
Spielstand Stellung(std::string_view text, std::uint8_t ziel = 0) {
    return Stellung(stellungen::Stellung(text), ziel);
}

// Cells 56 to 59 are holes, pegs on 57 and 58.
const std::string ZweiSteine = Ausschnitt({".OO."}, 2, 2);
const std::string EinStein = Ausschnitt({".O."}, 3, 4);
const std::string FuenfAufQuadrat = Ausschnitt({".....", ".....", "...OO", "..O.O", "...O."}, 2, 2);

Spielstand EnglischMitteLeer() {
    return VollBisAuf("Englisch", Mittelfeld, false);
}
Spielstand Englisch(std::string_view text) {
    return AufVorlage("Englisch", text);
}

void Portabel(Spielstand& s) {
    bool abbruch = false;
    Suche(s, s.Geloest, abbruch, [] {});
}

void Schnell(Spielstand& s) {
    SucheAsm(s, s.Geloest);
}

struct Variante {
    const char* name;
    void (*suchen)(Spielstand&);
};
constexpr Variante Varianten[]{{"Suche", Portabel}, {"SucheAsm", Schnell}};

TEST(Suche, ZweiSteineOhneZielSpringenNachRechts) {
    for (const Variante& v : Varianten) {
        SCOPED_TRACE(v.name);
        Spielstand s = Stellung(ZweiSteine);
        ASSERT_EQ(s.ZugAnzahl, 1);
        ASSERT_EQ(s.ErstesFeld, 56);
        v.suchen(s);
        EXPECT_TRUE(s.Geloest);
        EXPECT_EQ(s.Versuche, 1u);
        EXPECT_EQ(s.Von[1], 57);
        EXPECT_EQ(s.Ueber[1], 58);
        EXPECT_EQ(s.Nach[1], 59);
        EXPECT_EQ(s.Wie[1], 3);
        EXPECT_EQ(s.Brett[59], Stein);
        EXPECT_EQ(SteineZaehlen(s.Brett), 1);
    }
}

TEST(Suche, ZweiSteineMitZielNehmenDenFehlsprungZurueckUndZaehlenIhn) {
    for (const Variante& v : Varianten) {
        SCOPED_TRACE(v.name);
        Spielstand s = Stellung(ZweiSteine, 56);
        v.suchen(s);
        EXPECT_TRUE(s.Geloest);
        EXPECT_EQ(s.Versuche, 2u);
        EXPECT_EQ(s.Von[1], 58);
        EXPECT_EQ(s.Ueber[1], 57);
        EXPECT_EQ(s.Nach[1], 56);
        EXPECT_EQ(s.Wie[1], 1);
        EXPECT_EQ(s.Brett[56], Stein);
        EXPECT_EQ(s.Brett[59], Leer);
        EXPECT_EQ(SteineZaehlen(s.Brett), 1);
    }
}

TEST(Suche, EinSteinHatKeineLoesungUndKeinenVersuch) {
    for (const Variante& v : Varianten) {
        SCOPED_TRACE(v.name);
        Spielstand s = Stellung(EinStein);
        ASSERT_EQ(s.ZugAnzahl, 0);
        v.suchen(s);
        EXPECT_FALSE(s.Geloest);
        EXPECT_EQ(s.Versuche, 0u);
        EXPECT_EQ(s.Brett, s.Startstellung);
    }
}

TEST(Suche, ErsteLoesungDerReihenfolgeLinksVorRunter) {
    // Peg 86 is the first that can move; its left jump and its down jump both lead to a
    // solution, and the left one must be returned.
    for (const Variante& v : Varianten) {
        SCOPED_TRACE(v.name);
        Spielstand s = Stellung(FuenfAufQuadrat);
        v.suchen(s);
        ASSERT_TRUE(s.Geloest);
        EXPECT_EQ(s.Von[1], 86);
        EXPECT_EQ(s.Wie[1], 1);
        EXPECT_EQ(Nachspielen(s), s.Brett);
    }
    Spielstand runter = Stellung(FuenfAufQuadrat);
    Springen(runter.Brett, 86, 99, 112);
    ASSERT_TRUE(SucheVorbereiten(runter));
    Portabel(runter);
    EXPECT_TRUE(runter.Geloest);
}

TEST(Suche, OhneLoesungBleibtDasBrettUnveraendert) {
    // Two pegs that can never meet, and a solvable position whose target cannot be reached.
    const std::string getrennt = Ausschnitt({".O.O."}, 2, 2);
    for (const Variante& v : Varianten) {
        SCOPED_TRACE(v.name);
        for (auto [bild, ziel] : {std::pair{getrennt, std::uint8_t{0}}, {ZweiSteine, 57}}) {
            Spielstand s = Stellung(bild, ziel);
            v.suchen(s);
            EXPECT_FALSE(s.Geloest);
            EXPECT_EQ(s.Brett, s.Startstellung);
        }
    }
}

TEST(Suche, VersucheTragenUeber32BitHinaus) {
    Spielstand probe = Stellung(FuenfAufQuadrat, Mittelfeld);
    Portabel(probe);
    const std::uint64_t versuche = probe.Versuche;
    ASSERT_GT(versuche, 6u);
    for (const Variante& v : Varianten) {
        SCOPED_TRACE(v.name);
        Spielstand s = Stellung(FuenfAufQuadrat, Mittelfeld);
        s.Versuche = 4294967290u;
        v.suchen(s);
        EXPECT_EQ(s.Geloest, probe.Geloest);
        EXPECT_EQ(s.Versuche, 4294967290u + versuche);
    }
}

TEST(Suche, AbbruchVorDemErstenZugAendertNichts) {
    Spielstand s = Stellung(EnglischMitteLeer(), Mittelfeld);
    const Spielstand vorher = s;
    bool abbruch = false;
    int aufrufe = 0;
    Suche(s, s.Geloest, abbruch, [&] {
        ++aufrufe;
        abbruch = true;
    });
    EXPECT_EQ(aufrufe, 1);
    EXPECT_FALSE(s.Geloest);
    EXPECT_EQ(s.Versuche, 0u);
    EXPECT_EQ(s.Brett, vorher.Brett);
}

TEST(Suche, AbbruchImLaufHaeltSofortAn) {
    Spielstand s = Stellung(EnglischMitteLeer(), Mittelfeld);
    bool abbruch = false;
    Suche(s, s.Geloest, abbruch, [&] {
        if (s.Versuche == 3000) abbruch = true;
    });
    EXPECT_FALSE(s.Geloest);
    EXPECT_EQ(s.Versuche, 3000u);
}

TEST(Suche, NachrichtenLaufenBeiJedemVielfachenVonTausend) {
    Spielstand s = Stellung(Englisch(stellungen::EnglischBlock));
    bool abbruch = false;
    std::set<std::uint64_t> staende;
    Suche(s, s.Geloest, abbruch, [&] { staende.insert(s.Versuche); });
    ASSERT_FALSE(s.Geloest);
    ASSERT_GT(s.Versuche, 3000u);
    std::set<std::uint64_t> vielfache;
    for (std::uint64_t v = 0; v <= s.Versuche; v += 1000)
        vielfache.insert(v);
    EXPECT_EQ(staende, vielfache);
}

TEST(Suche, OhneZugLaufenNachrichtenBeiJedemRichtungsschritt) {
    // One peg: four directions tried and one step that finds them used up.
    Spielstand s = Stellung(EinStein);
    bool abbruch = false;
    int aufrufe = 0;
    Suche(s, s.Geloest, abbruch, [&] { ++aufrufe; });
    EXPECT_EQ(aufrufe, 5);
    EXPECT_EQ(s.Versuche, 0u);
}

TEST(Suche, ZiehtNurSteineZwischenDenGrenzen) {
    // Bounds left over from a smaller shape: the pegs on 57 and 58 lie beyond them.
    for (const Variante& v : Varianten) {
        SCOPED_TRACE(v.name);
        Spielstand s = Stellung(ZweiSteine);
        s.LetztesFeld = 56;
        v.suchen(s);
        EXPECT_FALSE(s.Geloest);
        EXPECT_EQ(s.Versuche, 0u);
        EXPECT_EQ(s.Brett, s.Startstellung);
        EXPECT_EQ(s.SuchFeld[1], 56);
        EXPECT_EQ(s.SuchRichtung[1], 0);
    }
}

}  // namespace
}  // namespace einsiedler
