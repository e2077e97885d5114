#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/Suche.h"
#include "solver/SucheAsm.h"
#include "solver/Vorbereitung.h"

namespace einsiedler {
namespace {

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
// Down to the last row of the grid, so the scan reaches cell 140.
const std::string Unten = Ausschnitt({"......O..", "...OO.O.O", "..OO.O.OO"}, 0, 6);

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

// Plays the recorded moves from Startstellung; every one must be legal.
Brettfeld Nachspielen(const Spielstand& s) {
    Brettfeld b = s.Startstellung;
    for (int i = 1; i <= s.ZugAnzahl; ++i) {
        EXPECT_EQ(s.Ueber[i], s.Von[i] + Richtung[s.Wie[i]]) << i;
        EXPECT_EQ(s.Nach[i], s.Ueber[i] + Richtung[s.Wie[i]]) << i;
        EXPECT_EQ(b[s.Von[i]], Stein) << i;
        EXPECT_EQ(b[s.Ueber[i]], Stein) << i;
        EXPECT_EQ(b[s.Nach[i]], Leer) << i;
        Springen(b, s.Von[i], s.Ueber[i], s.Nach[i]);
    }
    return b;
}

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

TEST(SucheAsm, MeldetDenZwischenstandBeimZurueckgehen) {
    // The English board with its centre empty and the centre as target: the count reported to
    // another thread never runs ahead of the search and ends at the count of the last step back.
    Spielstand s = Stellung(EnglischMitteLeer(), Mittelfeld);
    ASSERT_TRUE(SucheVorbereiten(s));
    std::atomic<std::uint64_t> zwischenstand{0};
    SucheAsm(s, s.Geloest, &zwischenstand);
    EXPECT_TRUE(s.Geloest);
    EXPECT_GT(zwischenstand.load(), 0u);
    EXPECT_LE(zwischenstand.load(), s.Versuche);
}

TEST(SucheAsm, EinNieGesetzterAbbruchAendertNichts) {
    Spielstand ohne = Stellung(EnglischMitteLeer(), Mittelfeld);
    Spielstand mit = ohne;
    SucheAsm(ohne, ohne.Geloest);
    std::atomic<std::uint64_t> zwischenstand{0};
    const std::atomic<bool> abbruch{false};
    SucheAsm(mit, mit.Geloest, &zwischenstand, &abbruch);
    EXPECT_TRUE(mit.Geloest);
    EXPECT_EQ(mit.Versuche, ohne.Versuche);
    EXPECT_EQ(mit.Brett, ohne.Brett);
    EXPECT_EQ(mit.Von, ohne.Von);
    EXPECT_EQ(mit.SuchFeld, ohne.SuchFeld);
    EXPECT_EQ(mit.SuchRichtung, ohne.SuchRichtung);
}

TEST(SucheAsm, AbbruchHaeltBeimNaechstenZurueckgehen) {
    // Set from the start: the search stops at its first step back, with the count so far.
    Spielstand s = Stellung(EnglischMitteLeer(), Mittelfeld);
    std::atomic<std::uint64_t> zwischenstand{0};
    const std::atomic<bool> gesetzt{true};
    SucheAsm(s, s.Geloest, &zwischenstand, &gesetzt);
    EXPECT_FALSE(s.Geloest);
    EXPECT_GT(s.Versuche, 0u);
    EXPECT_EQ(s.Versuche, zwischenstand.load());

    // Set by another thread in the middle of a run of minutes (the French board from the hole
    // above the centre with that hole as the target has no solution): the run ends at once.
    Spielstand lang = Stellung(VollBisAuf("Franzoesisch", Mittelfeld - 13, false), Mittelfeld - 13);
    std::atomic<bool> abbruch{false};
    std::atomic<std::uint64_t> bisher{0};
    std::thread beobachter([&] {
        while (bisher.load() < 1000000)
            std::this_thread::yield();
        abbruch.store(true);
    });
    SucheAsm(lang, lang.Geloest, &bisher, &abbruch);
    beobachter.join();
    EXPECT_FALSE(lang.Geloest);
    EXPECT_GE(lang.Versuche, 1000000u);
    EXPECT_EQ(lang.Versuche, bisher.load());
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

struct Fall {
    const char* name;
    Spielstand stellung;
    std::uint8_t ziel;
    bool geloest;
};

// Solved and unsolved positions, with and without target, on small shapes and on the English
// board of 33 holes.
std::vector<Fall> Faelle() {
    using namespace stellungen;
    const Spielstand zwei = stellungen::Stellung(ZweiSteine);
    const Spielstand fuenf = stellungen::Stellung(FuenfAufQuadrat);
    const Spielstand unten = stellungen::Stellung(Unten);
    return {
        {"ZweiSteine", zwei, 0, true},
        {"ZweiSteineZiel", zwei, 56, true},
        {"ZweiSteineZielVerfehlt", zwei, 57, false},
        {"FuenfAufQuadrat", fuenf, 0, true},
        {"FuenfAufQuadratZiel", fuenf, Mittelfeld, false},
        {"EnglischMitteLeer", EnglischMitteLeer(), 0, true},
        {"EnglischMitteLeerZiel", EnglischMitteLeer(), Mittelfeld, true},
        {"EnglischObenLeer", VollBisAuf("Englisch", 45, false), 0, true},
        {"EnglischLinksVonMitteLeerZiel", VollBisAuf("Englisch", 83, false), 83, true},
        {"EnglischKreuzZiel", Englisch(EnglischKreuz9), Mittelfeld, true},
        {"EnglischPlus", Englisch(EnglischPlus), 0, false},
        {"EnglischBlock", Englisch(EnglischBlock), 0, false},
        {"EnglischBlockZiel", Englisch(EnglischBlock), Mittelfeld, false},
        {"EnglischObereHaelfte", Englisch(EnglischObereHaelfte), 0, false},
        // A peg on the last hole (124) when levels step back.
        {"EnglischXMitUntererSpitze", Englisch(EnglischXMitUntererSpitze), 0, false},
        {"UntenOhneZiel", unten, 0, true},
        {"UntenZiel140", unten, 140, false},
    };
}

TEST(Suche, BeideSuchenStimmenUeberein) {
    for (const Fall& fall : Faelle()) {
        SCOPED_TRACE(fall.name);
        Spielstand portabel = Stellung(fall.stellung, fall.ziel);
        Spielstand schnell = portabel;
        Portabel(portabel);
        Schnell(schnell);
        EXPECT_EQ(portabel.Geloest, fall.geloest);
        EXPECT_EQ(schnell.Geloest, portabel.Geloest);
        EXPECT_EQ(schnell.Versuche, portabel.Versuche);
        EXPECT_EQ(schnell.Brett, portabel.Brett);
        EXPECT_EQ(schnell.SuchFeld, portabel.SuchFeld);
        EXPECT_EQ(schnell.SuchRichtung, portabel.SuchRichtung);
        if (portabel.Geloest) {
            // The record only means something after a solution.
            for (int i = 1; i <= portabel.ZugAnzahl; ++i) {
                EXPECT_EQ(schnell.Von[i], portabel.Von[i]) << i;
                EXPECT_EQ(schnell.Ueber[i], portabel.Ueber[i]) << i;
                EXPECT_EQ(schnell.Nach[i], portabel.Nach[i]) << i;
                EXPECT_EQ(schnell.Wie[i], portabel.Wie[i]) << i;
            }
            EXPECT_EQ(Nachspielen(portabel), portabel.Brett);
            EXPECT_EQ(SteineZaehlen(portabel.Brett), 1);
            if (fall.ziel != 0) {
                EXPECT_EQ(portabel.Brett[fall.ziel], Stein);
            }
        } else {
            EXPECT_EQ(portabel.Brett, portabel.Startstellung);
        }
    }
}

// A board whose last cell is the last byte before a page that may not be read: a search that
// reads past the board faults.
class Bewachtesbrett {
  public:
    Bewachtesbrett() {
        m_seite = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p = ::mmap(nullptr, 2 * m_seite, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        m_speicher = static_cast<std::uint8_t*>(p);
        if (::mprotect(m_speicher + m_seite, m_seite, PROT_NONE) != 0)
            throw std::runtime_error("mprotect");
        m_brett = new (m_speicher + m_seite - sizeof(Brettfeld)) Brettfeld{};
    }
    Bewachtesbrett(const Bewachtesbrett&) = delete;
    Bewachtesbrett& operator=(const Bewachtesbrett&) = delete;
    ~Bewachtesbrett() { ::munmap(m_speicher, 2 * m_seite); }
    Brettfeld& operator*() const { return *m_brett; }

  private:
    std::size_t m_seite = 0;
    std::uint8_t* m_speicher = nullptr;
    Brettfeld* m_brett = nullptr;
};

TEST(SucheAsm, LiestNichtHinterDasBrett) {
    for (const Fall& fall : Faelle()) {
        SCOPED_TRACE(fall.name);
        Spielstand erwartet = Stellung(fall.stellung, fall.ziel);
        Spielstand s = erwartet;
        Schnell(erwartet);
        // A read past the board ends the child with SIGSEGV; the same result gives exit 0.
        EXPECT_EXIT(
            {
                Bewachtesbrett brett;
                *brett = s.Brett;
                SucheAsm(s, *brett, s.Geloest);
                const bool gleich = s.Geloest == erwartet.Geloest &&
                                    s.Versuche == erwartet.Versuche && *brett == erwartet.Brett &&
                                    s.SuchFeld == erwartet.SuchFeld && s.Von == erwartet.Von;
                std::exit(gleich ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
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

TEST(SucheVorbereiten, ZaehltSteineUndLeertProtokollUndCursor) {
    Spielstand s = Stellung(EnglischMitteLeer());
    s.Von.fill(7);
    s.SuchRichtung.fill(3);
    s.Versuche = 99;
    s.Brett[44] = Leer;  // one peg fewer: 30 moves
    ASSERT_TRUE(SucheVorbereiten(s));
    EXPECT_EQ(s.ZugAnzahl, 30);
    EXPECT_EQ(s.Startstellung, s.Brett);
    EXPECT_EQ(s.Versuche, 0u);
    EXPECT_EQ(s.SuchAnfang, s.ErstesFeld - 1);
    EXPECT_EQ(s.Von[0], 7);  // entry 0 is never used and left alone
    EXPECT_EQ(s.SuchRichtung[0], 3);
    for (int i = 1; i < BrettZellen; ++i) {
        ASSERT_EQ(s.Von[i], 0) << i;
        ASSERT_EQ(s.SuchRichtung[i], 0) << i;
    }
}

TEST(SucheVorbereiten, LehntEinBrettOhneSteineAb) {
    Spielstand s;  // start-up state: all Rand
    s.Versuche = 5;
    s.Startstellung[84] = Stein;
    EXPECT_FALSE(SucheVorbereiten(s));
    EXPECT_EQ(s.ZugAnzahl, 0);
    EXPECT_EQ(s.Startstellung[84], Stein);  // nothing beyond the clearing happens
}

}  // namespace
}  // namespace einsiedler
