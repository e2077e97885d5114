/*
 * Both fakes log the request first, then use up one scripted answer, so even a request that finds
 * its queue empty is on record.
 */
#include "tests/ui/Attrappen.h"

namespace einsiedler {

Knopf MeldungenAttrappe::zeigen(MeldungsArt art, const QString& text, Knoepfe knoepfe) {
    gezeigt.append({art, text, knoepfe});
    // Runs before the queue is checked, so the callback can still push the answer to this very
    // box.
    if (beimZeigen) beimZeigen(gezeigt.last());
    if (antworten.empty()) return StandardKnopf(knoepfe);
    const Knopf antwort = antworten.front();
    antworten.pop_front();
    return antwort;
}

QStringList MeldungenAttrappe::texte() const {
    QStringList liste;
    for (const auto& e : gezeigt)
        liste << e.text;
    return liste;
}

std::optional<QString> DialogeAttrappe::Antwort(bool speichern, const Dateiwahl& wahl) {
    Fragen.push_back({speichern, wahl});
    if (m_antworten.empty()) return std::nullopt;
    // Copied, since pop_front destroys the element; a scripted cancel is used up like a file.
    const Vorrat antwort = m_antworten.front();
    m_antworten.pop_front();
    if (antwort.Abbruch) return std::nullopt;
    return antwort.Datei;
}

}  // namespace einsiedler
