/*
 * Spreads work over the ranks of MPI_COMM_WORLD: bucket f belongs to rank f modulo the number of
 * ranks, and letters and cells travel to the owner of their bucket. Both exchanges work out counts
 * per rank first and then hand the raw bytes to AlleAnAlle, which also adds up the bytes sent for
 * the report in SchichtFertig. The remaining methods combine numbers, bit sets or texts across
 * ranks. Every method is collective, so all ranks must make the same calls in the same order or
 * they block, and MPI must be initialised before an object is built.
 */
#include "cli/MpiRaenge.h"

#include <mpi.h>

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace einsiedler {

using schichten::Postfach;

MpiRaenge::MpiRaenge() {
    MPI_Comm_rank(MPI_COMM_WORLD, &m_rang);
    MPI_Comm_size(MPI_COMM_WORLD, &m_raenge);
    // Splits off the ranks that can share memory with this one just to count them; the
    // communicator is freed again at once.
    MPI_Comm hier;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, m_rang, MPI_INFO_NULL, &hier);
    MPI_Comm_size(hier, &m_hier);
    MPI_Comm_free(&hier);
}

// Each letter to the rank that owns its bucket; a rank's letters to itself are not sent, the
// count keeps them.
void MpiRaenge::Tauschen(const std::vector<Postfach::Brief>& fremde,
                         std::vector<Postfach::Brief>& eigene) {
    const auto raenge = static_cast<std::size_t>(m_raenge);
    // With 4 ranks, bucket 6 goes to rank 2, as do buckets 2 and 10.
    const auto Ziel = [&](const Postfach::Brief& b) { return b.fach % raenge; };
    const auto NachZiel = [&](const auto& a, const auto& b) { return Ziel(a) < Ziel(b); };
    // the letters by their rank
    const std::vector<Postfach::Brief>* geordnet = &fremde;
    // AlleAnAlle needs the items for one rank in one contiguous run. Input already in rank order
    // is used in place; otherwise a sorted copy is made, since the input is const, and the stable
    // sort keeps the order of letters bound for the same rank.
    if (!std::is_sorted(fremde.begin(), fremde.end(), NachZiel)) {
        m_geordnet = fremde;
        std::stable_sort(m_geordnet.begin(), m_geordnet.end(), NachZiel);
        geordnet = &m_geordnet;
    }
    std::vector<std::int64_t> raus(raenge, 0);
    for (const Postfach::Brief& b : *geordnet)
        ++raus[Ziel(b)];
    // The receive counts must be known before the target can be sized. Earlier contents of eigene
    // are overwritten, not appended to.
    std::vector<std::int64_t> rein = Anzahlen(raus);
    eigene.resize(
        static_cast<std::size_t>(std::accumulate(rein.begin(), rein.end(), std::int64_t{0})));
    AlleAnAlle(geordnet->data(), raus, eigene.data(), rein, sizeof(Postfach::Brief));
}

// The cells come by the rank of their bucket already, and the numbers per bucket tell each rank
// where the runs of its buckets lie.
void MpiRaenge::ZellenTauschen(const std::vector<Postfach::Zelle>& raus,
                               const std::vector<std::uint64_t>& rausJeFach,
                               std::vector<Postfach::Zelle>& rein,
                               std::vector<std::uint64_t>& reinJeFach) {
    const auto raenge = static_cast<std::size_t>(m_raenge);
    const std::size_t faecher = rausJeFach.size();
    // Row r holds the bucket counts of rank r, so the entry for bucket f sits at r * faecher + f.
    // All ranks must pass the same number of buckets.
    reinJeFach.resize(raenge * faecher);
    MPI_Allgather(rausJeFach.data(), static_cast<int>(faecher), MPI_UINT64_T, reinJeFach.data(),
                  static_cast<int>(faecher), MPI_UINT64_T, MPI_COMM_WORLD);
    std::vector<std::int64_t> rausJeRang(raenge, 0), reinJeRang(raenge, 0);
    for (std::size_t f = 0; f < faecher; ++f)
        rausJeRang[f % raenge] += static_cast<std::int64_t>(rausJeFach[f]);
    std::int64_t alle = 0;
    for (std::size_t r = 0; r < raenge; ++r)
        for (std::size_t f = 0; f < faecher; ++f) {
            std::uint64_t& n = reinJeFach[r * faecher + f];
            // Counts for buckets owned elsewhere are cleared, so the caller sees only runs that
            // concern this rank. With 3 ranks, rank 1 keeps buckets 1, 4, 7 and so on.
            if (f % raenge != static_cast<std::size_t>(m_rang)) n = 0;
            reinJeRang[r] += static_cast<std::int64_t>(n);
            alle += static_cast<std::int64_t>(n);
        }
    rein.resize(static_cast<std::size_t>(alle));
    AlleAnAlle(raus.data(), rausJeRang, rein.data(), reinJeRang, sizeof(Postfach::Zelle));
}

// Takes the counts by value: the own entry is cleared only in this copy, while the caller still
// needs it to compute offsets.
std::vector<std::int64_t> MpiRaenge::Anzahlen(std::vector<std::int64_t> raus) {
    raus[static_cast<std::size_t>(m_rang)] = 0;
    std::vector<std::int64_t> rein(raus.size(), 0);
    MPI_Alltoall(raus.data(), 1, MPI_INT64_T, rein.data(), 1, MPI_INT64_T, MPI_COMM_WORLD);
    return rein;
}

// MPI counts bytes in int: beyond that the items go in rounds through buffers of a few dozen
// megabytes.
void MpiRaenge::AlleAnAlle(const void* rausDaten, std::vector<std::int64_t> raus, void* reinDaten,
                           const std::vector<std::int64_t>& rein, std::size_t groesse) {
    const auto raenge = static_cast<std::size_t>(m_raenge);
    const auto selbst = static_cast<std::size_t>(m_rang);
    const auto* aus = static_cast<const char*>(rausDaten);
    auto* an = static_cast<char*>(reinDaten);
    const auto Stueck = static_cast<std::int64_t>(groesse);
    // rausAb: where each rank's items begin; a rank's own stay here
    std::vector<std::int64_t> rausAb(raenge + 1, 0), reinAb(raenge + 1, 0);
    for (std::size_t r = 0; r < raenge; ++r) {
        rausAb[r + 1] = rausAb[r] + raus[r];
        reinAb[r + 1] = reinAb[r] + rein[r];
    }
    // Cleared only after the offsets are built, so the runs of higher ranks are still found behind
    // the items that stay here.
    raus[selbst] = 0;
    for (const std::int64_t n : raus)
        m_gesendet += static_cast<std::uint64_t>(n) * groesse;

    std::int64_t groesste = std::max(rausAb[raenge], reinAb[raenge]) * Stueck;  // bytes
    // The maximum over all ranks makes them all take the same branch; a mix of the single call and
    // the rounds would not match up.
    MPI_Allreduce(MPI_IN_PLACE, &groesste, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
    std::vector<int> sendeZahl(raenge), sendeAb(raenge), empfangsZahl(raenge), empfangsAb(raenge);
    // The largest total bounds each count and offset, so below 2^31 bytes they all fit in int.
    if (groesste < std::int64_t{1} << 31) {
        for (std::size_t r = 0; r < raenge; ++r) {
            sendeZahl[r] = static_cast<int>(raus[r] * Stueck);
            sendeAb[r] = static_cast<int>(rausAb[r] * Stueck);
            empfangsZahl[r] = static_cast<int>(rein[r] * Stueck);
            empfangsAb[r] = static_cast<int>(reinAb[r] * Stueck);
        }
        MPI_Alltoallv(aus, sendeZahl.data(), sendeAb.data(), MPI_BYTE, an, empfangsZahl.data(),
                      empfangsAb.data(), MPI_BYTE, MPI_COMM_WORLD);
        return;
    }
    // Items per rank and round, at least 1. With 16-byte items and 4 ranks this is 67108864 / 16 /
    // 4 = 1048576, so each rank has a 16 MiB slot in both buffers.
    const std::int64_t runde = std::max<std::int64_t>(
        1, (std::int64_t{64} << 20) / Stueck / static_cast<std::int64_t>(raenge));
    std::int64_t runden = 0;
    for (std::size_t r = 0; r < raenge; ++r)
        runden = std::max({runden, (raus[r] + runde - 1) / runde, (rein[r] + runde - 1) / runde});
    // A rank that has finished must still join the remaining rounds with zero counts, hence the
    // common maximum.
    MPI_Allreduce(MPI_IN_PLACE, &runden, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
    std::vector<char> hin(static_cast<std::size_t>(runde * Stueck) * raenge),
        her(static_cast<std::size_t>(runde * Stueck) * raenge);
    for (std::int64_t k = 0; k < runden; ++k) {
        const std::int64_t anfang = k * runde;
        for (std::size_t r = 0; r < raenge; ++r) {
            // What is left for this rank, cut to one round: with 250 items and rounds of 100 this
            // gives 100, 100, 50 and then 0.
            const std::int64_t s = std::clamp<std::int64_t>(raus[r] - anfang, 0, runde);
            const std::int64_t e = std::clamp<std::int64_t>(rein[r] - anfang, 0, runde);
            const std::int64_t platz = static_cast<std::int64_t>(r) * runde * Stueck;
            std::copy_n(aus + (rausAb[r] + anfang) * Stueck, s * Stueck, hin.begin() + platz);
            sendeZahl[r] = static_cast<int>(s * Stueck);
            empfangsZahl[r] = static_cast<int>(e * Stueck);
            // Slots have a fixed place whatever their fill, so one offset serves both sending and
            // receiving.
            sendeAb[r] = empfangsAb[r] = static_cast<int>(platz);
        }
        MPI_Alltoallv(hin.data(), sendeZahl.data(), sendeAb.data(), MPI_BYTE, her.data(),
                      empfangsZahl.data(), empfangsAb.data(), MPI_BYTE, MPI_COMM_WORLD);
        for (std::size_t r = 0; r < raenge; ++r)
            std::copy_n(her.begin() + static_cast<std::int64_t>(r) * runde * Stueck,
                        empfangsZahl[r], an + (reinAb[r] + anfang) * Stueck);
    }
}

std::uint64_t MpiRaenge::Summe(std::uint64_t wert) {
    MPI_Allreduce(MPI_IN_PLACE, &wert, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
    return wert;
}

Zaehler128 MpiRaenge::Summe(Zaehler128 wert) {
    std::vector<Zaehler128> alle(static_cast<std::size_t>(m_raenge));
    // Exchanged as raw bytes and added locally, because standard MPI has no 128-bit integer type
    // to reduce. Every rank gets the same sum.
    MPI_Allgather(&wert, sizeof wert, MPI_BYTE, alle.data(), sizeof wert, MPI_BYTE, MPI_COMM_WORLD);
    Zaehler128 summe = 0;
    for (const Zaehler128 w : alle)
        summe += w;
    return summe;
}

std::uint64_t MpiRaenge::Oder(std::uint64_t bits) {
    MPI_Allreduce(MPI_IN_PLACE, &bits, 1, MPI_UINT64_T, MPI_BOR, MPI_COMM_WORLD);
    return bits;
}

std::uint64_t MpiRaenge::Kleinste(std::uint64_t wert) {
    MPI_Allreduce(MPI_IN_PLACE, &wert, 1, MPI_UINT64_T, MPI_MIN, MPI_COMM_WORLD);
    return wert;
}

std::uint64_t MpiRaenge::Groesste(std::uint64_t wert) {
    MPI_Allreduce(MPI_IN_PLACE, &wert, 1, MPI_UINT64_T, MPI_MAX, MPI_COMM_WORLD);
    return wert;
}

// Bitwise or in place, leaving the same union on every rank; the vector must have the same length
// everywhere.
void MpiRaenge::Vereinigen(std::vector<std::uint64_t>& bits) {
    MPI_Allreduce(MPI_IN_PLACE, bits.data(), static_cast<int>(bits.size()), MPI_UINT64_T, MPI_BOR,
                  MPI_COMM_WORLD);
}

void MpiRaenge::SchichtFertig(int steine, std::uint64_t klassen) {
    // m_gesendet keeps growing, so the difference to the last call is what this rank sent since
    // then.
    std::uint64_t bytes = m_gesendet - m_vorher, alle = 0;
    m_vorher = m_gesendet;
    MPI_Reduce(&bytes, &alle, 1, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
    // Only rank 0 holds the sum and reports it, but the other ranks must call too for the
    // reduction to complete.
    if (m_rang == 0 && schichtFertig) schichtFertig(steine, klassen, alle);
}

// Rank 0 gets one value per rank in rank order; the others get an empty vector.
std::vector<std::uint64_t> MpiRaenge::BeiNull(std::uint64_t wert) {
    std::vector<std::uint64_t> alle(m_rang == 0 ? static_cast<std::size_t>(m_raenge) : 0);
    MPI_Gather(&wert, 1, MPI_UINT64_T, alle.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    return alle;
}

std::vector<std::string> MpiRaenge::TexteBeiNull(const std::string& text) {
    // Lengths go first because rank 0 must know them to place the texts. Elsewhere the list is
    // empty, so the loops do nothing and the result is empty.
    const std::vector<std::uint64_t> laengen = BeiNull(text.size());
    std::vector<int> zahl(laengen.size()), ab(laengen.size());
    int alle = 0;
    for (std::size_t r = 0; r < laengen.size(); ++r) {
        zahl[r] = static_cast<int>(laengen[r]);
        // Lengths 3, 0, 5 give offsets 0, 3, 3 and a total of 8; an empty text keeps its entry.
        // The total must fit in int.
        ab[r] = alle;
        alle += zahl[r];
    }
    std::string zusammen(static_cast<std::size_t>(alle), '\0');
    MPI_Gatherv(text.data(), static_cast<int>(text.size()), MPI_CHAR, zusammen.data(), zahl.data(),
                ab.data(), MPI_CHAR, 0, MPI_COMM_WORLD);
    std::vector<std::string> texte;
    for (std::size_t r = 0; r < laengen.size(); ++r)
        texte.push_back(zusammen.substr(static_cast<std::size_t>(ab[r]), laengen[r]));
    return texte;
}

}  // namespace einsiedler
