// What the table search knows of the board, the same for every thread: the shared form of the
// board with all its symmetries, the images of the start, and the orbit of the target under the
// symmetries. Whether an image of a position has a solution depends on the target; for that an
// entry of the table keeps which cells of the target's orbit a last peg can reach from it, and
// `hin` and `zurueck` carry such a set from a position to its image k and back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/Brett.h"
#include "solver/bitbrett/Form.h"

namespace einsiedler::tabelle {

using bitbrett::HoechstSymmetrien;

template <typename B>
struct Aufbau : bitbrett::Form<B> {
    std::vector<B> startBilder;  // [k]: image k of the start
    std::vector<int> orbit;      // hole indices, the target first
    B orbitMaske = 0;
    std::array<std::array<std::uint8_t, 256>, HoechstSymmetrien> hin{}, zurueck{};
    int zuege = 0;

    explicit Aufbau(const Spielstand& s);

    // The cells of the target's orbit that hold a peg, as a set over orbit.
    std::uint8_t OrbitMenge(B stellung) const {
        std::uint8_t menge = 0;
        for (std::size_t i = 0; i < orbit.size(); ++i)
            if ((stellung >> orbit[i]) & 1) menge |= static_cast<std::uint8_t>(1u << i);
        return menge;
    }
};

extern template struct Aufbau<std::uint64_t>;
extern template struct Aufbau<Lochbits>;

}  // namespace einsiedler::tabelle
