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
    // `zelleBytes`: a class in a packed layer; `fuellung`: the load of a growing layer's tables;
    // `faecher`: the buckets of a layer, their rests spread over `spanne` values (which sets
    // the bytes of the rests in the compact form, Kompakt.h).
    Vorschau(std::size_t zelleBytes, double fuellung, double faecher, double spanne)
        : m_zelleBytes(zelleBytes), m_fuellung(fuellung), m_faecher(faecher), m_spanne(spanne) {}

    // A layer of `klassen` classes with `steine` pegs is packed; `neben`: what the sweep holds
    // beside it, with the inbox it will take; `zahlBytes`, `zahlBits`: the bytes its counts take
    // in the compact form and the bits of their binary digits, summed over its classes. The time
    // of the sweep counts from the first call.
    void Gepackt(std::uint64_t klassen, int steine, std::size_t neben, std::uint64_t zahlBytes,
                 std::uint64_t zahlBits);

    // The classes the next layer is guessed to have: the last grown by the guessed growth, at
    // least as many as the last.
    double Naechste() const { return static_cast<double>(m_klassen) * std::max(1.0, m_wachstum); }
    // The same where the layers shrink again: the last grown by the guessed growth. (Past the
    // largest layer of the French board's largest tree within 1 % of the layer to come.)
    double Geschaetzt() const { return static_cast<double>(m_klassen) * m_wachstum; }

    // Whether enough layers are seen for the projection to stand: the growth has fallen twice
    // and the last layer has some hundred thousand classes. Before that, none is made.
    bool Sicher() const { return m_gefallen >= 2 && m_klassen >= MindestKlassen; }

    // The memory of the sweep at its largest layer in one part: the layer before it packed
    // compactly (as the sweep packs it where the tables of the largest do not fit beside its
    // cells) beside the tables of the largest, what the sweep holds beside them, and a margin
    // for what grows beyond the guess. From the middle projection of the largest layer.
    std::size_t Bedarf() const;
    // The same without the margin, from the low projection: less than the sweep needs to build
    // its largest layer in one part. Where even this exceeds the budget, the sweep could build
    // it in memory only in parts, each a sweep over the whole parent, holding the parent and the
    // parts done compactly beside the tables of a part (on the French board's hole 57 without
    // target those two layers alone take 2.8 GB): the sweep without a disk refuses it then.
    std::size_t Mindestens() const;
    // The disk the two largest neighbouring layers take in the compact form, with a margin: a
    // sweep with its layers on the disk holds the parent and the child there at once.
    std::size_t Platte() const;
    // The same without the margin, from the low projection: less than those two layers take. A
    // disk with less room than this holds them only where the memory holds one of them.
    std::size_t PlatteMindestens() const;
    // The bytes of a layer of `klassen` classes in the compact form, its counts taking
    // `zahlBytes` bytes each on average.
    double KompaktBytes(double klassen, double zahlBytes) const;
    // The seconds the rest of the sweep takes at the speed of the layers so far.
    double RestSekunden() const;

    // The sweep takes beyond the packed layer and the guessed tables at its largest layer the
    // inbox, the drain's buffers, counts beyond 64 bits and tables grown past their guess: on
    // the French board's centre start, in one part with the parent packed compactly, 1.4 times
    // what the outlook reckons without the margin (1.47 GiB at most).
    static constexpr double Spielraum = 1.5;
    // The disk figure's margin beyond the middle projection of its two layers. On the French
    // board's centre start and its hole 57 without target, from the layers of 20 million
    // classes on, it came within 1.2 and 1.37 times what their two largest layers take
    // compactly (0.70 and 2.84 GB); from those of 100,000 classes on, within 1.2 and 2.6 times.
    static constexpr double PlattenSpielraum = 1.25;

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
        double groesste = 0;       // classes of the largest layer to come
        double groessteBytes = 0;  // its compact form
        double paar = 0;           // the compact form of the largest two neighbouring layers
        double rest = 0;           // classes of all layers still to come
    };
    // With the logarithm of the growth falling by `fall` a layer.
    Ausblick Hochrechnen(double fall) const;
    Ausblick Mittel() const;
    Ausblick Tief() const;
    std::size_t Speicher(const Ausblick& a) const;

    std::size_t m_zelleBytes;
    double m_fuellung;
    double m_faecher, m_spanne;
    std::uint64_t m_klassen = 0;  // of the last layer packed
    std::uint64_t m_gesehen = 0;  // of all layers packed
    int m_steine = 0;             // pegs of the last layer
    double m_wachstum = 1.0;      // guessed for the next layer
    double m_vorWachstum = 0;     // seen from the one before to the last
    double m_roh = 1.0;           // seen from the last but one to the last
    double m_fall = 0;            // of the logarithm of the growth at the last layer
    int m_gefallen = 0;           // layers whose growth fell
    std::size_t m_neben = 0;
    // The counts of the last layer: bytes in the compact form and bits, each on average, and
    // the bits' growth from the layer before. The bits grow by what the paths to a layer grow
    // beyond its classes, the bytes by a seventh of that.
    double m_zahlBytes = 1, m_zahlBits = 1, m_bitsZuwachs = 0;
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
