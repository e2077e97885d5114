// Fuzzes the reading of a table of solvable positions. The first byte picks the start the table
// must cover; the other bytes are a table's file without its checksum, which the harness appends,
// so that the reader's checks behind the checksum are reached (a damaged file almost never
// passes the checksum itself). A table that is read back must be the same bytes when written
// again, and its lookups of the start and of every position one move from it must stay within
// the table and give a legal hint.
//
// Run with "--saat ORDNER" instead of libFuzzer's arguments, it writes one input per start from
// the tables the count builds, as the seeds of the corpus.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Pruefen.h"
#include "bench/Stellungsliste.h"
#include "solver/loesbar/Loesungstabelle.h"

using namespace einsiedler;

namespace {

Spielstand Klein(std::initializer_list<std::string_view> zeilen, int zielX = -1, int zielY = -1) {
    Spielstand s = stellungen::Stellung(stellungen::Ausschnitt(zeilen));
    if (zielX >= 0) s.Ziel = static_cast<std::uint8_t>(GitterZelle(zielX, zielY));
    return s;
}

// Small starts whose tables fit the fuzzer's inputs: an odd shape with and without a target,
// a row, and two shapes whose tables are empty (no solution), one symmetric only in its
// diagonals.
const std::vector<Spielstand>& Starts() {
    static const std::vector<Spielstand> starts{
        Klein({"OOOO", ".OOO", "OOOO", "OOOO"}),
        Klein({"OOOO", ".OOO", "OOOO", "OOOO"}, 0, 2),
        Klein({"OO.O"}),
        Klein({"OOOO", "O.OO", "OOOO", "OOOO"}, 1, 1),
        Klein({"##O##", "#OOO#", "OO.OO", "#OOO#", "##O##"}, 2, 2),
    };
    return starts;
}

// The lookups of a table that was read: they must not leave it, and a hint must be a move.
void Nachsehen(const Loesungstabelle& t, const Spielstand& start) {
    FUZZ_PRUEFEN(t.Passt(start));
    t.Nachsehen(start, true);
    if (const auto tipp = t.Tipp(start)) {
        FUZZ_PRUEFEN(tipp->von >= 0 && tipp->von < BrettZellen && tipp->nach >= 0 &&
                     tipp->nach < BrettZellen && tipp->ueber >= 0 && tipp->ueber < BrettZellen);
        FUZZ_PRUEFEN(start.Brett[tipp->von] == Stein && start.Brett[tipp->ueber] == Stein &&
                     start.Brett[tipp->nach] == Leer);
    }
    for (int von = start.ErstesFeld; von <= start.LetztesFeld; ++von) {
        for (int d = 1; d <= 4; ++d) {
            const int ueber = von + Richtung[d], nach = ueber + Richtung[d];
            if (start.Brett[von] != Stein || start.Brett[ueber] != Stein ||
                start.Brett[nach] != Leer)
                continue;
            Spielstand kind = start;
            kind.Brett[von] = Leer;
            kind.Brett[ueber] = Leer;
            kind.Brett[nach] = Stein;
            t.Nachsehen(kind, true);
            t.Tipp(kind);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    if (groesse == 0) return 0;
    const Spielstand& start = Starts()[daten[0] % Starts().size()];
    std::string datei(reinterpret_cast<const char*>(daten) + 1, groesse - 1);
    const std::uint64_t summe = TabellenPruefsumme(datei);
    datei.append(reinterpret_cast<const char*>(&summe), sizeof summe);
    const auto tabelle = Loesungstabelle::Entpacken(datei, KennungVon(start));
    if (!tabelle) return 0;
    FUZZ_PRUEFEN(tabelle->Verpacken() == datei);
    Nachsehen(*tabelle, start);
    return 0;
}

// The seeds: "--saat ORDNER" writes the real table of each start, without its checksum.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc != 3 || std::string_view((*argv)[1]) != "--saat") return 0;
    const std::filesystem::path ordner = (*argv)[2];
    std::filesystem::create_directories(ordner);
    for (std::size_t i = 0; i < Starts().size(); ++i) {
        const Tabellenbau bau = TabelleBauen(Starts()[i]);
        FUZZ_PRUEFEN(bau.tabelle.has_value());
        const std::string bytes = bau.tabelle->Verpacken();
        FUZZ_PRUEFEN(Loesungstabelle::Entpacken(bytes, KennungVon(Starts()[i])).has_value());
        std::ofstream aus(ordner / ("tabelle" + std::to_string(i)), std::ios::binary);
        aus.put(static_cast<char>(i));
        aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 8));
        FUZZ_PRUEFEN(aus.good());
    }
    std::exit(0);
}
