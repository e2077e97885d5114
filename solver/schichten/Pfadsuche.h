// The search for the first solution in the order of the other searches, without counting: a
// class found to have no solution is not searched again. It keeps the path and every position
// tried before the successful jump at each level, whose trees the count by layers then counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/maschine/Takt.h"
#include "solver/schichten/Konto.h"
#include "solver/schichten/Zaehlung.h"

namespace einsiedler::schichten {

// The positions found to have no solution, as a lossy set: losing one only costs a search again.
// It starts small and doubles while half full, up to its share of the budget: a table of
// gigabytes costs seconds of page faults, where most searches need a few megabytes.
class FehlTabelle {
  public:
    FehlTabelle(std::size_t bytes, Konto& konto);  // throws std::bad_alloc without memory
    ~FehlTabelle();
    FehlTabelle(const FehlTabelle&) = delete;
    FehlTabelle& operator=(const FehlTabelle&) = delete;

    bool Enthaelt(Schluessel k) const;
    void Merken(Schluessel k);
    std::uint64_t Anzahl() const { return m_anzahl; }

  private:
    void Eintragen(Schluessel k);
    void Verdoppeln();  // without the memory it stays as it is

    std::uint64_t* m_woerter = nullptr;  // key + 1; 0 is free
    std::uint64_t m_maske = 0;
    std::uint64_t m_anzahl = 0;
    std::size_t m_hoechstPlaetze = 0;
    Konto& m_konto;
};

class Pfadsuche {
  public:
    // `form` with the symmetries that keep the target.
    Pfadsuche(const Form& form, const SchichtOptionen& optionen, Konto& konto, int zuege);

    bool Suchen();
    bool Abgebrochen() const { return m_abgebrochen; }
    const Sprung& Schritt(int stufe) const { return *m_pfad[stufe]; }
    const std::vector<Saat>& Saaten() const { return m_saaten; }
    std::uint64_t Stellungen() const { return m_fehl.Anzahl(); }

  private:
    bool Erkunde(int tiefe, int rest);
    void Pruefen();

    const Form& m_form;
    const SchichtOptionen& m_optionen;
    FehlTabelle m_fehl;
    int m_zuege;
    std::vector<Schluessel> m_bilder;  // [tiefe * g + k]: image k of the position at tiefe
    std::vector<const Sprung*> m_pfad;
    std::vector<Saat> m_saaten;
    std::uint64_t m_knoten = 0;
    bool m_abgebrochen = false;
    Takt m_takt;
};

}  // namespace einsiedler::schichten
