#include "solver/schichten/Schichtzaehlung.h"

#include <memory>
#include <new>
#include <vector>

#include "solver/Zellklassen.h"
#include "solver/bitbrett/Weg.h"
#include "solver/schichten/Konto.h"
#include "solver/schichten/Pfadsuche.h"
#include "solver/schichten/Vorschau.h"
#include "solver/schichten/Zaehlung.h"

namespace einsiedler {

namespace {

// Gigabytes with one decimal after a comma: "3,1".
std::string GB(std::uint64_t bytes) {
    const std::uint64_t zehntel = (bytes + 50'000'000) / 100'000'000;
    return std::to_string(zehntel / 10) + "," + std::to_string(zehntel % 10);
}

}  // namespace

std::string StandText(const SchichtStand& stand) {
    using schichten::Dauer;
    using schichten::Menge;
    const std::string stellungen = std::to_string(stand.stellungen) + " Stellungen";
    switch (stand.stufe) {
        case SchichtStufe::Pfadsuche: return "Lösungsweg, " + stellungen + " ohne Lösung";
        case SchichtStufe::Vorwaerts:
            return "Schicht " + std::to_string(stand.schicht) + " von " +
                   std::to_string(stand.schichten) + ", " +
                   (stand.platteBytes == 0 ? stellungen
                                           : GB(stand.platteBytes) + " von " +
                                                 GB(stand.platteRaum) + " GB auf der Platte") +
                   (stand.bedarfBytes == 0 ? std::string()
                                           : ", braucht etwa " + Menge(stand.bedarfBytes) +
                                                 ", noch etwa " + Dauer(stand.restSekunden));
        case SchichtStufe::Rueckwaerts:
            return "Rückwärts, Schicht " + std::to_string(stand.schicht) + " von " +
                   std::to_string(stand.schichten);
    }
    return stellungen;
}

std::string StatistikText(const SchichtStatistik& st) {
    std::string text;
    for (const SchichtStatistik::Schicht& schicht : st.schichten)
        text += "Steine " + std::to_string(schicht.steine) + ": " +
                std::to_string(schicht.stellungen) +
                (schicht.stellungen == 1 ? " Stellung, davon " : " Stellungen, davon ") +
                std::to_string(schicht.zielfaehig) + " mit Weg zum Ziel\n";
    text += "Stellungen: " + std::to_string(st.stellungen) + "\nSpiele: " + Dezimal(st.spiele) +
            "\nLösungen: " + Dezimal(st.loesungen) +
            "\nVersuche bis zum Ende: " + Dezimal(st.versuche) + "\n";
    return text;
}

namespace {

using namespace schichten;

SchichtErgebnis AusDurchlauf(const Durchlauf& d, const Konto& konto) {
    SchichtErgebnis e;
    e.ausgang = d.ausgang;
    e.stellungen = d.stellungen;
    e.benoetigtBytes = d.benoetigt;
    e.platteBedarf = d.platteBedarf;
    e.sekunden = d.sekunden;
    e.spitzenBytes = static_cast<std::size_t>(konto.spitze.load());
    e.meldung = d.meldung;
    e.teile = d.teile;
    e.ausgefallen = d.ausgefallen;
    e.platteBytes = d.platteBytes;
    return e;
}

void Melden(const SchichtOptionen& optionen, const SchichtErgebnis& e) {
    if (e.ausgang == SchichtAusgang::ZuWenigSpeicher && optionen.zuWenigSpeicher)
        optionen.zuWenigSpeicher(e.benoetigtBytes);
}

}  // namespace

SchichtErgebnis SucheSchichten(Spielstand& s, bool& geloest, const SchichtOptionen& optionen) {
    geloest = false;
    SchichtErgebnis ergebnis;
    if (bitbrett::LoecherZaehlen(s) > HoechstLoecher) {
        ergebnis.ausgang = SchichtAusgang::NichtZaehlbar;
        return ergebnis;
    }
    if (s.ZugAnzahl == 0) {
        s.Versuche = 0;
        return ergebnis;
    }
    Konto konto;
    konto.budget = optionen.speicherBytes;
    if (optionen.abbruch != nullptr && optionen.abbruch->load()) {
        ergebnis.ausgang = SchichtAusgang::Abgebrochen;
        return ergebnis;
    }

    std::vector<Saat> saaten;
    const Form zaehlForm(s, bitbrett::Symmetrien::Alle);
    const bool klassenErlauben = ZellklassenErlaubenLoesung(s);
    std::vector<bitbrett::Zug> pfad;
    std::uint64_t pfadStellungen = 0;
    if (klassenErlauben) {
        // The tries of the whole tree do not depend on the target; the search for the path does.
        const Form pfadForm(s, bitbrett::Symmetrien::ZielTreu);
        std::unique_ptr<Pfadsuche> suche;
        try {
            suche = std::make_unique<Pfadsuche>(pfadForm, optionen, konto, s.ZugAnzahl);
        } catch (const std::bad_alloc&) {
            ergebnis.ausgang = SchichtAusgang::ZuWenigSpeicher;
            ergebnis.benoetigtBytes = optionen.speicherBytes + 1;
            Melden(optionen, ergebnis);
            return ergebnis;
        }
        const bool gefunden = suche->Suchen();
        if (suche->Abgebrochen()) {
            ergebnis.ausgang = SchichtAusgang::Abgebrochen;
            return ergebnis;
        }
        pfadStellungen = suche->Stellungen();
        if (gefunden) {
            saaten = suche->Saaten();
            for (int stufe = 1; stufe <= s.ZugAnzahl; ++stufe) {
                const Sprung& sp = suche->Schritt(stufe);
                pfad.push_back({sp.vonFeld, sp.ueberFeld, sp.nachFeld, sp.richtung});
            }
        }
    }
    const bool mitLoesung = !pfad.empty();
    if (!mitLoesung) saaten = {{__builtin_popcountll(zaehlForm.start), zaehlForm.start}};

    Zaehlung zaehlung(zaehlForm, optionen, konto);
    const Durchlauf d = zaehlung.Vorwaerts(saaten, false);
    ergebnis = AusDurchlauf(d, konto);
    ergebnis.stellungen += pfadStellungen;
    ergebnis.durchKlassen = !klassenErlauben;
    Melden(optionen, ergebnis);
    // after an abort: the tries of the layers counted so far
    if (d.ausgang == SchichtAusgang::Abgebrochen) ergebnis.versuche = d.summe;
    if (d.ausgang != SchichtAusgang::Fertig) return ergebnis;

    // The seeds count themselves: each is a try. The start is none; each move of the path is.
    ergebnis.versuche = mitLoesung ? d.summe + static_cast<Zaehler128>(s.ZugAnzahl) : d.summe - 1;
    s.Versuche = static_cast<std::uint64_t>(ergebnis.versuche);
    if (!mitLoesung) return ergebnis;
    bitbrett::WegEintragen(s, [&](int stufe) { return pfad[stufe - 1]; });
    geloest = true;
    return ergebnis;
}

SchichtStatistik StatistikZaehlen(const Spielstand& s, const SchichtOptionen& optionen,
                                  const std::function<void(const schichten::Ablage&)>& abgelegt) {
    SchichtStatistik st;
    if (bitbrett::LoecherZaehlen(s) > HoechstLoecher) {
        st.ausgang = SchichtAusgang::NichtZaehlbar;
        return st;
    }
    Konto konto;
    konto.budget = optionen.speicherBytes;
    const Form form(s, bitbrett::Symmetrien::ZielTreu);
    Zaehlung zaehlung(form, optionen, konto);
    Durchlauf d = zaehlung.Vorwaerts({{__builtin_popcountll(form.start), form.start}}, true);
    if (d.ausgang == SchichtAusgang::Fertig && !zaehlung.Rueckwaerts(d, abgelegt))
        d.ausgang = SchichtAusgang::Abgebrochen;
    st.ausgang = d.ausgang;
    st.spitzenBytes = static_cast<std::size_t>(konto.spitze.load());
    st.benoetigtBytes = d.benoetigt;
    st.meldung = d.meldung;
    st.platteBedarf = d.platteBedarf;
    st.sekunden = d.sekunden;
    if (st.ausgang == SchichtAusgang::ZuWenigSpeicher && optionen.zuWenigSpeicher)
        optionen.zuWenigSpeicher(st.benoetigtBytes);
    if (st.ausgang != SchichtAusgang::Fertig) return st;
    st.schichten = d.schichten;
    st.stellungen = d.stellungen;
    st.spiele = d.spiele;
    st.loesungen = d.loesungen;
    st.versuche = d.summe - 1;
    return st;
}

}  // namespace einsiedler
