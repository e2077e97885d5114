// What both fuzz harnesses share: the fuzzed bytes as a real file, so that the game's own reader
// opens and reads it, and the checks of what an accepted template or position must look like.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "board/Brett.h"
#include "files/Datei.h"
#include "files/Schablonendatei.h"
#include "files/Stellungsdatei.h"

namespace einsiedler::fuzz {

// A broken invariant is a finding: libFuzzer keeps the input that caused the abort.
#define FUZZ_PRUEFEN(bedingung)                                                            \
    do {                                                                                   \
        if (!(bedingung)) {                                                                \
            std::fprintf(stderr, "%s:%d: verletzt: %s\n", __FILE__, __LINE__, #bedingung); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// A scratch folder of this process in memory (or the temp folder), removed at exit.
inline const std::filesystem::path& Ordner() {
    static const std::filesystem::path ordner = [] {
        std::filesystem::path basis = "/dev/shm";
        if (!std::filesystem::is_directory(basis)) basis = std::filesystem::temp_directory_path();
        std::string muster = (basis / "einsiedler-fuzz-XXXXXX").string();
        if (!::mkdtemp(muster.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(Ordner()); });
        return std::filesystem::path(muster);
    }();
    return ordner;
}

inline std::filesystem::path AlsDatei(const std::string& name, std::string_view bytes) {
    const auto datei = Ordner() / name;
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    aus.close();
    FUZZ_PRUEFEN(aus.good());
    return datei;
}

// What the reader must return for these bytes: every byte but CR and LF, up to the first NUL.
inline std::string ErwarteterText(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '\0') break;
        if (c != '\r' && c != '\n') text.push_back(c);
    }
    return text;
}

inline bool IstRandring(int feld) {
    return !IstInnenfeld(feld);
}

// A template as the loader leaves it: only Stein and Rand, "." on an inner cell is a hole and
// nothing else is, the border ring is Rand; written out and read back it is the same shape.
inline void SchabloneGueltig(const Brettfeld& schablone, std::string_view text) {
    for (int i = 0; i < BrettZellen; ++i) {
        FUZZ_PRUEFEN(schablone[i] == Stein || schablone[i] == Rand);
        FUZZ_PRUEFEN((schablone[i] == Stein) == (text[i] == '.' && IstInnenfeld(i)));
        if (IstRandring(i)) FUZZ_PRUEFEN(schablone[i] == Rand);
    }
    std::string zurueck;
    for (const auto& zeile : SchabloneAlsText(schablone)) {
        FUZZ_PRUEFEN(zeile.size() == BrettBreite);
        zurueck += zeile;
    }
    Brettfeld wieder{};
    SchabloneAusText(wieder, zurueck);
    FUZZ_PRUEFEN(wieder == schablone);
}

// The outcome of a position check against its template: an accepted board fits the template
// hole for hole, its target is one of those holes; a refusal names its reason.
inline void StellungGueltig(const StellungsErgebnis& e, std::string_view text,
                            const Brettfeld& schablone) {
    if (e.ziel != 0) {
        FUZZ_PRUEFEN(schablone[e.ziel] == Stein && IstInnenfeld(e.ziel));
        const auto c = static_cast<unsigned char>(text[e.ziel]);
        FUZZ_PRUEFEN(c == 0xD6 || c == 0xF6);
    }
    switch (e.ablehnung) {
        case StellungsAblehnung::Keiner: break;
        case StellungsAblehnung::FalschesFormat:
            FUZZ_PRUEFEN(text.size() != BrettZellen);
            FUZZ_PRUEFEN(e.meldung == "Falsches Dateiformat!");
            return;
        case StellungsAblehnung::UnzulaessigesZeichen:
            FUZZ_PRUEFEN(text.find(static_cast<char>(e.zeichen)) != std::string_view::npos);
            FUZZ_PRUEFEN(e.meldung.starts_with("Das Zeichen ") &&
                         e.meldung.ends_with(" ist nicht zulässig!"));
            return;
        case StellungsAblehnung::PasstNicht:
            FUZZ_PRUEFEN(e.meldung == "Die Stellung paßt NICHT in die Schablone!");
            return;
    }
    FUZZ_PRUEFEN(text.size() == BrettZellen && e.meldung.empty());
    for (int i = 0; i < BrettZellen; ++i) {
        if (schablone[i] == Stein && IstInnenfeld(i))
            FUZZ_PRUEFEN(e.brett[i] == Leer || e.brett[i] == Stein);
        else
            FUZZ_PRUEFEN(e.brett[i] == Rand);
    }
    // Written out and read back against the same template, it is the same position.
    std::string zurueck;
    for (const auto& zeile : StellungAlsText(e.brett, e.ziel, e.ziel != 0))
        zurueck += zeile;
    const StellungsErgebnis wieder = StellungAusText(zurueck, schablone);
    FUZZ_PRUEFEN(wieder.ablehnung == StellungsAblehnung::Keiner);
    FUZZ_PRUEFEN(wieder.brett == e.brett && wieder.ziel == e.ziel);
}

}  // namespace einsiedler::fuzz
