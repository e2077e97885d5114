// The fast variant chooses its engine per position: the table search answers the English board
// and smaller ones in a second; where the table would walk a whole tree without a solution only
// the count by layers finishes, and where both may, they race and the first exact answer wins.
#include "solver/SucheSchnell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "solver/Zellklassen.h"
#include "solver/bitbrett/Form.h"
#include "solver/maschine/Mannschaft.h"
#include "solver/tabelle/Tabellensuche.h"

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

SchichtOptionen SchichtOptionenFuer(const SchnellOptionen& optionen, bool mitVersuchen) {
    SchichtOptionen schicht;
    schicht.speicherBytes = optionen.schichtBytes;
    schicht.plattenOrdner = optionen.plattenOrdner;
    schicht.faeden = AlleFaeden();
    schicht.abbruch = optionen.abbruch;
    schicht.fortschritt = [&optionen, mitVersuchen](const SchichtStand& stand) {
        if (optionen.stufe) optionen.stufe(StandText(stand));
        if (mitVersuchen && optionen.fortschritt)
            optionen.fortschritt(stand.versuche, stand.stellungen);
    };
    schicht.zuWenigSpeicher = [&optionen](std::size_t bytes) {
        if (!optionen.hinweis) return;
        char text[200];
        std::snprintf(text, sizeof text,
                      "Die Zählung nach Schichten bräuchte etwa %.1f GiB, erlaubt sind %.1f GiB; "
                      "es sucht die Tabelle.",
                      bytes / 1073741824.0, optionen.schichtBytes / 1073741824.0);
        optionen.hinweis(text);
    };
    return schicht;
}

// Not counted, for want of memory, disk or bits: the table searches instead. A disk that failed
// says so first.
bool Unfertig(const SchichtErgebnis& e, const SchnellOptionen& optionen) {
    if (e.ausgang == SchichtAusgang::PlatteFehler && optionen.hinweis)
        optionen.hinweis(e.meldung + " Es sucht die Tabelle.");
    return e.ausgang == SchichtAusgang::ZuWenigSpeicher ||
           e.ausgang == SchichtAusgang::NichtZaehlbar || e.ausgang == SchichtAusgang::PlatteFehler;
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

// The count by layers alone; the table searches when it cannot count.
SchnellErgebnis NurSchichten(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    const SchichtErgebnis e = SucheSchichten(s, geloest, SchichtOptionenFuer(optionen, true));
    if (!Unfertig(e, optionen)) return AusSchichten(s, e);
    if (optionen.stufe) optionen.stufe("");
    return TabellenSuche(s, geloest, optionen);
}

// Both at once, on copies: the table's search and the count by layers, whose search for the
// first path may meet a failed part of the tree that the table takes faster. The first to finish
// stops the other; both give the same exact answer.
SchnellErgebnis Wettlauf(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    std::atomic<bool> tabelleHalt{false}, schichtenHalt{false}, fertig{false};
    std::atomic<int> sieger{0};  // 1 the table, 2 the layers
    Spielstand tabellenStand = s, schichtenStand = s;
    bool tabelleGeloest = false, schichtenGeloest = false;
    SchnellErgebnis tabellenErgebnis;
    std::exception_ptr tabellenFehler;
    SchnellOptionen tabelle = optionen;
    tabelle.abbruch = &tabelleHalt;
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
    // the table's memory is part of the budget
    schichten.speicherBytes =
        std::max(optionen.schichtBytes / 4,
                 optionen.schichtBytes - std::min(optionen.schichtBytes, optionen.speicherBytes));
    const SchichtErgebnis e = SucheSchichten(schichtenStand, schichtenGeloest, schichten);
    Unfertig(e, optionen);  // the table goes on; a failed disk says so
    int frei = 0;
    if (e.ausgang == SchichtAusgang::Fertig && sieger.compare_exchange_strong(frei, 2))
        tabelleHalt = true;
    if (sieger.load() != 2 && optionen.stufe) optionen.stufe("");
    fertig = true;
    team.Verabschieden();
    if (tabellenFehler && sieger.load() != 2) std::rethrow_exception(tabellenFehler);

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
