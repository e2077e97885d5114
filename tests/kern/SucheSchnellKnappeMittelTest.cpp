// The fast search on a machine short of memory and threads: a table that cannot have its budget
// takes less, helpers the system refuses are left out, the default budget keeps to the limits
// of the process, and a table that cannot be had at all is refused in German.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "files/Datei.h"
#include "files/Fehlertext.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"
#include "solver/tabelle/Stellungstabelle.h"
#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

// The English board full but for the hole at grid column x, row y, which is the target: a
// search of 31 moves, long enough for helpers.
Spielstand EnglischLeer(int x, int y) {
    Spielstand s = stellungen::VollBisAuf("Englisch", GitterZelle(x + 1, y + 1), true);
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

// What a search gives, as text: solved or not, the count, the first move.
std::string Ergebnis(const Spielstand& start, const SchnellOptionen& optionen) {
    Spielstand s = start;
    bool geloest = false;
    const SchnellErgebnis e = SucheSchnell(s, geloest, optionen);
    return std::string(geloest ? "gelöst " : "ungelöst ") + Dezimal(e.versuche) + " " +
           std::to_string(s.Von[1]) + ">" + std::to_string(s.Nach[1]);
}

// Lowers the seam's limit on the table's address space while it lives.
class Tabellengrenze {
  public:
    explicit Tabellengrenze(std::size_t bytes) { TabellenSpeicherHoechstens = bytes; }
    ~Tabellengrenze() { TabellenSpeicherHoechstens = ~std::size_t{0}; }
};

TEST(KnapperSpeicher, TabelleNimmtDieGroessteHaelfteDieZuHabenIst) {
    const Spielstand start = EnglischLeer(3, 2);
    SchnellOptionen einer;
    einer.faeden = 1;
    const std::string erwartet = Ergebnis(start, einer);
    struct Fall {
        std::size_t budget, grenze, genommen;
    };
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const Fall faelle[] = {
        {1024 * MiB, 600 * MiB, 512 * MiB},  // halved once
        {1000 * MiB, 3 * MiB, 2 * MiB},      // the budget rounded down first, then halved
        {64 * MiB, 1 * MiB, 1 * MiB},        // down to the floor
        {256 << 10, 256 << 10, 256 << 10},   // a budget below the floor is taken as it is
    };
    for (const Fall& f : faelle) {
        for (int faeden : {1, 4}) {
            SCOPED_TRACE(std::to_string(f.budget) + " / " + std::to_string(f.grenze) + ", " +
                         std::to_string(faeden) + " Fäden");
            Tabellengrenze grenze(f.grenze);
            SchnellOptionen optionen;
            optionen.faeden = faeden;
            optionen.speicherBytes = f.budget;
            std::size_t gemeldet = 0;
            optionen.tabelle = [&](std::size_t bytes) { gemeldet = bytes; };
            EXPECT_EQ(Ergebnis(start, optionen), erwartet);
            EXPECT_EQ(gemeldet, f.genommen);
        }
    }
}

TEST(KnapperSpeicher, OhneDieKleinsteTabelleEineDeutscheAbsage) {
    const Spielstand start = EnglischLeer(3, 2);
    // 33 holes take the compact table, a larger board the other
    Spielstand gross;
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 6; ++r)
            gross.Schablone[GitterZelle(c, r)] = Stein;
    SchabloneAufBrett(gross, false);
    GrenzenBestimmen(gross);
    gross.Brett[GitterZelle(4, 2)] = gross.Brett[GitterZelle(5, 2)] = Stein;
    ASSERT_TRUE(SucheVorbereiten(gross));
    struct Fall {
        std::size_t budget, grenze;
        const char* menge;
    };
    const Fall faelle[] = {
        {std::size_t{64} << 20, (std::size_t{1} << 20) - 1, "nicht einmal 1 MiB"},
        {std::size_t{256} << 10, std::size_t{128} << 10, "nicht einmal 256 KiB"},
    };
    for (const Spielstand* s : {&start, static_cast<const Spielstand*>(&gross)}) {
        for (const Fall& f : faelle) {
            Tabellengrenze grenze(f.grenze);
            SchnellOptionen optionen;
            optionen.speicherBytes = f.budget;
            Spielstand kopie = *s;
            bool geloest = true;
            try {
                SucheSchnell(kopie, geloest, optionen);
                ADD_FAILURE() << "keine Absage bei " << f.grenze;
            } catch (const Meldungsfehler& fehler) {
                const std::string text = FehlerText(std::current_exception());
                EXPECT_EQ(text, std::string("Der Speicher reicht nicht für die Tabelle der "
                                            "schnellen Suche: ") +
                                    f.menge + " sind zu haben.");
            }
            EXPECT_EQ(kopie.Brett, s->Brett);
        }
    }
}

// The helper threads the system refuses (the user may run no more processes) are left out,
// down to none at all: the result stays, and the process lives.
TEST(KnappeFaeden, HelferDieNichtStartenFehlenNur) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a user whose processes count";
    for (const Spielstand& start : {EnglischLeer(3, 2), EnglischLeer(1, 2)}) {
        SchnellOptionen einer;
        einer.faeden = 1;
        const std::string erwartet = Ergebnis(start, einer);
        for (int prozesse : {1, 2, 3}) {
            SCOPED_TRACE(prozesse);
            const std::string lauf = ImKind([&] {
                const gid_t niemand = Niemand;
                if (::setgroups(1, &niemand) != 0 || ::setgid(Niemand) != 0 ||
                    ::setuid(Niemand) != 0)
                    return std::string("setuid: ") + Ordner::Fehlertext(errno);
                const rlimit grenze{static_cast<rlim_t>(prozesse), static_cast<rlim_t>(prozesse)};
                if (::setrlimit(RLIMIT_NPROC, &grenze) != 0)
                    return std::string("setrlimit: ") + Ordner::Fehlertext(errno);
                SchnellOptionen acht;
                acht.faeden = 8;
                return Ergebnis(start, acht);
            });
            EXPECT_EQ(lauf, erwartet);
        }
    }
}

}  // namespace
}  // namespace einsiedler
