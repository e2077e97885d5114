// The fast variant chooses its engine per position: the table search answers the English board
// and smaller ones in a second; where the table would walk a whole tree without a solution only
// the count by layers finishes, and where both may, they race and the first exact answer wins.
#include "solver/SucheSchnell.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "board/Meldungsfehler.h"
#include "solver/Zellklassen.h"
#include "solver/bitbrett/Form.h"
#include "solver/maschine/Mannschaft.h"
#include "solver/schichten/Vorschau.h"
#include "solver/tabelle/Tabellensuche.h"
#include "solver/urteil/Urteil.h"

namespace einsiedler {

bool SchichtenLohnen(const Spielstand& s) {
    const int loecher = bitbrett::LoecherZaehlen(s);
    // The English board and smaller ones the table searches in a second, unless the classes
    // say at once that the whole tree is to be counted; trees of few pegs are small anyway.
    constexpr int EnglischeLoecher = 33;
    constexpr int WenigeSteine = 20;
    if (loecher > 44 || SteineZaehlen(s.Brett) < WenigeSteine) return false;
    return loecher > EnglischeLoecher || !ZellklassenErlaubenLoesung(s);
}

namespace {

// Where the count by layers runs out of memory with no solution by the classes, the table's
// search cannot end either: it has to walk the whole tree, on the boards larger than the
// English alone, with a table that holds a fraction of it.
[[noreturn]] void ZuWenigSpeicher(const SchichtErgebnis& e, const SchnellOptionen& optionen) {
    throw Meldungsfehler(ZuWenigSpeicherText(e, optionen.schichtBytes, optionen.plattenOrdner,
                                             optionen.optionenNennen));
}

SchichtOptionen SchichtOptionenFuer(const SchnellOptionen& optionen, bool mitVersuchen) {
    SchichtOptionen schicht;
    schicht.speicherBytes = optionen.schichtBytes;
    schicht.plattenOrdner = optionen.plattenOrdner;
    schicht.faeden = AlleFaeden();
    schicht.abbruch = optionen.abbruch;
    schicht.fortschritt = [&optionen, mitVersuchen](const SchichtStand& stand) {
        if (optionen.stufe) optionen.stufe(&stand);
        if (mitVersuchen && optionen.fortschritt)
            optionen.fortschritt(stand.versuche, stand.stellungen);
    };
    return schicht;
}

// A disk that failed under the layers says so; the table's search answers instead.
void PlatteGescheitert(const SchichtErgebnis& e, const SchnellOptionen& optionen) {
    if (e.ausgang == SchichtAusgang::PlatteFehler && optionen.hinweis)
        optionen.hinweis(e.meldung + " Es sucht die Tabelle.");
}

SchnellErgebnis AusSchichten(Spielstand& s, const SchichtErgebnis& e) {
    SchnellErgebnis ergebnis;
    ergebnis.versuche = e.versuche;
    s.Versuche = static_cast<std::uint64_t>(ergebnis.versuche);
    ergebnis.gespeichert = e.stellungen;
    ergebnis.spitzenBytes = e.spitzenBytes;
    ergebnis.abgebrochen = e.ausgang == SchichtAusgang::Abgebrochen;
    ergebnis.geschichtet = true;
    return ergebnis;
}

// The count by layers alone, with the whole budget (for a tree without a solution by the
// classes); the table searches when the count cannot hold a count of tries or its disk failed.
SchnellErgebnis NurSchichten(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    const SchichtErgebnis e = SucheSchichten(s, geloest, SchichtOptionenFuer(optionen, true));
    if (optionen.stufe && e.ausgang != SchichtAusgang::Fertig) optionen.stufe(nullptr);
    if (e.ausgang == SchichtAusgang::ZuWenigSpeicher) ZuWenigSpeicher(e, optionen);
    PlatteGescheitert(e, optionen);
    if (e.ausgang != SchichtAusgang::NichtZaehlbar && e.ausgang != SchichtAusgang::PlatteFehler)
        return AusSchichten(s, e);
    SchnellOptionen tabelle = optionen;
    tabelle.speicherBytes = std::min(optionen.speicherBytes, optionen.schichtBytes);
    return TabellenSuche(s, geloest, tabelle);
}

// The least part of the budget the layers race the table with: their inbox alone takes 32 MiB,
// and two layers lie beside it.
constexpr std::size_t SchichtenMindestens = std::size_t{64} << 20;

// The table's part of the budget while it races the layers: its own budget, at most half the
// whole, as the power of two it rounds that down to. The layers have the rest.
std::size_t TabellenAnteil(const SchnellOptionen& optionen) {
    return std::bit_floor(
        std::max<std::size_t>(std::min(optionen.speicherBytes, optionen.schichtBytes / 2), 1));
}

// Both at once, on copies: the table's search and the count by layers, whose search for the
// first path may meet a failed part of the tree that the table takes faster. The first to finish
// stops the other; both give the same exact answer. They share the budget: the table grows to
// its part (TabellenAnteil) while the layers count; when they end without an answer (out of
// memory, or a count they cannot hold), they have given their memory back and the table goes
// on alone and may grow to the whole budget, unless the position has no solution: then the
// table stops, and the layers count alone with the whole budget if their need fits it; if not,
// the search stops with the sentence, as neither could end.
SchnellErgebnis Wettlauf(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    // Where the layers' part is too small for their sweep, the table has the whole budget
    // rather than half of it beside a count that cannot end.
    if (optionen.schichtBytes - TabellenAnteil(optionen) < SchichtenMindestens) {
        SchnellOptionen tabelle = optionen;
        tabelle.speicherBytes = std::min(optionen.speicherBytes, optionen.schichtBytes);
        return TabellenSuche(s, geloest, tabelle);
    }
    std::atomic<bool> tabelleHalt{false}, schichtenHalt{false}, fertig{false}, freigabe{false};
    std::atomic<int> sieger{0};  // 1 the table, 2 the layers
    Spielstand tabellenStand = s, schichtenStand = s;
    bool tabelleGeloest = false, schichtenGeloest = false;
    SchnellErgebnis tabellenErgebnis;
    std::exception_ptr tabellenFehler;
    SchnellOptionen tabelle = optionen;
    tabelle.abbruch = &tabelleHalt;
    tabelle.speicherBytes = optionen.schichtBytes;
    tabelle.vorerstBytes = TabellenAnteil(optionen);
    tabelle.freigabe = &freigabe;
    Mannschaft team(2);
    const bool gestartet = team.Starten([&] {
        try {
            tabellenErgebnis = TabellenSuche(tabellenStand, tabelleGeloest, tabelle);
            int frei = 0;
            if (!tabellenErgebnis.abgebrochen && sieger.compare_exchange_strong(frei, 1))
                schichtenHalt = true;
        } catch (...) {
            tabellenFehler = std::current_exception();
        }
    }) && team.Starten([&] {
        // passes the caller's abort on to both
        while (!fertig.load()) {
            if (optionen.abbruch != nullptr && optionen.abbruch->load()) {
                tabelleHalt = true;
                schichtenHalt = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    if (!gestartet) {
        tabelleHalt = true;
        fertig = true;
        team.Verabschieden();
        return NurSchichten(s, geloest, optionen);
    }

    // the table reports the tries; the layers only their stage
    SchichtOptionen schichten = SchichtOptionenFuer(optionen, false);
    schichten.abbruch = &schichtenHalt;
    schichten.speicherBytes = optionen.schichtBytes - tabelle.vorerstBytes;
    const SchichtErgebnis e = SucheSchichten(schichtenStand, schichtenGeloest, schichten);
    PlatteGescheitert(e, optionen);  // the table goes on
    int frei = 0;
    if (e.ausgang == SchichtAusgang::Fertig && sieger.compare_exchange_strong(frei, 2))
        tabelleHalt = true;
    // Out of memory beside the table: without a solution the table would have to walk the
    // whole failed tree, which it cannot end where the layers do not fit; with one it ends at
    // the first. The verdict, which counts nothing and takes a second or two, says which.
    bool allein = false;  // the layers count again, alone with the whole budget
    auto Hinweis = [&](const std::string& wie) {
        if (optionen.hinweis)
            optionen.hinweis("Die Zählung nach Schichten bräuchte etwa " +
                             schichten::Menge(e.benoetigtBytes) + ", neben der Tabelle sind " +
                             schichten::Menge(schichten.speicherBytes) + " frei; " + wie);
    };
    if (e.ausgang == SchichtAusgang::ZuWenigSpeicher && sieger.load() == 0 &&
        !schichtenHalt.load()) {
        RichterOptionen richten;
        richten.speicherBytes = schichten.speicherBytes;
        richten.faeden = StandardFaeden();
        Urteil urteil = Urteil::Abgebrochen;
        // without the memory for the verdict, the table goes on as with a solution
        try {
            urteil = Richter(richten).Urteilen(s, false, &schichtenHalt).urteil;
        } catch (...) {
        }
        if (urteil == Urteil::NichtLoesbar) {
            tabelleHalt = true;
            allein = true;
        } else {
            Hinweis("es sucht die Tabelle allein weiter, mit bis zu " +
                    schichten::Menge(optionen.schichtBytes) + ".");
        }
    }
    // the layers' memory is given back: the table may have it
    freigabe = true;
    if (sieger.load() != 2 && optionen.stufe) optionen.stufe(nullptr);
    fertig = true;
    team.Verabschieden();
    if (tabellenFehler && sieger.load() != 2 && !allein) std::rethrow_exception(tabellenFehler);
    if (allein && sieger.load() != 1) {
        // with a folder for the disk, the count alone may put its layers there
        if (optionen.plattenOrdner.empty() && e.benoetigtBytes > optionen.schichtBytes)
            ZuWenigSpeicher(e, optionen);
        Hinweis("die Stellung ist nicht lösbar, so zählt sie ohne die Tabelle weiter.");
        return NurSchichten(s, geloest, optionen);
    }

    if (sieger.load() == 2) {
        s = schichtenStand;
        geloest = schichtenGeloest;
        return AusSchichten(s, e);
    }
    s = tabellenStand;
    geloest = tabelleGeloest;
    return tabellenErgebnis;
}

}  // namespace

SchnellErgebnis SucheSchnell(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    geloest = false;
    if (!optionen.schichten || !SchichtenLohnen(s)) return TabellenSuche(s, geloest, optionen);
    // Without a solution the table would walk the whole tree: only the layers finish.
    if (!ZellklassenErlaubenLoesung(s)) return NurSchichten(s, geloest, optionen);
    return Wettlauf(s, geloest, optionen);
}

}  // namespace einsiedler
