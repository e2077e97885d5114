// Fuzzes a whole load: a template file and then a position file, loaded one after the other by
// the same operations as the window's commands. The input holds both files, split at the first byte
// 0x01 (the template part cannot hold that byte, which counts as "no hole" anyway). An accepted
// position is then searched for a few thousand tries, to see that any shape the loader lets through
// keeps the search on the board.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Pruefen.h"
#include "files/Dateibefehle.h"
#include "solver/Suche.h"
#include "solver/Vorbereitung.h"

using namespace einsiedler;
using namespace einsiedler::fuzz;

namespace {

constexpr char Trenner = '\x01';
constexpr std::uint64_t HoechstensVersuche = 3000;

// A jump legal on `brett`, made on it.
void ZugMachen(Brettfeld& brett, int von, int ueber, int nach) {
    FUZZ_PRUEFEN(von >= 0 && von < BrettZellen && IstInnenfeld(von));
    FUZZ_PRUEFEN(nach >= 0 && nach < BrettZellen && IstInnenfeld(nach));
    FUZZ_PRUEFEN(brett[von] == Stein && brett[ueber] == Stein && brett[nach] == Leer);
    Springen(brett, von, ueber, nach);
}

void SucheBegrenztPruefen(Spielstand s) {
    if (!SucheVorbereiten(s)) return;
    bool abbruch = false;
    Suche(s, s.Geloest, abbruch, [&] { abbruch = s.Versuche >= HoechstensVersuche; });
    for (int i = 0; i < BrettZellen; ++i)
        FUZZ_PRUEFEN((s.Brett[i] == Rand) == (s.Startstellung[i] == Rand));
    if (s.Geloest) {
        // The record replayed from the start is a sequence of legal jumps to one peg.
        Brettfeld brett = s.Startstellung;
        for (int zug = 1; zug <= s.ZugAnzahl; ++zug)
            ZugMachen(brett, s.Von[zug], s.Ueber[zug], s.Nach[zug]);
        FUZZ_PRUEFEN(brett == s.Brett && SteineZaehlen(brett) == 1);
        if (s.Ziel != 0) FUZZ_PRUEFEN(brett[s.Ziel] == Stein);
    } else if (!abbruch) {
        FUZZ_PRUEFEN(s.Brett == s.Startstellung);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::string_view alles(reinterpret_cast<const char*>(daten), groesse);
    const auto trenner = alles.find(Trenner);
    if (trenner == std::string_view::npos) return 0;
    const std::string_view schablonenBytes = alles.substr(0, trenner);
    const std::string_view stellungsBytes = alles.substr(trenner + 1);

    // The loads of the window's commands, on real files.
    Spielstand s;
    // A target from before the load (on the centre, which a shape may lack) and its item.
    s.Ziel = Mittelfeld;
    bool zielAktiv = true;
    const bool fuellen = !stellungsBytes.empty() && (stellungsBytes.back() & 1);
    if (SchabloneLaden(s, zielAktiv, AlsDatei("eingabe.fld", schablonenBytes), fuellen)) {
        FUZZ_PRUEFEN(s.Schablone == Spielstand().Schablone && s.Brett == Spielstand().Brett);
        FUZZ_PRUEFEN(s.Ziel == Mittelfeld && zielAktiv);
        return 0;
    }
    // The target stays only on a hole of the new shape, and "aktiv" with it.
    FUZZ_PRUEFEN(s.Schablone[Mittelfeld] == Stein ? s.Ziel == Mittelfeld && zielAktiv
                                                  : s.Ziel == 0 && !zielAktiv);
    const auto schablonenText = DateiZeichenLesen(Ordner() / "eingabe.fld");
    FUZZ_PRUEFEN(schablonenText && schablonenText->size() == BrettZellen);
    SchabloneGueltig(s.Schablone, *schablonenText);
    const int loecher = SteineZaehlen(s.Schablone);
    for (int i = 0; i < BrettZellen; ++i) {
        FUZZ_PRUEFEN(s.Brett[i] == (s.Schablone[i] == Stein ? (fuellen ? Stein : Leer) : Rand));
        if (IstRandring(i)) FUZZ_PRUEFEN(s.Brett[i] == Rand);
    }
    if (loecher > 0) {
        FUZZ_PRUEFEN(s.Schablone[s.ErstesFeld] == Stein && s.Schablone[s.LetztesFeld] == Stein);
        for (int i = 0; i < BrettZellen; ++i)
            if (s.Schablone[i] == Stein) FUZZ_PRUEFEN(s.ErstesFeld <= i && i <= s.LetztesFeld);
    }

    const auto stellungsDatei = AlsDatei("eingabe.sol", stellungsBytes);
    const auto stellungsText = DateiZeichenLesen(stellungsDatei);
    FUZZ_PRUEFEN(stellungsText.has_value());
    FUZZ_PRUEFEN(*stellungsText == ErwarteterText(stellungsBytes));
    const StellungsErgebnis geprueft = StellungAusText(*stellungsText, s.Schablone);
    StellungGueltig(geprueft, *stellungsText, s.Schablone);

    const Spielstand vorher = s;
    bool aktiv = false;
    if (StellungLaden(s, aktiv, stellungsDatei)) {
        // A refused position changes nothing.
        FUZZ_PRUEFEN(s.Brett == vorher.Brett && s.Ziel == vorher.Ziel && !aktiv);
        return 0;
    }
    FUZZ_PRUEFEN(geprueft.ablehnung == StellungsAblehnung::Keiner);
    FUZZ_PRUEFEN(s.Brett == geprueft.brett && s.Ziel == geprueft.ziel && aktiv == (s.Ziel != 0));
    FUZZ_PRUEFEN(s.Schablone == vorher.Schablone);
    SucheBegrenztPruefen(s);
    return 0;
}
