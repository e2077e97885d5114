// Fuzzes the reading of one file: the bytes go to a real file, the game's reader takes its text,
// and the text is read as a template and checked as a position against several templates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Pruefen.h"
#include "bench/Stellungsliste.h"

using namespace einsiedler;
using namespace einsiedler::fuzz;

namespace {

Brettfeld AusText(std::string_view text) {
    Brettfeld schablone{};
    SchabloneAusText(schablone, text);
    return schablone;
}

// Templates to check any position text against: the English board, every inner cell a hole.
const Brettfeld& Englisch() {
    static const Brettfeld b = stellungen::Vorlage("Englisch", false).Schablone;
    return b;
}

const Brettfeld& AlleInnenfelder() {
    static const Brettfeld b = AusText(std::string(BrettZellen, '.'));
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::string_view bytes(reinterpret_cast<const char*>(daten), groesse);
    const auto text = DateiZeichenLesen(AlsDatei("eingabe.sol", bytes));
    if (bytes.size() > GroessteDatei) {
        FUZZ_PRUEFEN(!text.has_value());
        return 0;
    }
    FUZZ_PRUEFEN(text.has_value());
    FUZZ_PRUEFEN(*text == ErwarteterText(bytes));

    const Brettfeld leer = AusText("");
    for (const Brettfeld* schablone : {&Englisch(), &AlleInnenfelder(), &leer})
        StellungGueltig(StellungAusText(*text, *schablone), *text, *schablone);
    if (text->size() != BrettZellen) return 0;

    const Brettfeld eigene = AusText(*text);
    SchabloneGueltig(eigene, *text);
    StellungGueltig(StellungAusText(*text, eigene), *text, eigene);
    return 0;
}
