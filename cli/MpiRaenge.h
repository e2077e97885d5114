// The ranks of an MPI job as the count by layers sees them. Every call is a collective of
// MPI_COMM_WORLD, made from the thread that initialised MPI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "solver/schichten/Verteilung.h"

namespace einsiedler {

class MpiRaenge final : public schichten::Verteilung {
  public:
    MpiRaenge();
    int Rang() const override { return m_rang; }
    int Raenge() const override { return m_raenge; }
    void Tauschen(const std::vector<schichten::Postfach::Brief>& fremde,
                  std::vector<schichten::Postfach::Brief>& eigene) override;
    void ZellenTauschen(const std::vector<schichten::Postfach::Zelle>& raus,
                        const std::vector<std::uint64_t>& rausJeFach,
                        std::vector<schichten::Postfach::Zelle>& rein,
                        std::vector<std::uint64_t>& reinJeFach) override;
    std::uint64_t Summe(std::uint64_t wert) override;
    Zaehler128 Summe(Zaehler128 wert) override;
    std::uint64_t Oder(std::uint64_t bits) override;
    std::uint64_t Kleinste(std::uint64_t wert) override;
    std::uint64_t Groesste(std::uint64_t wert) override;
    void Vereinigen(std::vector<std::uint64_t>& bits) override;
    void SchichtFertig(int steine, std::uint64_t klassen) override;

    // The ranks on this machine, this one included.
    int HierRaenge() const { return m_hier; }
    // Bytes this rank sent to others so far.
    std::uint64_t Gesendet() const { return m_gesendet; }
    // Called on rank 0 after each layer of the forward sweep, with the bytes all ranks sent
    // for its children.
    std::function<void(int steine, std::uint64_t klassen, std::uint64_t bytes)> schichtFertig;
    // Each rank's value, on rank 0 (elsewhere empty).
    std::vector<std::uint64_t> BeiNull(std::uint64_t wert);
    // Each rank's text, on rank 0 (elsewhere empty).
    std::vector<std::string> TexteBeiNull(const std::string& text);

  private:
    // The counts `rein` of items the others send here, for `raus` going to each (the rank's own
    // not counted).
    std::vector<std::int64_t> Anzahlen(std::vector<std::int64_t> raus);
    // Sends raus[r] items of `groesse` bytes to each rank r, in the order of the ranks at
    // `rausDaten` (those for this rank stay), and receives rein[r] from each into `reinDaten`, in
    // the order of the ranks.
    void AlleAnAlle(const void* rausDaten, std::vector<std::int64_t> raus, void* reinDaten,
                    const std::vector<std::int64_t>& rein, std::size_t groesse);

    int m_rang = 0, m_raenge = 1, m_hier = 1;
    std::uint64_t m_gesendet = 0;
    std::uint64_t m_vorher = 0;                          // Gesendet() at the end of the last layer
    std::vector<schichten::Postfach::Brief> m_geordnet;  // the letters by their rank
};

}  // namespace einsiedler
