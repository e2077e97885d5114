/*
 * Answers from the table first; an empty optional is the signal that falls through to the judge's
 * search, the only step that gets the abort flag.
 */
#include "solver/loesbar/Tabellenurteil.h"

namespace einsiedler {

std::optional<UrteilErgebnis> TabellenUrteil(const Loesungstabelle& tabelle, const Spielstand& s,
                                             bool abstammend, bool mitTipp) {
    if (!tabelle.Passt(s)) return std::nullopt;
    const Auskunft auskunft = tabelle.Nachsehen(s, abstammend);
    // Unbekannt has to leave here: the assignment below turns everything except Loesbar into
    // NichtLoesbar, so an unknown position would count as lost.
    if (auskunft == Auskunft::Unbekannt) return std::nullopt;
    UrteilErgebnis e;
    e.urteil = auskunft == Auskunft::Loesbar ? Urteil::Loesbar : Urteil::NichtLoesbar;
    if (mitTipp && e.urteil == Urteil::Loesbar) e.tipp = tabelle.Tipp(s);
    return e;
}

UrteilErgebnis UrteilenMitTabelle(const Loesungstabelle* tabelle, bool abstammend, Richter& richter,
                                  const Spielstand& s, bool mitTipp,
                                  const std::atomic<bool>* abbruch) {
    if (tabelle != nullptr)
        if (const auto e = TabellenUrteil(*tabelle, s, abstammend, mitTipp)) return *e;
    return richter.Urteilen(s, mitTipp, abbruch);
}

}  // namespace einsiedler
