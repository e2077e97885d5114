#include "cli/MpiRaenge.h"

#include <mpi.h>

#include <algorithm>
#include <cstddef>

namespace einsiedler {

using schichten::Postfach;

MpiRaenge::MpiRaenge() {
    MPI_Comm_rank(MPI_COMM_WORLD, &m_rang);
    MPI_Comm_size(MPI_COMM_WORLD, &m_raenge);
    MPI_Comm hier;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, m_rang, MPI_INFO_NULL, &hier);
    MPI_Comm_size(hier, &m_hier);
    MPI_Comm_free(&hier);
}

// Each letter to the rank that owns its bucket; a rank's letters to itself are not sent, the
// count keeps them. MPI counts bytes in int: beyond that the letters go in rounds through
// buffers of a few dozen megabytes.
void MpiRaenge::Tauschen(const std::vector<Postfach::Brief>& fremde,
                         std::vector<Postfach::Brief>& eigene) {
    const auto raenge = static_cast<std::size_t>(m_raenge);
    const auto selbst = static_cast<std::size_t>(m_rang);
    const auto Ziel = [&](const Postfach::Brief& b) { return b.fach % raenge; };
    const auto NachZiel = [&](const auto& a, const auto& b) { return Ziel(a) < Ziel(b); };
    // the letters by their rank: the sweep hands them over in that order already
    const std::vector<Postfach::Brief>* geordnet = &fremde;
    if (!std::is_sorted(fremde.begin(), fremde.end(), NachZiel)) {
        m_geordnet = fremde;
        std::stable_sort(m_geordnet.begin(), m_geordnet.end(), NachZiel);
        geordnet = &m_geordnet;
    }
    // raus: what goes to each rank; rausAb: where each rank's letters begin in the order
    std::vector<std::int64_t> raus(raenge, 0), rein(raenge, 0);
    for (const Postfach::Brief& b : *geordnet)
        ++raus[Ziel(b)];
    std::vector<std::int64_t> rausAb(raenge + 1, 0), reinAb(raenge + 1, 0);
    for (std::size_t r = 0; r < raenge; ++r)
        rausAb[r + 1] = rausAb[r] + raus[r];
    raus[selbst] = 0;
    MPI_Alltoall(raus.data(), 1, MPI_INT64_T, rein.data(), 1, MPI_INT64_T, MPI_COMM_WORLD);
    for (std::size_t r = 0; r < raenge; ++r)
        reinAb[r + 1] = reinAb[r] + rein[r];
    eigene.resize(static_cast<std::size_t>(reinAb[raenge]));
    for (const std::int64_t n : raus)
        m_gesendet += static_cast<std::uint64_t>(n) * sizeof(Postfach::Brief);

    constexpr std::int64_t Brief = sizeof(Postfach::Brief);
    std::int64_t groesste = std::max(rausAb[raenge], reinAb[raenge]) * Brief;  // bytes
    MPI_Allreduce(MPI_IN_PLACE, &groesste, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
    std::vector<int> sendeZahl(raenge), sendeAb(raenge), empfangsZahl(raenge), empfangsAb(raenge);
    if (groesste < std::int64_t{1} << 31) {
        for (std::size_t r = 0; r < raenge; ++r) {
            sendeZahl[r] = static_cast<int>(raus[r] * Brief);
            sendeAb[r] = static_cast<int>(rausAb[r] * Brief);
            empfangsZahl[r] = static_cast<int>(rein[r] * Brief);
            empfangsAb[r] = static_cast<int>(reinAb[r] * Brief);
        }
        MPI_Alltoallv(geordnet->data(), sendeZahl.data(), sendeAb.data(), MPI_BYTE, eigene.data(),
                      empfangsZahl.data(), empfangsAb.data(), MPI_BYTE, MPI_COMM_WORLD);
        return;
    }
    const std::int64_t runde = std::max<std::int64_t>(
        1, (std::int64_t{64} << 20) / Brief / static_cast<std::int64_t>(raenge));
    std::int64_t runden = 0;
    for (std::size_t r = 0; r < raenge; ++r)
        runden = std::max({runden, (raus[r] + runde - 1) / runde, (rein[r] + runde - 1) / runde});
    MPI_Allreduce(MPI_IN_PLACE, &runden, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
    std::vector<Postfach::Brief> aus(static_cast<std::size_t>(runde) * raenge),
        an(static_cast<std::size_t>(runde) * raenge);
    for (std::int64_t k = 0; k < runden; ++k) {
        const std::int64_t anfang = k * runde;
        for (std::size_t r = 0; r < raenge; ++r) {
            const std::int64_t s = std::clamp<std::int64_t>(raus[r] - anfang, 0, runde);
            const std::int64_t e = std::clamp<std::int64_t>(rein[r] - anfang, 0, runde);
            std::copy_n(geordnet->begin() + rausAb[r] + anfang, s,
                        aus.begin() + static_cast<std::int64_t>(r) * runde);
            sendeZahl[r] = static_cast<int>(s * Brief);
            empfangsZahl[r] = static_cast<int>(e * Brief);
            sendeAb[r] = empfangsAb[r] =
                static_cast<int>(static_cast<std::int64_t>(r) * runde * Brief);
        }
        MPI_Alltoallv(aus.data(), sendeZahl.data(), sendeAb.data(), MPI_BYTE, an.data(),
                      empfangsZahl.data(), empfangsAb.data(), MPI_BYTE, MPI_COMM_WORLD);
        for (std::size_t r = 0; r < raenge; ++r)
            std::copy_n(an.begin() + static_cast<std::int64_t>(r) * runde, empfangsZahl[r] / Brief,
                        eigene.begin() + reinAb[r] + anfang);
    }
}

std::uint64_t MpiRaenge::Summe(std::uint64_t wert) {
    MPI_Allreduce(MPI_IN_PLACE, &wert, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
    return wert;
}

Zaehler128 MpiRaenge::Summe(Zaehler128 wert) {
    std::vector<Zaehler128> alle(static_cast<std::size_t>(m_raenge));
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

void MpiRaenge::SchichtFertig(int steine, std::uint64_t klassen) {
    std::uint64_t bytes = m_gesendet - m_vorher, alle = 0;
    m_vorher = m_gesendet;
    MPI_Reduce(&bytes, &alle, 1, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
    if (m_rang == 0 && schichtFertig) schichtFertig(steine, klassen, alle);
}

std::vector<std::uint64_t> MpiRaenge::BeiNull(std::uint64_t wert) {
    std::vector<std::uint64_t> alle(m_rang == 0 ? static_cast<std::size_t>(m_raenge) : 0);
    MPI_Gather(&wert, 1, MPI_UINT64_T, alle.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    return alle;
}

std::vector<std::string> MpiRaenge::TexteBeiNull(const std::string& text) {
    const std::vector<std::uint64_t> laengen = BeiNull(text.size());
    std::vector<int> zahl(laengen.size()), ab(laengen.size());
    int alle = 0;
    for (std::size_t r = 0; r < laengen.size(); ++r) {
        zahl[r] = static_cast<int>(laengen[r]);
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
