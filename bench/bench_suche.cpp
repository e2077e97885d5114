// Runs a fixed set of positions on the English board of 33 holes with both searches and prints
// per position the tries, the seconds and the tries per second of each, and their ratio. The
// last line, the sum of the tries, is the signature: a change that alters it alters the search.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "board/Brett.h"
#include "solver/Suche.h"
#include "solver/SucheAsm.h"
#include "solver/Vorbereitung.h"

using namespace einsiedler;

namespace {

struct Position {
    const char* name;
    std::array<std::string_view, 9> bild;  // '#' no hole, '.' empty hole, 'o' peg
    std::uint8_t ziel;
};

// The standard start with another hole empty, and two part-filled boards.
const Position Positionen[]{
    {"Loch 46 leer", {"#########", "###oo.###", "###ooo###", "#ooooooo#", "#ooooooo#",
                      "#ooooooo#", "###ooo###", "###ooo###", "#########"}, 0},
    {"Loch 58 leer, Ziel 58", {"#########", "###ooo###", "###o.o###", "#ooooooo#", "#ooooooo#",
                               "#ooooooo#", "###ooo###", "###ooo###", "#########"}, 58},
    {"Loch 68 leer, Ziel 68", {"#########", "###ooo###", "###ooo###", "#.oooooo#", "#ooooooo#",
                               "#ooooooo#", "###ooo###", "###ooo###", "#########"}, 68},
    {"Loch 82 leer, Ziel 82", {"#########", "###ooo###", "###ooo###", "#ooooooo#", "#o.ooooo#",
                               "#ooooooo#", "###ooo###", "###ooo###", "#########"}, 82},
    {"Kreuz aus 13 (ohne Loesung)", {"#########", "###...###", "###.o.###", "#..ooo..#",
                                     "#.ooooo.#", "#..ooo..#", "###.o.###", "###...###",
                                     "#########"}, 0},
    {"Obere vier Reihen", {"#########", "###ooo###", "###ooo###", "#ooooooo#", "#ooooooo#",
                           "#.......#", "###...###", "###...###", "#########"}, 0},
};

Spielstand Aufbauen(const Position& p) {
    Spielstand s;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            if (p.bild[y][x] != '#') s.Schablone[GitterZelle(x, y)] = Stein;
        }
    }
    SchabloneAufBrett(s, false);
    GrenzenBestimmen(s);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            if (p.bild[y][x] == 'o') s.Brett[GitterZelle(x, y)] = Stein;
        }
    }
    s.Ziel = p.ziel;
    SucheVorbereiten(s);
    return s;
}

template <typename F>
double Sekunden(F&& suchen) {
    const auto anfang = std::chrono::steady_clock::now();
    suchen();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

}  // namespace

int main() {
    std::printf("%-30s %12s %9s %11s %9s %11s %7s\n", "Position", "Versuche", "Sek.", "Suche/s",
                "Sek.", "Asm/s", "Faktor");
    std::uint64_t signatur = 0;
    double zeitPortabel = 0, zeitSchnell = 0;
    bool gleich = true;
    for (const Position& p : Positionen) {
        Spielstand portabel = Aufbauen(p);
        Spielstand schnell = portabel;
        bool abbruch = false;
        const double tp = Sekunden([&] { Suche(portabel, portabel.Geloest, abbruch, [] {}); });
        const double ts = Sekunden([&] { SucheAsm(schnell, schnell.Geloest); });
        const double v = static_cast<double>(schnell.Versuche);
        std::printf("%-30s %12llu %9.3f %11.0f %9.3f %11.0f %7.2f%s\n", p.name,
                    static_cast<unsigned long long>(schnell.Versuche), tp, v / tp, ts, v / ts,
                    tp / ts, schnell.Geloest ? "" : "  (keine Loesung)");
        if (portabel.Versuche != schnell.Versuche || portabel.Geloest != schnell.Geloest ||
            portabel.Brett != schnell.Brett) {
            std::printf("  ABWEICHUNG: Suche zaehlt %llu\n",
                        static_cast<unsigned long long>(portabel.Versuche));
            gleich = false;
        }
        signatur += schnell.Versuche;
        zeitPortabel += tp;
        zeitSchnell += ts;
    }
    const double summe = static_cast<double>(signatur);
    std::printf("%-30s %12llu %9.3f %11.0f %9.3f %11.0f %7.2f\n", "Summe",
                static_cast<unsigned long long>(signatur), zeitPortabel, summe / zeitPortabel,
                zeitSchnell, summe / zeitSchnell, zeitPortabel / zeitSchnell);
    std::printf("Signatur: %llu\n", static_cast<unsigned long long>(signatur));
    return gleich ? 0 : 1;
}
