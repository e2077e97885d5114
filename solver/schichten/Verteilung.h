// A count by layers spread over the processes of a job. Each process (rank) owns the buckets
// whose number modulo the number of ranks is its own: it holds their classes, sweeps them as
// parents and sends every child to the owner of the child's bucket. The single process owns every
// bucket and sends nothing. The exchange itself (MPI, say) lives outside the library; the count
// sees only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/Zaehler.h"
#include "solver/schichten/Postfach.h"

namespace einsiedler::schichten {

class Verteilung {
  public:
    virtual ~Verteilung() = default;

    virtual int Rang() const = 0;
    virtual int Raenge() const = 0;
    bool Eigen(std::size_t fach) const {
        return static_cast<int>(fach % static_cast<std::size_t>(Raenge())) == Rang();
    }

    // Every rank calls these in the same order, or the job waits for ever.
    // Sends each of `fremde` to the owner of its bucket; `eigene` gets what the others sent here.
    virtual void Tauschen(const std::vector<Postfach::Brief>& fremde,
                          std::vector<Postfach::Brief>& eigene) = 0;
    // The same for cells that come grouped by bucket, without a bucket number each: `raus` holds
    // those for the buckets of other ranks, by the rank that owns the bucket and then by bucket,
    // `rausJeFach[f]` of them for bucket f (one entry per bucket, 0 for this rank's own). `rein`
    // gets those sent here, by the rank they come from and then by bucket, `reinJeFach[r *
    // buckets + f]` of them from rank r for bucket f (0 where f is not this rank's).
    virtual void ZellenTauschen(const std::vector<Postfach::Zelle>& raus,
                                const std::vector<std::uint64_t>& rausJeFach,
                                std::vector<Postfach::Zelle>& rein,
                                std::vector<std::uint64_t>& reinJeFach) = 0;
    virtual std::uint64_t Summe(std::uint64_t wert) = 0;
    virtual Zaehler128 Summe(Zaehler128 wert) = 0;
    virtual std::uint64_t Oder(std::uint64_t bits) = 0;      // the bits set on any rank
    virtual std::uint64_t Kleinste(std::uint64_t wert) = 0;  // the least of any rank
    virtual std::uint64_t Groesste(std::uint64_t wert) = 0;  // the most of any rank
    // Word by word, the bits set on any rank, in place; every rank gives as many words.
    virtual void Vereinigen(std::vector<std::uint64_t>& bits) = 0;

    // After the children of the layer of `steine` pegs and `klassen` classes (on all ranks) are
    // all with their ranks.
    virtual void SchichtFertig(int steine, std::uint64_t klassen) {
        (void)steine;
        (void)klassen;
    }
};

// The single process.
class Allein final : public Verteilung {
  public:
    int Rang() const override { return 0; }
    int Raenge() const override { return 1; }
    void Tauschen(const std::vector<Postfach::Brief>&, std::vector<Postfach::Brief>&) override {}
    void ZellenTauschen(const std::vector<Postfach::Zelle>&, const std::vector<std::uint64_t>&,
                        std::vector<Postfach::Zelle>&, std::vector<std::uint64_t>&) override {}
    std::uint64_t Summe(std::uint64_t wert) override { return wert; }
    Zaehler128 Summe(Zaehler128 wert) override { return wert; }
    std::uint64_t Oder(std::uint64_t bits) override { return bits; }
    std::uint64_t Kleinste(std::uint64_t wert) override { return wert; }
    std::uint64_t Groesste(std::uint64_t wert) override { return wert; }
    void Vereinigen(std::vector<std::uint64_t>&) override {}
};

}  // namespace einsiedler::schichten
