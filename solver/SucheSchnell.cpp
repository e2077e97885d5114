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

// "1.3 GiB", or "700 MiB" below a GiB.
std::string Menge(std::size_t bytes) {
    char text[40];
    if (bytes >= (std::size_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    else
        std::snprintf(text, sizeof text, "%zu MiB", (bytes + (1 << 20) - 1) >> 20);
    return text;
}

// Where the count by layers runs out of memory, the table's search cannot end either: without
// a solution (by the classes) it has to walk the whole tree, and with one the layers have found
// the path and ran out counting the trees before it, which the table would walk as well, on
// the boards larger than the English alone, with a table that holds a fraction of them.
[[noreturn]] void ZuWenigSpeicher(std::size_t benoetigt, std::size_t budget) {
    throw Meldungsfehler("Zu wenig Speicher: die Zählung nach Schichten bräuchte etwa " +
                         Menge(benoetigt) + ", erlaubt sind " + Menge(budget) + " (--speicher).");
}

SchichtOptionen SchichtOptionenFuer(const SchnellOptionen& optionen, bool mitVersuchen) {
    SchichtOptionen schicht;
    schicht.speicherBytes = optionen.schichtBytes;
    schicht.faeden = AlleFaeden();
    schicht.abbruch = optionen.abbruch;
    schicht.fortschritt = [&optionen, mitVersuchen](const SchichtStand& stand) {
        if (optionen.stufe) optionen.stufe(StandText(stand));
        if (mitVersuchen && optionen.fortschritt)
            optionen.fortschritt(stand.versuche, stand.stellungen);
    };
    return schicht;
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

// The count by layers alone, with the whole budget; the table searches when the count cannot
// hold a count of tries.
SchnellErgebnis NurSchichten(Spielstand& s, bool& geloest, const SchnellOptionen& optionen) {
    const SchichtErgebnis e = SucheSchichten(s, geloest, SchichtOptionenFuer(optionen, true));
    if (optionen.stufe && e.ausgang != SchichtAusgang::Fertig) optionen.stufe("");
    if (e.ausgang == SchichtAusgang::ZuWenigSpeicher)
        ZuWenigSpeicher(e.benoetigtBytes, optionen.schichtBytes);
    if (e.ausgang != SchichtAusgang::NichtZaehlbar) return AusSchichten(s, e);
    return TabellenSuche(s, geloest, optionen);
}

// The table's part of the budget in the race: its own budget, at most half the whole, as the
// power of two it rounds that down to. The layers have the rest.
std::size_t TabellenAnteil(const SchnellOptionen& optionen) {
    return std::bit_floor(std::min(optionen.speicherBytes, optionen.schichtBytes / 2));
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
    tabelle.speicherBytes = TabellenAnteil(optionen);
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
    schichten.speicherBytes = optionen.schichtBytes - TabellenAnteil(optionen);
    const SchichtErgebnis e = SucheSchichten(schichtenStand, schichtenGeloest, schichten);
    int frei = 0;
    if (e.ausgang == SchichtAusgang::Fertig && sieger.compare_exchange_strong(frei, 2))
        tabelleHalt = true;
    // out of memory beside the table: the table stops (see ZuWenigSpeicher), and the layers
    // count again with the whole budget, unless that is too small as well
    const bool voll = e.ausgang == SchichtAusgang::ZuWenigSpeicher;
    if (voll) tabelleHalt = true;
    if (sieger.load() != 2 && optionen.stufe) optionen.stufe("");
    fertig = true;
    team.Verabschieden();
    if (tabellenFehler && sieger.load() != 2) std::rethrow_exception(tabellenFehler);
    if (voll && sieger.load() != 1) {
        if (e.benoetigtBytes > optionen.schichtBytes)
            ZuWenigSpeicher(e.benoetigtBytes, optionen.schichtBytes);
        if (optionen.hinweis)
            optionen.hinweis("Die Zählung nach Schichten bräuchte etwa " + Menge(e.benoetigtBytes) +
                             ", neben der Tabelle sind " + Menge(schichten.speicherBytes) +
                             " frei; sie zählt ohne die Tabelle weiter.");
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
