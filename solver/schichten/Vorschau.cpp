#include "solver/schichten/Vorschau.h"

#include "solver/schichten/Kompakt.h"
#include "solver/schichten/Schichtzaehlung.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace einsiedler::schichten {

namespace {

std::size_t Bytes(double bytes) {
    return bytes < 0x1p62 ? static_cast<std::size_t>(bytes) : std::size_t{1} << 62;
}

}  // namespace

// The growth from layer to layer falls at a steady rate towards the largest layer: the next is
// guessed from the last growth, lowered by its last fall.
void Vorschau::Gepackt(std::uint64_t klassen, int steine, std::size_t neben,
                       std::uint64_t zahlBytes, std::uint64_t zahlBits) {
    const auto jetzt = std::chrono::steady_clock::now();
    if (m_steine == 0) m_anfang = jetzt;
    const std::uint64_t vorher = m_klassen;
    const double roh = vorher > 0 ? static_cast<double>(klassen) / vorher : 1.0;
    // the next layer: the last growth, lowered by its last fall
    double wachstum = roh;
    if (m_vorWachstum > 0 && roh < m_vorWachstum) {
        wachstum *= roh / m_vorWachstum;
        ++m_gefallen;
    }
    m_fall = m_vorWachstum > 0 && roh > 0 ? std::log(m_vorWachstum / roh) : 0.0;
    m_vorWachstum = vorher > 0 ? roh : 0.0;
    m_roh = roh;
    m_wachstum = wachstum;
    if (klassen > 0) {
        const double bits = static_cast<double>(zahlBits) / static_cast<double>(klassen);
        m_bitsZuwachs = vorher > 0 ? bits - m_zahlBits : 0.0;
        m_zahlBits = bits;
        m_zahlBytes = static_cast<double>(zahlBytes) / static_cast<double>(klassen);
    }
    m_klassen = klassen;
    m_gesehen += klassen;
    m_steine = steine;
    m_neben = neben;
    m_sekunden = std::chrono::duration<double>(jetzt - m_anfang).count();
}

// The layers to come grow by the last growth seen, its logarithm falling by `fall` a layer,
// past the largest layer as the layers shrink again, down to the layer of two pegs. The bits of
// their counts grow as the paths to them did at the last layer beyond their classes' growth.
Vorschau::Ausblick Vorschau::Hochrechnen(double fall) const {
    Ausblick a;
    double schicht = static_cast<double>(m_klassen);
    double zahlBytes = m_zahlBytes;
    double bytes = KompaktBytes(schicht, zahlBytes);
    a.groesste = schicht;
    a.groessteBytes = bytes;
    a.paar = bytes;
    double wachstum = m_roh;
    const double wege = m_bitsZuwachs + std::log2(std::max(m_roh, 1e-9));
    const double faktor = std::exp(-fall);
    for (int steine = m_steine - 1; steine > 1 && schicht >= 1; --steine) {
        wachstum *= faktor;
        schicht *= wachstum;
        zahlBytes = std::min(zahlBytes + std::max(0.0, wege - std::log2(wachstum)) / 7,
                             static_cast<double>(HoechstZahlBytes));
        const double vorher = bytes;
        bytes = KompaktBytes(schicht, zahlBytes);
        a.paar = std::max(a.paar, vorher + bytes);
        if (schicht > a.groesste) {
            a.groesste = schicht;
            a.groessteBytes = bytes;
        }
        a.rest += schicht;
    }
    return a;
}

Vorschau::Ausblick Vorschau::Mittel() const {
    const double gesehen = std::max(m_fall, 0.0);
    return Hochrechnen((gesehen + std::max(gesehen, MittlererFall)) / 2);
}

Vorschau::Ausblick Vorschau::Tief() const {
    return Hochrechnen(std::max(m_fall, SteilsterFall));
}

double Vorschau::KompaktBytes(double klassen, double zahlBytes) const {
    return m_faecher * RestBytesImMittel(klassen / m_faecher, m_spanne) + klassen * zahlBytes;
}

// At the largest layer: the one before it in the compact form (taken at the largest's size and
// counts) and the largest's own tables, beside what the sweep holds besides.
std::size_t Vorschau::Speicher(const Ausblick& a) const {
    return Bytes(static_cast<double>(m_neben) + a.groessteBytes +
                 a.groesste * static_cast<double>(m_zelleBytes) / m_fuellung);
}

std::size_t Vorschau::Mindestens() const {
    return Speicher(Tief());
}

std::size_t Vorschau::Bedarf() const {
    return Bytes(static_cast<double>(Speicher(Mittel())) * Spielraum);
}

std::size_t Vorschau::Platte() const {
    return Bytes(Mittel().paar * PlattenSpielraum);
}

std::size_t Vorschau::PlatteMindestens() const {
    return Bytes(Tief().paar);
}

double Vorschau::RestSekunden() const {
    if (m_gesehen == 0) return 0;
    return Mittel().rest * m_sekunden / static_cast<double>(m_gesehen);
}

std::string Menge(std::size_t bytes) {
    char text[40];
    if (bytes >= (std::size_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    else
        std::snprintf(text, sizeof text, "%zu MiB", (bytes + (1 << 20) - 1) >> 20);
    return text;
}

std::string GB(std::uint64_t bytes) {
    const std::uint64_t zehntel = (bytes + 50'000'000) / 100'000'000;
    return std::to_string(zehntel / 10) + "," + std::to_string(zehntel % 10);
}

std::string Dauer(double sekunden) {
    auto text = [](double zahl, const char* einzahl, const char* mehrzahl) {
        const long n = std::max(1L, std::lround(zahl));
        return std::to_string(n) + " " + (n == 1 ? einzahl : mehrzahl);
    };
    if (sekunden < 90) return text(sekunden, "Sekunde", "Sekunden");
    if (sekunden < 90 * 60) return text(sekunden / 60, "Minute", "Minuten");
    if (sekunden < 48 * 3600) return text(sekunden / 3600, "Stunde", "Stunden");
    return text(sekunden / 86400, "Tag", "Tage");
}

}  // namespace einsiedler::schichten

namespace einsiedler {

std::string ZuWenigSpeicherText(const SchichtErgebnis& e, std::size_t erlaubtBytes,
                                const std::filesystem::path& platte, bool optionenNennen) {
    using schichten::Dauer;
    using schichten::Menge;
    std::string satz = "Zu wenig Speicher: die Zählung nach Schichten bräuchte etwa " +
                       Menge(e.benoetigtBytes) + ", erlaubt sind " + Menge(erlaubtBytes) +
                       (optionenNennen ? " (--speicher)." : ".");
    if (e.sekunden > 0) satz += " Sie würde etwa " + Dauer(e.sekunden) + " dauern.";
    // With a folder the layers went to the disk as far as needed: the memory did not hold the
    // tables of a part of a layer beside the rest. Without one, the disk is the way out.
    if (!platte.empty())
        satz +=
            " Auch mit den Schichten auf der Platte fasst der Speicher die Teile einer "
            "Schicht nicht.";
    else if (e.platteBedarf > 0 && optionenNennen)
        satz += " Mit --platte legt sie ihre Schichten auf die Platte und bräuchte dort etwa " +
                Menge(e.platteBedarf) + ".";
    return satz;
}

}  // namespace einsiedler
