// The counting searches agree: the plain search, the register-level search, the table search
// with any table, helpers and budget, and the count by layers give the same answer, count of
// tries, final board, move record and cursors on every position of one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/Brett.h"
#include "board/Meldungsfehler.h"
#include "solver/Suche.h"
#include "solver/SucheAsm.h"
#include "solver/SucheSchnell.h"
#include "solver/Zaehler.h"
#include "solver/Zellklassen.h"
#include "solver/schichten/Schichtzaehlung.h"
#include "tests/kern/Faedenraenge.h"
#include "tests/kern/Zaehlfaelle.h"

namespace einsiedler {
namespace {

using vergleich::Nachspielen;

using vergleich::Laenge;
using vergleich::Zaehlfall;

// What a search left: its answer and its exact count of tries.
struct Lauf {
    Spielstand s;
    bool geloest = false;
    Zaehler128 versuche = 0;
};

Zaehler128 AusDezimal(const char* text) {
    Zaehler128 wert = 0;
    for (; *text; ++text)
        wert = 10 * wert + static_cast<unsigned>(*text - '0');
    return wert;
}

// The answer every search must give on a case: the register-level search's on the short ones and
// those of millions of tries,
// the table search's alone on one thread on the long ones, the known one on the others (no
// solution, so the board stays as it was).
Lauf Bezug(const Zaehlfall& fall) {
    Lauf b{fall.s};
    switch (fall.laenge) {
        case Laenge::Kurz:
        case Laenge::Mittel:
            SucheAsm(b.s, b.geloest);
            b.versuche = b.s.Versuche;
            break;
        case Laenge::Lang: {
            SchnellOptionen tabelle;
            tabelle.faeden = 1;
            tabelle.speicherBytes = std::size_t{64} << 20;
            tabelle.schichten = false;
            b.versuche = SucheSchnell(b.s, b.geloest, tabelle).versuche;
            break;
        }
        case Laenge::Riesig:
            b.geloest = *fall.geloest;
            b.versuche = AusDezimal(fall.versuche);
            b.s.Versuche = static_cast<std::uint64_t>(b.versuche);
            break;
    }
    return b;
}

// The table and the answers on it, worked out once for all searches.
struct Bezogen {
    Zaehlfall fall;
    Lauf bezug;
};
const std::vector<Bezogen>& Tabelle() {
    static const std::vector<Bezogen> tabelle = [] {
        std::vector<Bezogen> t;
        for (Zaehlfall& fall : vergleich::Zaehlfaelle()) {
            Lauf bezug = Bezug(fall);
            t.push_back({std::move(fall), std::move(bezug)});
        }
        return t;
    }();
    return tabelle;
}

// `lauf` gives the answer `bezug` gives and what the case is known to give. `ganzeCursor`: the
// cursors of every level agree, not only those of a solution.
void ErwarteGleich(const Zaehlfall& fall, const Lauf& bezug, const Lauf& lauf, bool ganzeCursor) {
    const Spielstand& s = lauf.s;
    const Spielstand& erwartet = bezug.s;
    ASSERT_EQ(lauf.geloest, bezug.geloest);
    if (fall.geloest) {
        EXPECT_EQ(lauf.geloest, *fall.geloest);
    }
    EXPECT_EQ(Dezimal(lauf.versuche), Dezimal(bezug.versuche));
    if (fall.versuche) {
        EXPECT_EQ(Dezimal(lauf.versuche), fall.versuche);
    }
    EXPECT_EQ(s.Versuche, erwartet.Versuche);
    EXPECT_EQ(s.Brett, erwartet.Brett);
    if (ganzeCursor) {
        EXPECT_EQ(s.SuchFeld, erwartet.SuchFeld);
        EXPECT_EQ(s.SuchRichtung, erwartet.SuchRichtung);
    }
    if (!lauf.geloest) {
        EXPECT_EQ(s.Brett, s.Startstellung);
        return;
    }
    // The record only means something after a solution.
    for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
        SCOPED_TRACE(stufe);
        EXPECT_EQ(s.Von[stufe], erwartet.Von[stufe]);
        EXPECT_EQ(s.Ueber[stufe], erwartet.Ueber[stufe]);
        EXPECT_EQ(s.Nach[stufe], erwartet.Nach[stufe]);
        EXPECT_EQ(s.Wie[stufe], erwartet.Wie[stufe]);
        EXPECT_EQ(s.SuchFeld[stufe], erwartet.SuchFeld[stufe]);
        EXPECT_EQ(s.SuchRichtung[stufe], erwartet.SuchRichtung[stufe]);
    }
    EXPECT_EQ(Nachspielen(s), s.Brett);
    EXPECT_EQ(SteineZaehlen(s.Brett), 1);
    if (s.Ziel != 0) {
        EXPECT_EQ(s.Brett[s.Ziel], Stein);
    }
}

// How a search ran over the table, for the checks on the table as a whole.
struct Bilanz {
    int geloeste = 0, ungeloeste = 0, durchKlassen = 0;
};

// One search with its options. It runs the cases up to `bis`; its own facts (no abort, the
// budget kept, layers where the classes rule a solution out) it checks as it runs.
struct Variante {
    std::string name;
    Laenge bis;
    bool schlicht;  // a plain search: its cursors agree on every level
    std::function<void(const Zaehlfall&, Lauf&, Bilanz&)> suchen;
    bool schichten = false;  // the count by layers, which knows when the classes decided
};

Variante Schlicht() {
    return {"Suche", Laenge::Kurz, true, [](const Zaehlfall&, Lauf& l, Bilanz&) {
                const bool abbruch = false;
                Suche(l.s, l.geloest, abbruch, [] {});
                l.versuche = l.s.Versuche;
            }};
}

Variante Register() {
    return {"SucheAsm", Laenge::Mittel, true, [](const Zaehlfall&, Lauf& l, Bilanz&) {
                SucheAsm(l.s, l.geloest);
                l.versuche = l.s.Versuche;
            }};
}

// The table search; `budgetPruefen`: the table never grows past its budget (or the smallest
// table of 256 bytes).
Variante Schnell(std::string name, Laenge bis, SchnellOptionen optionen,
                 bool budgetPruefen = false) {
    return {std::move(name), bis, false,
            [optionen, budgetPruefen](const Zaehlfall& fall, Lauf& l, Bilanz&) {
                const SchnellErgebnis e = SucheSchnell(l.s, l.geloest, optionen);
                l.versuche = e.versuche;
                EXPECT_FALSE(e.abgebrochen);
                if (budgetPruefen) {
                    EXPECT_LE(e.spitzenBytes, std::max<std::size_t>(optionen.speicherBytes, 256));
                }
                // without a solution by the classes only the layers count
                if (fall.klassenErlauben == false) {
                    EXPECT_TRUE(e.geschichtet);
                }
            }};
}

Variante Schichten(std::string name, SchichtOptionen optionen, Laenge bis) {
    Variante v{std::move(name), bis, false, [optionen](const Zaehlfall& fall, Lauf& l, Bilanz& b) {
                   const SchichtErgebnis e = SucheSchichten(l.s, l.geloest, optionen);
                   l.versuche = e.versuche;
                   ASSERT_EQ(e.ausgang, SchichtAusgang::Fertig);
                   if (e.durchKlassen) {
                       EXPECT_FALSE(l.geloest);
                       ++b.durchKlassen;
                   }
                   if (fall.klassenErlauben) {
                       EXPECT_EQ(e.durchKlassen, !*fall.klassenErlauben);
                   }
               }};
    v.schichten = true;
    return v;
}

// The count by layers spread over ranks, threads of this process here: every rank must give the
// single process's answer, count and record.
Variante Verteilt(int raenge, Laenge bis) {
    Variante v{"SucheSchichten_" + std::to_string(raenge) + "Raenge", bis, false,
               [raenge](const Zaehlfall&, Lauf& l, Bilanz& b) {
                   vergleich::Faedenraenge job(raenge);
                   std::vector<Lauf> laeufe(raenge, l);
                   std::vector<SchichtErgebnis> ergebnisse(raenge);
                   job.Laufen([&](schichten::Verteilung& verteilung, int rang) {
                       SchichtOptionen o;
                       o.faeden = 2;
                       o.speicherBytes = std::size_t{256} << 20;
                       o.verteilung = &verteilung;
                       ergebnisse[rang] = SucheSchichten(laeufe[rang].s, laeufe[rang].geloest, o);
                       laeufe[rang].versuche = ergebnisse[rang].versuche;
                   });
                   for (int r = 0; r < raenge; ++r) {
                       ASSERT_EQ(ergebnisse[r].ausgang, SchichtAusgang::Fertig) << r;
                       EXPECT_EQ(Dezimal(laeufe[r].versuche), Dezimal(laeufe[0].versuche)) << r;
                       EXPECT_EQ(laeufe[r].s.Brett, laeufe[0].s.Brett) << r;
                   }
                   l = laeufe[0];
                   if (ergebnisse[0].durchKlassen) ++b.durchKlassen;
               }};
    v.schichten = true;
    return v;
}

std::vector<Variante> Varianten() {
    std::vector<Variante> v{Schlicht(), Register()};
    // The smallest table, one of 4096 bytes and a roomy one.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{4096}, std::size_t{64} << 20}) {
        SchnellOptionen o;
        o.speicherBytes = bytes;
        v.push_back(
            Schnell("SucheSchnell_" + std::to_string(bytes) + "Bytes", Laenge::Mittel, o, true));
    }
    // Helpers only store what they explored to the end, so neither their number nor their
    // timing nor a table so small that they overwrite each other's entries changes the result.
    for (int faeden : {1, 2, 4})
        for (std::size_t bytes :
             {std::size_t{1} << 16, std::size_t{1} << 20, std::size_t{64} << 20}) {
            SchnellOptionen o;
            o.faeden = faeden;
            o.speicherBytes = bytes;
            v.push_back(Schnell("SucheSchnell_" + std::to_string(faeden) + "Faeden_" +
                                    std::to_string(bytes) + "Bytes",
                                Laenge::Lang, o));
        }
    // As the window runs it: the layers where they pay, alone or racing the table.
    v.push_back(Schnell("SucheSchnell", Laenge::Riesig, {}));
    for (int faeden : {1, 3}) {
        SchichtOptionen o;
        o.faeden = faeden;
        o.speicherBytes = std::size_t{256} << 20;
        v.push_back(
            Schichten("SucheSchichten_" + std::to_string(faeden) + "Faeden", o, Laenge::Mittel));
    }
    v.push_back(Schichten("SucheSchichten", {}, Laenge::Riesig));
    for (int raenge : {1, 2, 3, 4})
        v.push_back(Verteilt(raenge, Laenge::Mittel));
    return v;
}

class Zaehlsuchen : public ::testing::TestWithParam<Variante> {};

TEST_P(Zaehlsuchen, StimmenUeberein) {
    const Variante& v = GetParam();
    Bilanz bilanz;
    for (const auto& [fall, bezug] : Tabelle()) {
        if (fall.laenge > v.bis) continue;
        SCOPED_TRACE(fall.name);
        Lauf lauf{fall.s, !bezug.geloest};
        v.suchen(fall, lauf, bilanz);
        ErwarteGleich(fall, bezug, lauf, v.schlicht);
        (lauf.geloest ? bilanz.geloeste : bilanz.ungeloeste)++;
    }
    // the table covers both outcomes and "no solution" from the classes alone
    EXPECT_GT(bilanz.geloeste, 5);
    EXPECT_GT(bilanz.ungeloeste, 5);
    if (v.schichten) {
        EXPECT_GT(bilanz.durchKlassen, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(, Zaehlsuchen, ::testing::ValuesIn(Varianten()),
                         [](const ::testing::TestParamInfo<Variante>& info) {
                             return info.param.name;
                         });

// The table and the count by layers that race share one budget. On the French cases, under
// budgets too small for the layers' sweep (their inbox alone takes 32 MiB) and just enough for
// it to race: where the classes allow a solution, the table gives the answer within the budget
// (alone, or after the layers gave up, which the note says); where they rule one out, the
// table could not end, and the search says how much memory the count would need.
TEST(GeteiltesBudget, TabelleUndSchichten) {
    for (const std::size_t Budget : {std::size_t{2} << 20, std::size_t{96} << 20}) {
        SCOPED_TRACE(Budget);
        int gerannt = 0;
        for (const auto& [fall, bezug] : Tabelle()) {
            if (!fall.schichtenLohnen || fall.laenge != Laenge::Lang) continue;
            SCOPED_TRACE(fall.name);
            SchnellOptionen optionen;
            optionen.speicherBytes = Budget;
            optionen.schichtBytes = Budget;
            std::vector<std::string> hinweise;
            optionen.hinweis = [&](const std::string& text) { hinweise.push_back(text); };
            Lauf lauf{fall.s};
            if (fall.klassenErlauben == false && Budget < (std::size_t{32} << 20)) {
                try {
                    SucheSchnell(lauf.s, lauf.geloest, optionen);
                    ADD_FAILURE() << "no sentence";
                } catch (const Meldungsfehler& fehler) {
                    EXPECT_TRUE(
                        std::string(fehler.what())
                            .starts_with(
                                "Zu wenig Speicher: die Zählung nach Schichten bräuchte etwa "))
                        << fehler.what();
                }
                EXPECT_EQ(lauf.s.Brett, fall.s.Brett);
                continue;
            }
            const SchnellErgebnis e = SucheSchnell(lauf.s, lauf.geloest, optionen);
            lauf.versuche = e.versuche;
            EXPECT_LE(e.spitzenBytes, Budget);
            ErwarteGleich(fall, bezug, lauf, false);
            // unless the table was done before the layers gave up
            EXPECT_LE(hinweise.size(), 1u);
            for (const std::string& hinweis : hinweise)
                EXPECT_NE(hinweis.find("es sucht die Tabelle allein weiter"), std::string::npos)
                    << hinweis;
            ++gerannt;
        }
        EXPECT_EQ(gerannt, Budget < (std::size_t{32} << 20) ? 2 : 3);
    }
}

// The cases are what they say they are.
TEST(Zaehlfaelle, KlassenUndSchichtenWieAngegeben) {
    for (const Zaehlfall& fall : vergleich::Zaehlfaelle()) {
        SCOPED_TRACE(fall.name);
        if (fall.klassenErlauben) {
            EXPECT_EQ(ZellklassenErlaubenLoesung(fall.s), *fall.klassenErlauben);
        }
        if (fall.schichtenLohnen) {
            EXPECT_GE(SteineZaehlen(fall.s.Brett), 20);
            EXPECT_TRUE(SchichtenLohnen(fall.s));
        }
    }
}

}  // namespace
}  // namespace einsiedler
