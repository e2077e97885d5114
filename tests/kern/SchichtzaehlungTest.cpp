#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"
#include "solver/schichten/Schichtzaehlung.h"
#include "tests/kern/Faedenraenge.h"
#include "tests/kern/Vergleich.h"

namespace einsiedler {
namespace {

// `s` prepared for a search.
Spielstand Vorbereitet(Spielstand s) {
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

// The English template full but for the hole `loch`, with the target `ziel` (0 for none).
Spielstand EnglischLeer(int loch, std::uint8_t ziel = 0) {
    Spielstand s = stellungen::VollBisAuf("Englisch", loch, false);
    s.Ziel = ziel;
    return Vorbereitet(s);
}

// The left hole of the top row of the English template: from the centre start no solution
// ends there, and the classes know it.
constexpr std::uint8_t Ecke = GitterZelle(3, 1);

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
        Vorbereitet(vergleich::Stellung({"OO###", "OO###", "OO.OO", "OOOOO"}, 0, 0)),
        Vorbereitet(vergleich::Stellung({"OO###", "OO###", "OO.OO", "OOOOO"})),
        Vorbereitet(vergleich::Stellung({"OOO.#", "O#OOO", "OOO.O", "##OOO"}, 4, 3)),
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

// Spread over ranks, the statistics are the single process's, layer by layer, on every rank.
TEST(Schichtzaehlung, StatistikUeberRaenge) {
    const Spielstand faelle[] = {
        Vorbereitet(vergleich::Stellung({"OO###", "OO###", "OO.OO", "OOOOO"}, 0, 0)),
        Vorbereitet(vergleich::Stellung({"OOO.#", "O#OOO", "OOO.O", "##OOO"}, 4, 3)),
        // solvable: the ranks have answers to give in the backward pass
        Vorbereitet(vergleich::EnglischRueckwaerts(16, 7, true)),
        Vorbereitet(vergleich::EnglischRueckwaerts(18, 11, false)),
    };
    for (const Spielstand& start : faelle) {
        const SchichtStatistik allein = StatistikZaehlen(start);
        ASSERT_EQ(allein.ausgang, SchichtAusgang::Fertig);
        if (&start >= &faelle[2]) {
            EXPECT_EQ(allein.schichten.front().zielfaehig, 1u);
        }
        for (int raenge : {1, 2, 3, 4}) {
            SCOPED_TRACE(raenge);
            vergleich::Faedenraenge job(raenge);
            std::vector<SchichtStatistik> st(raenge);
            job.Laufen([&](schichten::Verteilung& verteilung, int rang) {
                SchichtOptionen o;
                o.faeden = 2;
                o.verteilung = &verteilung;
                st[rang] = StatistikZaehlen(start, o);
            });
            for (const SchichtStatistik& s : st) {
                ASSERT_EQ(s.ausgang, SchichtAusgang::Fertig);
                EXPECT_EQ(s.stellungen, allein.stellungen);
                EXPECT_EQ(Dezimal(s.spiele), Dezimal(allein.spiele));
                EXPECT_EQ(Dezimal(s.loesungen), Dezimal(allein.loesungen));
                EXPECT_EQ(Dezimal(s.versuche), Dezimal(allein.versuche));
                ASSERT_EQ(s.schichten.size(), allein.schichten.size());
                for (std::size_t i = 0; i < s.schichten.size(); ++i) {
                    EXPECT_EQ(s.schichten[i].stellungen, allein.schichten[i].stellungen) << i;
                    EXPECT_EQ(s.schichten[i].zielfaehig, allein.schichten[i].zielfaehig) << i;
                }
            }
        }
    }
}

// The published figures of the English centre start.
TEST(Schichtzaehlung, StatistikDerEnglischenMitte) {
    const SchichtStatistik st = StatistikZaehlen(EnglischLeer(Mittelfeld, Mittelfeld));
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
    const Spielstand start = EnglischLeer(Mittelfeld, Ecke);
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
    Spielstand s = EnglischLeer(Mittelfeld, Mittelfeld);
    s.LetztesFeld = GitterZelle(5, 6);
    SucheVorbereiten(s);
    return s;
}

// The terminal's progress line and the window's short lines tell the same stage in the same
// words; the window leaves out the positions so far.
TEST(Schichtzaehlung, StandAlsZeileUndAlsZeilen) {
    struct Fall {
        SchichtStand stand;
        std::string text;
        std::vector<std::string> zeilen;
    };
    SchichtStand suche;
    suche.stellungen = 17;
    SchichtStand schicht;
    schicht.stufe = SchichtStufe::Vorwaerts;
    schicht.schicht = 3;
    schicht.schichten = 31;
    schicht.stellungen = 1234;
    SchichtStand ausblick = schicht;
    ausblick.bedarfBytes = std::size_t{3} << 30;
    ausblick.restSekunden = 40;
    SchichtStand platte = ausblick;
    platte.platteBytes = 3'100'000'000;
    platte.platteRaum = 9'400'000'000;
    SchichtStand zurueck;
    zurueck.stufe = SchichtStufe::Rueckwaerts;
    zurueck.schicht = 2;
    zurueck.schichten = 31;
    const Fall faelle[] = {
        {suche, "Lösungsweg, 17 Stellungen ohne Lösung", {"Lösungsweg"}},
        {schicht, "Schicht 3 von 31, 1234 Stellungen", {"Schicht 3 von 31"}},
        {ausblick,
         "Schicht 3 von 31, 1234 Stellungen, braucht etwa 3.0 GiB, noch etwa 40 Sekunden",
         {"Schicht 3 von 31", "braucht etwa 3.0 GiB", "noch etwa 40 Sekunden"}},
        {platte,
         "Schicht 3 von 31, 3,1 von 9,4 GB auf der Platte, braucht etwa 3.0 GiB, noch etwa 40 "
         "Sekunden",
         {"Schicht 3 von 31", "3,1 von 9,4 GB auf der Platte", "braucht etwa 3.0 GiB",
          "noch etwa 40 Sekunden"}},
        {zurueck, "Rückwärts, Schicht 2 von 31", {"Rückwärts, Schicht 2 von 31"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(StandText(f.stand), f.text);
        EXPECT_EQ(StandZeilen(f.stand), f.zeilen);
    }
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
        {"Vorwaerts", EnglischLeer(Mittelfeld, Ecke), SchichtStufe::Vorwaerts, false},
        {"StatistikVorwaerts", EnglischLeer(Mittelfeld, Mittelfeld), SchichtStufe::Vorwaerts, true},
        {"Rueckwaerts", EnglischLeer(Mittelfeld, Mittelfeld), SchichtStufe::Rueckwaerts, true},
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
    Spielstand s = EnglischLeer(Mittelfeld);
    bool geloest = true;
    EXPECT_EQ(SucheSchichten(s, geloest, optionen).ausgang, SchichtAusgang::Abgebrochen);
    EXPECT_FALSE(geloest);
}

}  // namespace
}  // namespace einsiedler
