// A job of several ranks within one process, one thread each: the count spread over ranks can be
// checked against the single process without MPI. The collectives meet at a barrier.
#pragma once

#include <barrier>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "solver/schichten/Verteilung.h"

namespace einsiedler::vergleich {

class Faedenraenge {
  public:
    explicit Faedenraenge(int raenge)
        : m_raenge(raenge),
          m_schranke(raenge),
          m_werte(raenge),
          m_felder(raenge),
          m_post(raenge),
          m_zellen(raenge) {
        m_rang.reserve(raenge);  // the ranks stay where they are
        for (int r = 0; r < raenge; ++r)
            m_rang.emplace_back(*this, r);
    }

    // Runs `arbeit(verteilung, rang)` on every rank at once and waits for all.
    void Laufen(const std::function<void(schichten::Verteilung&, int)>& arbeit) {
        std::vector<std::thread> faeden;
        for (int r = 0; r < m_raenge; ++r)
            faeden.emplace_back([&, r] { arbeit(m_rang[r], r); });
        for (std::thread& f : faeden)
            f.join();
    }

  private:
    class Teil final : public schichten::Verteilung {
      public:
        Teil(Faedenraenge& job, int rang) : m_job(job), m_rang(rang) {}
        int Rang() const override { return m_rang; }
        int Raenge() const override { return m_job.m_raenge; }
        void Tauschen(const std::vector<schichten::Postfach::Brief>& fremde,
                      std::vector<schichten::Postfach::Brief>& eigene) override {
            m_job.m_post[m_rang] = &fremde;
            m_job.m_schranke.arrive_and_wait();
            eigene.clear();
            for (int r = 0; r < m_job.m_raenge; ++r)
                for (const auto& brief : *m_job.m_post[r])
                    if (r != m_rang && Eigen(brief.fach)) eigene.push_back(brief);
            m_job.m_schranke.arrive_and_wait();
        }
        void ZellenTauschen(const std::vector<schichten::Postfach::Zelle>& raus,
                            const std::vector<std::uint64_t>& rausJeFach,
                            std::vector<schichten::Postfach::Zelle>& rein,
                            std::vector<std::uint64_t>& reinJeFach) override {
            m_job.m_zellen[m_rang] = {&raus, &rausJeFach};
            m_job.m_schranke.arrive_and_wait();
            const std::size_t faecher = rausJeFach.size();
            const auto raenge = static_cast<std::size_t>(m_job.m_raenge);
            rein.clear();
            reinJeFach.assign(raenge * faecher, 0);
            for (std::size_t von = 0; von < raenge; ++von) {
                const auto [zellen, jeFach] = m_job.m_zellen[von];
                // the sender's cells by the owner of their bucket, then by bucket
                std::size_t ab = 0;
                for (std::size_t besitzer = 0; besitzer < raenge; ++besitzer)
                    for (std::size_t f = besitzer; f < faecher; f += raenge) {
                        const std::uint64_t n = (*jeFach)[f];
                        if (Eigen(f) && von != static_cast<std::size_t>(m_rang)) {
                            rein.insert(rein.end(),
                                        zellen->begin() + static_cast<std::ptrdiff_t>(ab),
                                        zellen->begin() + static_cast<std::ptrdiff_t>(ab + n));
                            reinJeFach[von * faecher + f] = n;
                        }
                        ab += n;
                    }
            }
            m_job.m_schranke.arrive_and_wait();
        }
        std::uint64_t Summe(std::uint64_t wert) override {
            return static_cast<std::uint64_t>(Sammeln(wert, [](auto a, auto b) { return a + b; }));
        }
        Zaehler128 Summe(Zaehler128 wert) override {
            return Sammeln(wert, [](auto a, auto b) { return a + b; });
        }
        std::uint64_t Oder(std::uint64_t bits) override {
            return static_cast<std::uint64_t>(Sammeln(bits, [](auto a, auto b) { return a | b; }));
        }
        std::uint64_t Kleinste(std::uint64_t wert) override {
            return static_cast<std::uint64_t>(
                Sammeln(wert, [](auto a, auto b) { return a < b ? a : b; }));
        }
        std::uint64_t Groesste(std::uint64_t wert) override {
            return static_cast<std::uint64_t>(
                Sammeln(wert, [](auto a, auto b) { return a < b ? b : a; }));
        }
        void Vereinigen(std::vector<std::uint64_t>& bits) override {
            m_job.m_felder[m_rang] = &bits;
            m_job.m_schranke.arrive_and_wait();
            std::vector<std::uint64_t> alle(bits.size(), 0);
            for (int r = 0; r < m_job.m_raenge; ++r)
                for (std::size_t i = 0; i < alle.size(); ++i)
                    alle[i] |= (*m_job.m_felder[r])[i];
            m_job.m_schranke.arrive_and_wait();
            bits = std::move(alle);
        }

      private:
        template <typename Verknuepfen>
        Zaehler128 Sammeln(Zaehler128 wert, Verknuepfen verknuepfen) {
            m_job.m_werte[m_rang] = wert;
            m_job.m_schranke.arrive_and_wait();
            Zaehler128 ergebnis = m_job.m_werte[0];
            for (int r = 1; r < m_job.m_raenge; ++r)
                ergebnis = verknuepfen(ergebnis, m_job.m_werte[r]);
            m_job.m_schranke.arrive_and_wait();
            return ergebnis;
        }

        Faedenraenge& m_job;
        int m_rang;
    };

    int m_raenge;
    std::barrier<> m_schranke;
    std::vector<Zaehler128> m_werte;
    std::vector<std::vector<std::uint64_t>*> m_felder;
    std::vector<const std::vector<schichten::Postfach::Brief>*> m_post;
    struct Zellen {
        const std::vector<schichten::Postfach::Zelle>* zellen = nullptr;
        const std::vector<std::uint64_t>* jeFach = nullptr;
    };
    std::vector<Zellen> m_zellen;
    std::vector<Teil> m_rang;
};

}  // namespace einsiedler::vergleich
