// Runs the positions of the benchmark's list (bench/Stellungsliste.h) with the three searches:
// the portable one, the one written at register level and the fast one, which skips repeated
// subtrees. Prints per position the tries and, for each search, the seconds and the tries per
// second. The last line, the sum of the tries, is the signature: a change that alters it alters
// the search. Any position on which the searches differ in tries, outcome or final board is
// marked, and the program then ends with status 1.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/Suche.h"
#include "solver/SucheAsm.h"
#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/Zaehler.h"

using namespace einsiedler;

namespace {

template <typename F>
double Sekunden(F&& suchen) {
    const auto anfang = std::chrono::steady_clock::now();
    suchen();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

}  // namespace

int main() {
    std::printf("%-28s %10s %8s %10s %8s %10s %8s %12s\n", "Position", "Versuche", "Sek.",
                "Suche/s", "Sek.", "Asm/s", "Sek.", "Schnell/s");
    std::uint64_t signatur = 0;
    double zeitPortabel = 0, zeitAsm = 0, zeitSchnell = 0;
    bool gleich = true;
    for (stellungen::Messstellung& m : stellungen::Messliste()) {
        if (!SucheVorbereiten(m.s)) return 2;
        Spielstand portabel = m.s, registerebene = m.s, schnell = m.s;
        bool abbruch = false, schnellGeloest = false;
        SchnellErgebnis e;
        const double tp = Sekunden([&] { Suche(portabel, portabel.Geloest, abbruch, [] {}); });
        const double ta = Sekunden([&] { SucheAsm(registerebene, registerebene.Geloest); });
        const double ts = Sekunden([&] { e = SucheSchnell(schnell, schnellGeloest); });
        const double v = static_cast<double>(portabel.Versuche);
        std::printf("%-28s %10llu %8.3f %10.0f %8.3f %10.0f %8.3f %12.0f%s\n", m.name,
                    static_cast<unsigned long long>(portabel.Versuche), tp, v / tp, ta, v / ta, ts,
                    v / ts, portabel.Geloest ? "" : "  (keine Loesung)");
        if (registerebene.Versuche != portabel.Versuche ||
            registerebene.Geloest != portabel.Geloest || registerebene.Brett != portabel.Brett) {
            std::printf("  ABWEICHUNG: SucheAsm zaehlt %llu\n",
                        static_cast<unsigned long long>(registerebene.Versuche));
            gleich = false;
        }
        if (e.versuche != portabel.Versuche || schnellGeloest != portabel.Geloest ||
            schnell.Brett != portabel.Brett || e.abgebrochen) {
            std::printf("  ABWEICHUNG: SucheSchnell zaehlt %s\n", Dezimal(e.versuche).c_str());
            gleich = false;
        }
        signatur += portabel.Versuche;
        zeitPortabel += tp;
        zeitAsm += ta;
        zeitSchnell += ts;
    }
    const double summe = static_cast<double>(signatur);
    std::printf("%-28s %10llu %8.3f %10.0f %8.3f %10.0f %8.3f %12.0f\n", "Summe",
                static_cast<unsigned long long>(signatur), zeitPortabel, summe / zeitPortabel,
                zeitAsm, summe / zeitAsm, zeitSchnell, summe / zeitSchnell);
    std::printf("Signatur: %llu%s\n", static_cast<unsigned long long>(signatur),
                gleich ? "" : " (die Suchen weichen voneinander ab)");
    return gleich ? 0 : 1;
}
