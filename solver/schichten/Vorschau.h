// The outlook of a forward sweep: after each layer it packs, the size of the next layer, and from
// the growth of the layers so far the largest layer to come, the memory and disk the sweep will
// need at it and the time it will still take. The sweep begins no layer the outlook says cannot
// fit, so a tree far beyond the budget is refused while its layers are still small.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace einsiedler::schichten {

class Vorschau {
  public:
    // `zelleBytes`: a class in a packed layer; `fuellung`: the load of a growing layer's tables.
    Vorschau(std::size_t zelleBytes, double fuellung)
        : m_zelleBytes(zelleBytes), m_fuellung(fuellung) {}

    // A layer of `klassen` classes with `steine` pegs is packed; `neben`: what the sweep holds
    // beside it, with the inbox it will take. The time of the sweep counts from the first call.
    void Gepackt(std::uint64_t klassen, int steine, std::size_t neben);

    // The classes the next layer is guessed to have: the last grown by the guessed growth, at
    // least as many as the last.
    double Naechste() const { return static_cast<double>(m_klassen) * std::max(1.0, m_wachstum); }
    // The same where the layers shrink again: the last grown by the guessed growth. (Past the
    // largest layer of the French board's largest tree within 1 % of the layer to come.)
    double Geschaetzt() const { return static_cast<double>(m_klassen) * m_wachstum; }

    // Whether enough layers are seen for the projection to stand: the growth has fallen twice
    // and the last layer has some hundred thousand classes. Before that, none is made.
    bool Sicher() const { return m_gefallen >= 2 && m_klassen >= MindestKlassen; }

    // The memory of the sweep at its largest layer: the packed layer before it beside the
    // tables of the largest, what the sweep holds beside them, and a margin for what grows
    // beyond the guess. From the middle projection of the largest layer.
    std::size_t Bedarf() const;
    // The same without the margin, from the low projection: less than the sweep will need.
    // Where even this exceeds the budget, the tree cannot be counted within it.
    std::size_t Mindestens() const;
    // The disk the two largest layers would take, packed, if they were kept there.
    std::size_t Platte() const;
    // The seconds the rest of the sweep takes at the speed of the layers so far.
    double RestSekunden() const;

    // The sweep takes beyond the packed layer and the guessed tables at its largest layer the
    // inbox, the drain's buffers, counts beyond 64 bits and tables grown past their guess: on
    // the French board's centre start 1.4 times what the largest layer's classes take.
    static constexpr double Spielraum = 1.5;

  private:
    static constexpr std::uint64_t MindestKlassen = 100000;
    // The logarithm of the growth from layer to layer falls on its way to the largest layer,
    // the faster the nearer: on the French board by 0.07 at first up to 0.15, on the diamond
    // by 0.07 to 0.12. The middle projection lets it fall by the mean of the fall last seen and
    // the larger of that and MittlererFall; from the layers of 100,000 classes on it came
    // within 0.72 and 1.32 times the largest layer on the French and the diamond boards'
    // centre starts. The low projection lets it fall by SteilsterFall at least, faster than
    // any fall seen on either board, so that it stays below the largest layer (on the French
    // board's largest tree, with 6.9 GiB at its largest layer, it said at most 4.6 GiB before
    // that layer was near).
    static constexpr double MittlererFall = 0.14;
    static constexpr double SteilsterFall = 0.2;

    struct Ausblick {
        double groesste = 0;  // classes of the largest layer to come
        double rest = 0;      // classes of all layers still to come
    };
    // With the logarithm of the growth falling by `fall` a layer.
    Ausblick Hochrechnen(double fall) const;
    Ausblick Mittel() const;
    Ausblick Tief() const;
    std::size_t Speicher(double groesste) const;

    std::size_t m_zelleBytes;
    double m_fuellung;
    std::uint64_t m_klassen = 0;  // of the last layer packed
    std::uint64_t m_gesehen = 0;  // of all layers packed
    int m_steine = 0;             // pegs of the last layer
    double m_wachstum = 1.0;      // guessed for the next layer
    double m_vorWachstum = 0;     // seen from the one before to the last
    double m_roh = 1.0;           // seen from the last but one to the last
    double m_fall = 0;            // of the logarithm of the growth at the last layer
    int m_gefallen = 0;           // layers whose growth fell
    std::size_t m_neben = 0;
    double m_sekunden = 0;  // from the first layer packed to the last
    std::chrono::steady_clock::time_point m_anfang;
};

// "1.3 GiB", or "700 MiB" below a GiB.
std::string Menge(std::size_t bytes);
// Gigabytes of the disk with one decimal after a comma: "3,1".
std::string GB(std::uint64_t bytes);
// "40 Sekunden", "12 Minuten", "3 Stunden", "5 Tage": a time as the outlook knows it, roughly.
std::string Dauer(double sekunden);

}  // namespace einsiedler::schichten
