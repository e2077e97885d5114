// einsiedler-loesen --variante schnell within its budget: the table and the count by layers
// that race share one budget, and where the count cannot fit into it the program says in a
// German sentence how much it would need, with exit status 2, instead of growing until the
// kernel ends it or searching a tree it cannot finish; a tree far beyond the budget says so
// while the count is still small.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/robust/Pruefstand.h"

namespace einsiedler {
namespace {

using namespace pruefstand;

const fs::path Quellen = EINSIEDLER_QUELLEN;

// What the program holds beside the budget: its code, libraries, thread stacks and the small
// structures of the searches.
constexpr long RandKiB = 96 * 1024;

// Every hole filled but the centre: no solution by the classes on either board, so the whole
// tree is counted by layers. The French one needs about 2 GiB for it, the diamond many times that.
const char* const FranzoesischMitte =
    "#############\n#############\n#############\n#####OOO#####\n####OOOOO####\n"
    "###OOOOOOO###\n###OOO.OOO###\n###OOOOOOO###\n####OOOOO####\n#####OOO#####\n"
    "#############\n#############\n#############\n";
const char* const RauteMitte =
    "#############\n#############\n######O######\n#####OOO#####\n####OOOOO####\n"
    "###OOOOOOO###\n##OOOO.OOOO##\n###OOOOOOO###\n####OOOOO####\n#####OOO#####\n"
    "######O######\n#############\n#############\n";

class Budget : public ::testing::Test {
  protected:
    ProgrammLauf Loesen(const std::string& stellung, const std::string& mib,
                        std::vector<std::string> mehr = {}) {
        std::vector<std::string> argumente = {"--variante", "schnell", "--speicher", mib};
        argumente.insert(argumente.end(), mehr.begin(), mehr.end());
        argumente.push_back(stellung);
        return Starten(EINSIEDLER_LOESER, argumente, ordner.pfad());
    }
    std::string Datei(const std::string& name, const std::string& inhalt) {
        Schreiben(ordner / name, inhalt);
        return (ordner / name).string();
    }

    Ordner ordner{"budget"};
};

// The German sentence of a count out of memory, its need in MiB (0 when it is not that
// sentence); `rest` gets what follows it.
double BenoetigtMiB(const std::string& fehler, const std::string& erlaubt,
                    std::string* rest = nullptr) {
    static const std::regex satz(
        "Zu wenig Speicher: die Zählung nach Schichten bräuchte etwa ([0-9.]+) (GiB|MiB), "
        "erlaubt sind ([0-9.]+ (GiB|MiB)) \\(--speicher\\)\\.(.*)\n");
    std::smatch teile;
    if (!std::regex_match(fehler, teile, satz) || teile[3] != erlaubt) return 0;
    if (rest != nullptr) *rest = teile[5];
    return std::strtod(teile[1].str().c_str(), nullptr) * (teile[2] == "GiB" ? 1024 : 1);
}

// Positions where the table races the layers, and one the layers count alone, under budgets
// from small to about what they need: the report of the run without a limit or the sentence,
// and never more memory than the budget and the program beside it.
TEST_F(Budget, DasRennenBleibtImBudget) {
    if (MitAdressPruefer) GTEST_SKIP() << "the address sanitizer's shadow memory is not booked";
    const std::vector<std::string> stellungen = {
        (Quellen / "Stellungen/Franzoesisch/ObenMitte.sol").string(),
        (Quellen / "Stellungen/Franzoesisch/Rest28ZielUnten.sol").string(),
        Datei("FranzoesischMitte.sol", FranzoesischMitte),
    };
    for (const std::string& stellung : stellungen) {
        std::optional<ProgrammLauf> frei;  // the run with enough memory, when needed
        for (const long mib : {64L, 256L, 700L}) {
            SCOPED_TRACE(stellung + ", --speicher " + std::to_string(mib));
            const ProgrammLauf lauf = Loesen(stellung, std::to_string(mib));
            if (lauf.status == 2) {
                const std::string erlaubt = std::to_string(mib) + " MiB";
                EXPECT_GT(BenoetigtMiB(lauf.fehler, erlaubt), mib) << lauf.fehler;
                EXPECT_EQ(lauf.aus, "");
            } else {
                if (!frei) frei = Loesen(stellung, "4096");
                EXPECT_EQ(lauf.status, frei->status);
                // the report but its first line, the time it took
                EXPECT_EQ(lauf.aus.substr(lauf.aus.find('\n')),
                          frei->aus.substr(frei->aus.find('\n')));
            }
            EXPECT_LE(lauf.speicherKiB, mib * 1024 + RandKiB);
        }
    }
}

// The diamond's centre start, whose count needs many gigabytes: under a small budget the
// sentence, with the time the count would take and what the disk would take with --platte, at
// once and long before the count holds its budget. (With --platte the count puts its layers on
// the disk and runs on, far too long for a test.)
TEST_F(Budget, RauteSagtVorherWasSieBraeuchte) {
    const std::string stellung = Datei("RauteMitte.sol", RauteMitte);
    const ProgrammLauf lauf = Loesen(stellung, "512");
    EXPECT_EQ(lauf.status, 2) << lauf.fehler;
    EXPECT_EQ(lauf.aus, "");
    std::string rest;
    EXPECT_GT(BenoetigtMiB(lauf.fehler, "512 MiB", &rest), 4 * 1024) << lauf.fehler;
    EXPECT_TRUE(std::regex_search(rest, std::regex("^ Sie würde etwa [0-9]+ (Sekunden?|"
                                                   "Minuten?|Stunden?|Tage?) dauern\\. Mit "
                                                   "--platte legt sie ihre Schichten auf die "
                                                   "Platte und bräuchte dort etwa [0-9.]+ GiB\\.")))
        << rest;
    // the address sanitizer's shadow memory is not booked
    if (!MitAdressPruefer) {
        EXPECT_LE(lauf.speicherKiB, 256 * 1024);
    }
}

}  // namespace
}  // namespace einsiedler
