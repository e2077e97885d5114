// Pagoda weights of the verdict: a weight for each hole such that no jump raises the summed
// weight of a position. A position that weighs less than one peg on a goal cell can never reach
// that cell. Kept per hole and per jump (the change a jump makes), for the search to add.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "solver/bitbrett/Form.h"

namespace einsiedler::urteil {

// Pagoda weights in fixed point: 1 is this many units.
constexpr std::int64_t PagodenEins = std::int64_t{1} << 32;
// Conway's weight towards all goal cells and towards each of them (a shape of at most 9 x 9
// cells has at most nine cells of one class), and the weights made for positions met.
constexpr int HoechstPagoden = 64;

// The weights of one position.
struct Gewichte {
    std::array<std::int64_t, HoechstPagoden> w;
};

struct Lochsprung {
    int von, ueber, nach;
};

// The weights in fixed point, every landing weight lowered that a jump would raise until none
// does (rounding may break a jump's inequality by a unit); nothing when a weight is too large to
// add up, or negative unless `negativ` allows it. What it returns keeps every jump's inequality
// exactly.
std::optional<std::vector<std::int64_t>> PagodeRunden(const std::vector<double>& w,
                                                      const std::vector<Lochsprung>& spruenge,
                                                      bool negativ = false);

// Weights, each with the goal cells it rules out (bits of the list of goal cells) and the least
// weight of those: a position that weighs less can reach none of them.
struct Pagoden {
    int anzahl = 0;
    std::vector<std::array<std::int64_t, HoechstPagoden>> wert;       // [hole][k]
    std::vector<std::array<std::int64_t, HoechstPagoden>> aenderung;  // [jump][k]
    std::array<std::int64_t, HoechstPagoden> schwelle{};
    std::array<std::uint16_t, HoechstPagoden> ziele{};

    // Conway's weight for the goal cells `zielListe` (holes at the cells `feldVon`): the golden
    // ratio's inverse to the power of the distance to the nearest goal cell. A jump towards that
    // cell keeps the sum, every other jump lowers it, and one peg on a goal cell weighs 1. With
    // several goal cells also one such weight for each of them, which together rule out more:
    // a position must reach one of them. ordnung[t] gets the weight that heads for cell t; the
    // first weight heads for all of them.
    static Pagoden Conway(const std::vector<int>& feldVon, const std::vector<Lochsprung>& spruenge,
                          const std::vector<int>& zielListe, std::vector<int>& ordnung);

    template <typename B>
    void Wiegen(B stellung, Gewichte& g) const {
        for (int k = 0; k < anzahl; ++k) {
            std::int64_t summe = 0;
            for (B rest = stellung; rest != 0; rest &= rest - 1)
                summe += wert[bitbrett::NiedrigstesBit(rest)][k];
            g.w[k] = summe;
        }
    }
    void Nachher(const Gewichte& eltern, std::size_t j, Gewichte& g) const {
        for (int k = 0; k < anzahl; ++k)
            g.w[k] = eltern.w[k] + aenderung[j][k];
    }
    // Every goal cell of `maske` is ruled out by some weight.
    bool Widerlegt(const Gewichte& g, std::uint16_t maske) const {
        std::uint16_t aus = 0;
        for (int k = 0; k < anzahl; ++k)
            if (g.w[k] < schwelle[k]) aus |= ziele[k];
        return (aus & maske) == maske;
    }

    // Takes weights rounded and mended, when they rule out their goal cells at all and there is
    // room; true then. Weights of either sign (`negativ`) rule out any position that weighs less
    // than a peg on the goal cell, whatever that weighs.
    bool Aufnehmen(const std::vector<double>& w, std::uint16_t zielBits,
                   const std::vector<Lochsprung>& spruenge, const std::vector<int>& zielListe,
                   bool negativ = false);
};

}  // namespace einsiedler::urteil
