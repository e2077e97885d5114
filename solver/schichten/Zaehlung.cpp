#include "solver/schichten/Zaehlung.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "solver/bitbrett/Bilder.h"
#include "solver/maschine/Mannschaft.h"

namespace einsiedler::schichten {

Zaehlung::Zaehlung(const Form& form, const SchichtOptionen& optionen, Konto& konto)
    : m_form(form),
      m_optionen(optionen),
      m_konto(konto),
      m_verteilung(optionen.verteilung != nullptr ? *optionen.verteilung : m_allein),
      m_mischer(form.loecher),
      // 256 buckets: each thread's open inbox blocks, one per bucket, stay in its cache, the
      // tables of the large layers fill huge pages, and a rest has at most 30 bits
      m_fachBits(std::max({form.loecher - 30, std::min(form.loecher - 18, 8), 0})),
      m_restBits(form.loecher - m_fachBits),
      m_faeden(std::max(optionen.faeden, 1)),
      m_postBytes(
          std::max(Postfach::Angebrochen(m_faeden, std::size_t{1} << m_fachBits) * 4,
                   std::clamp<std::size_t>(optionen.speicherBytes / 32, 32 << 20, 256 << 20))),
      m_puffer(m_faeden),
      m_kinder(m_faeden),
      m_takt(optionen.abbruch) {}

// Sweeps the layers from the highest seed down, each seed adding 1 to its class.
Durchlauf Zaehlung::Vorwaerts(std::vector<Saat> saaten, bool behalten) {
    m_behalten = behalten;
    Durchlauf d;
    if (saaten.empty()) return d;
    std::sort(saaten.begin(), saaten.end(),
              [](const Saat& a, const Saat& b) { return a.steine > b.steine; });
    const int oben = saaten.front().steine;
    std::size_t naechsteSaat = 0;
    auto alt = std::make_unique<Schicht>(m_fachBits, m_konto);
    std::uint64_t vorher = 0;
    double vorWachstum = 0;
    bool ueberlauf = false;
    for (int steine = oben; steine >= 1; --steine) {
        // the seeds of this layer join it before it is packed, each at the rank of its bucket
        bool gesaet = true;
        for (; naechsteSaat < saaten.size() && saaten[naechsteSaat].steine == steine;
             ++naechsteSaat) {
            const auto [fach, rest] = Ort(m_form.Kanonisch(saaten[naechsteSaat].stellung));
            const Schicht::Zelle eins(rest, 1);
            if (m_verteilung.Eigen(fach) && !alt->Einfuegen((*alt)[fach], &eins, 1, ueberlauf))
                gesaet = false;
        }
        if (Irgendwo(!gesaet)) return Voll(d, 0);
        const int verdichter = Faeden(alt->Klassen());
        std::atomic<bool> verdichtet{true};
        std::atomic<std::size_t> naechstesFach{0};
        Gemeinsam(
            verdichter,
            [&](int) {
                for (std::size_t i; (i = naechstesFach.fetch_add(1)) < alt->Faecher();)
                    if (!alt->Verdichten(i, behalten)) verdichtet = false;
            },
            [] {});
        if (Irgendwo(!verdichtet)) return Voll(d, 0);
        const std::uint64_t klassen = m_verteilung.Summe(alt->Klassen());
        if (klassen == 0 && naechsteSaat == saaten.size()) break;
        m_stand = {SchichtStufe::Vorwaerts, oben - steine, oben - 1, d.stellungen, d.summe};
        if (Irgendwo(Melden())) {
            m_abgebrochen = true;
            return Abbruch(d);
        }

        // A next layer that would not fit is not begun. Its size is guessed from the growth
        // of the last layers, which falls at a steady rate towards the largest layer.
        double wachstum = vorher > 0 ? static_cast<double>(klassen) / vorher : 1.0;
        if (vorWachstum > 0 && wachstum < vorWachstum) wachstum *= wachstum / vorWachstum;
        vorWachstum = vorher > 0 ? static_cast<double>(klassen) / vorher : 0.0;
        wachstum = std::max(1.0, wachstum);
        vorher = klassen;
        const double naechste = static_cast<double>(klassen) * wachstum;
        // each rank holds its share of the layer
        const auto erwartet = static_cast<std::size_t>(m_konto.bytes.load() +
                                                       naechste / m_verteilung.Raenge() *
                                                           sizeof(Schicht::Zelle) / Fuellung +
                                                       (m_post == nullptr ? m_postBytes : 0));
        if (steine > 1 && Irgendwo(erwartet > m_konto.budget)) return Voll(d, erwartet);

        auto neu = std::make_unique<Schicht>(m_fachBits, m_konto);
        // tables of the expected size from the start, so that they seldom grow
        const double jeFach = naechste / static_cast<double>(neu->Faecher()) / Fuellung;
        const bool belegt = !(steine > 1 && jeFach >= 1024 && jeFach < 0xF0000000) ||
                            neu->Vorbelegen(static_cast<std::uint32_t>(jeFach),
                                            static_cast<std::size_t>(m_verteilung.Rang()),
                                            static_cast<std::size_t>(m_verteilung.Raenge()));
        if (Irgendwo(!belegt)) return Voll(d, erwartet);
        SchichtStatistik::Schicht zeile{steine, klassen, 0};
        if (!Ausbreiten(*alt, *neu, d, ueberlauf,
                        static_cast<std::size_t>(naechste * sizeof(Schicht::Zelle) / Fuellung))) {
            if (Abgebrochen()) return Abbruch(d);
            return Voll(d, static_cast<std::size_t>(m_konto.spitze.load()) * 2);
        }
        if (ueberlauf) {
            d.ausgang = SchichtAusgang::NichtZaehlbar;
            return d;
        }
        d.stellungen += klassen;
        d.schichten.push_back(zeile);
        m_verteilung.SchichtFertig(steine, klassen);
        if (behalten) d.ablagen.push_back(Ablegen(*alt, steine));
        alt = std::move(neu);
    }
    return d;
}

// Marks in every kept layer the classes from which a goal can be reached.
bool Zaehlung::Rueckwaerts(Durchlauf& d) {
    const int n = static_cast<int>(d.ablagen.size());
    for (int schicht = n - 1; schicht >= 0; --schicht) {
        m_stand = {SchichtStufe::Rueckwaerts, n - 1 - schicht, n, d.stellungen};
        if (Irgendwo(Melden())) {
            m_abgebrochen = true;
            return false;
        }
        Ablage& a = d.ablagen[schicht];
        const Ablage* darunter = schicht + 1 < n && d.ablagen[schicht + 1].steine == a.steine - 1
                                     ? &d.ablagen[schicht + 1]
                                     : nullptr;
        if (m_verteilung.Raenge() > 1) {
            if (!ZielfaehigVerteilt(a, darunter)) return false;
            d.schichten[schicht].zielfaehig = m_verteilung.Summe(static_cast<std::uint64_t>(
                std::count(a.zielfaehig.begin(), a.zielfaehig.end(), 1)));
            continue;
        }
        std::atomic<std::size_t> naechstes{0};
        Gemeinsam(
            Faeden(a.rest.size()),
            [&](int) {
                for (std::size_t fach; (fach = naechstes.fetch_add(1)) < a.anfang.size() - 1;) {
                    if (Abgebrochen()) return;
                    for (std::uint64_t i = a.anfang[fach]; i < a.anfang[fach + 1]; ++i)
                        a.zielfaehig[i] = Zielfaehig(Zurueck(fach, a.rest[i]), darunter);
                }
            },
            [&] { Melden(); });
        if (Abgebrochen()) return false;
        std::uint64_t z = 0;
        for (std::uint8_t f : a.zielfaehig)
            z += f;
        d.schichten[schicht].zielfaehig = z;
    }
    return true;
}

// Marks the classes of `a` held here from which a goal can be reached, when the layer below is
// spread over the ranks: a child in a bucket of another rank is asked of its rank, which answers
// only where the child can reach the goal. In batches, each rank taking part in each exchange
// while any has classes left. False after an abort.
bool Zaehlung::ZielfaehigVerteilt(Ablage& a, const Ablage* darunter) {
    const auto Brief = [](std::uint32_t fach, std::uint32_t rest, std::uint32_t unten,
                          std::uint32_t oben) {
        Postfach::Brief b{fach, {}};
        b.zelle.rest = rest;
        b.zelle.unten = unten;
        b.zelle.oben = oben;
        return b;
    };
    constexpr std::size_t Stapel = std::size_t{1} << 20;  // questions per batch and rank
    const auto rang = static_cast<std::uint32_t>(m_verteilung.Rang());
    std::vector<Postfach::Brief> fragen, bei, antworten, zurueck;
    std::array<Schluessel, bitbrett::HoechstSymmetrien> bilder{};
    std::size_t fach = 0;
    std::uint64_t i = 0;
    const std::size_t faecher = a.anfang.size() - 1;
    for (;;) {
        fragen.clear();
        while (fach < faecher && fragen.size() < Stapel) {
            if (i == a.anfang[fach + 1]) {
                ++fach;
                continue;
            }
            const Schluessel k = Zurueck(fach, a.rest[i]);
            bool gut = IstZiel(k);
            const std::size_t vorher = fragen.size();
            if (!gut && darunter != nullptr) {
                m_form.bilder.AlleBilder(k, bilder.data());
                m_form.JederSprung(k, [&](int j) {
                    if (gut) return;
                    const auto [kf, kr] = Ort(
                        bitbrett::KindSchluessel(bilder.data(), m_form.SprungBilder(j), m_form.g));
                    if (m_verteilung.Eigen(kf)) {
                        const std::int64_t x = darunter->Index(kf, kr);
                        gut = x >= 0 && darunter->zielfaehig[x] != 0;
                    } else {
                        // the question carries where the answer goes: this rank, class i
                        fragen.push_back(Brief(static_cast<std::uint32_t>(kf), kr,
                                               static_cast<std::uint32_t>(i),
                                               rang | static_cast<std::uint32_t>(i >> 32) << 16));
                    }
                });
            }
            if (gut) {
                a.zielfaehig[i] = 1;
                fragen.resize(vorher);
            }
            ++i;
        }
        const std::uint64_t lage =
            m_verteilung.Oder((fach < faecher || !fragen.empty() ? 1u : 0u) | (Melden() ? 2u : 0u));
        if ((lage & 2) != 0) {
            m_abgebrochen = true;
            return false;
        }
        if (lage == 0) return true;
        m_verteilung.Tauschen(fragen, bei);
        antworten.clear();
        for (const Postfach::Brief& f : bei) {
            const std::int64_t x = darunter->Index(f.fach, f.zelle.rest);
            if (x >= 0 && darunter->zielfaehig[x] != 0)
                antworten.push_back(Brief(f.zelle.oben & 0xFFFF, 1, f.zelle.unten, f.zelle.oben));
        }
        m_verteilung.Tauschen(antworten, zurueck);
        for (const Postfach::Brief& z : zurueck)
            a.zielfaehig[z.zelle.unten | std::uint64_t{z.zelle.oben >> 16} << 32] = 1;
    }
}

// The classes von .. bis of bucket `fach` of the parent layer into the inbox, their counts
// into `s`; false when the inbox has no memory left. G: the number of symmetries.
template <int G>
bool Zaehlung::Eltern(const Schicht::Fach& f, std::size_t fach, std::uint32_t von,
                      std::uint32_t bis, int nummer, Summen& s) {
    Postfach& post = *m_post;
    bool gut = true;
    std::array<Schluessel, G> bilder;
    // The children of some hundred parents are gathered first and then put into the inbox
    // in a loop of their own: its stores wait on nothing but each other there, where amid the
    // sweep each waited on the long chain that finds the child's key (a third less time).
    constexpr int Sammeln = 8192;
    std::vector<Postfach::Brief>& kinder = m_kinder[nummer];
    if (kinder.size() < Sammeln + 2 * bitbrett::HoechstKinder)
        kinder.resize(Sammeln + 2 * bitbrett::HoechstKinder);
    int n = 0;
    auto weiter = [&] {
        gut &= post.Ablegen(nummer, kinder.data(), n);
        n = 0;
    };
    for (std::uint32_t i = von; i < bis; ++i) {
        const Eintrag e = Schicht::Lesen(f, i);
        const Schluessel k = Zurueck(fach, e.rest);
        const Zaehler128 zahl = Zahl(e);
        s.summe += zahl;
        if (IstZiel(k)) s.loesungen += zahl;
        m_form.bilder.Bilder<G>(k, bilder);
        const int vorher = n;
        m_form.JederSprung(
            k, [&](int j) __attribute__((always_inline)) {
                const Schluessel kind =
                    bitbrett::KindSchluessel(bilder.data(), m_form.SprungBilder<G>(j), G);
                const auto [ziel, rest] = Ort(kind);
                kinder[n++] = {static_cast<std::uint32_t>(ziel), Schicht::Zelle(rest, e.tief)};
                if (e.hoch != 0)
                    kinder[n++] = {static_cast<std::uint32_t>(ziel),
                                   Schicht::Zelle(rest | Schicht::HochMarke, e.hoch)};
            });
        if (n == vorher) s.spiele += zahl;
        if (n >= Sammeln) weiter();
    }
    weiter();
    return gut;
}

// The bytes the inbox may fill in the next slice. The more children a slice gathers, the
// fewer times each table is walked: up to half the expected tables of the new layer, the
// inbox takes what the budget leaves as the parent layer's buckets are freed, but for a
// quarter of those tables, should they grow beyond their guess, and the threads' buffers.
std::size_t Zaehlung::PostBytes(const Postfach& post, std::size_t tabellenBytes) const {
    const double frei =
        static_cast<double>(m_konto.budget) - static_cast<double>(m_konto.bytes.load()) +
        static_cast<double>(post.Gehalten()) - static_cast<double>(tabellenBytes) / 4 - (128 << 20);
    // each thread's buffer has room for up to about twice a bucket's share of the inbox
    const double mitPuffern = frei / (1 + 2 * static_cast<double>(m_faeden) / (1 << m_fachBits));
    return static_cast<std::size_t>(
        std::clamp(mitPuffern, static_cast<double>(m_postBytes),
                   std::max(static_cast<double>(m_postBytes), tabellenBytes / 2.0)));
}

// The children of every class of `alt` into `neu`; the sums of `alt` into `d`. Slice by
// slice: the threads sweep parent buckets until the inbox is full, then empty it bucket by
// bucket into the tables.
bool Zaehlung::Ausbreiten(Schicht& alt, Schicht& neu, Durchlauf& d, bool& ueberlauf,
                          std::size_t tabellenBytes) {
    const int faeden = Faeden(alt.Klassen());
    if (m_post == nullptr) {
        m_post = std::make_unique<Postfach>(m_faeden, neu.Faecher(), m_postBytes, m_konto);
    }
    Postfach& post = *m_post;
    // The work comes in pieces of a bucket, so that a slice ends soon after the inbox is
    // full; a bucket is freed after its last piece.
    constexpr std::uint32_t StueckKlassen = 1 << 14;
    std::vector<std::uint64_t> stueckAnfang(alt.Faecher() + 1, 0);
    auto offen = std::make_unique<std::atomic<std::uint32_t>[]>(alt.Faecher());
    for (std::size_t fach = 0; fach < alt.Faecher(); ++fach) {
        const std::uint32_t stuecke = (alt[fach].belegt + StueckKlassen - 1) / StueckKlassen;
        offen[fach] = stuecke;
        stueckAnfang[fach + 1] = stueckAnfang[fach] + stuecke;
    }
    const std::uint64_t stuecke = stueckAnfang.back();
    std::atomic<std::uint64_t> naechstes{0};
    std::atomic<bool> fehlschlag{false};
    std::vector<Summen> summen(faeden);
    auto schluss = [&] { return fehlschlag.load(std::memory_order_relaxed) || Abgebrochen(); };
    // every rank goes on with slices while any has parents left: each takes part in each exchange
    for (;;) {
        const std::uint64_t lage =
            m_verteilung.Oder((naechstes.load() < stuecke ? 1u : 0u) | (schluss() ? 2u : 0u));
        if (lage != 1) break;
        post.Begrenzen(PostBytes(post, tabellenBytes));
        Gemeinsam(
            faeden,
            [&](int nummer) {
                Summen& s = summen[nummer];
                for (std::uint64_t stueck;
                     !post.Voll() && (stueck = naechstes.fetch_add(1)) < stuecke;) {
                    if (schluss()) break;
                    const std::size_t fach = static_cast<std::size_t>(
                        std::upper_bound(stueckAnfang.begin(), stueckAnfang.end(), stueck) -
                        stueckAnfang.begin() - 1);
                    const Schicht::Fach& f = alt[fach];
                    const auto von =
                        static_cast<std::uint32_t>(stueck - stueckAnfang[fach]) * StueckKlassen;
                    const std::uint32_t bis = std::min(f.belegt, von + StueckKlassen);
                    // the symmetries kept form a group of the square's: 1, 2, 4 or 8
                    bool gut = true;
                    switch (m_form.g) {
                        case 1: gut = Eltern<1>(f, fach, von, bis, nummer, s); break;
                        case 2: gut = Eltern<2>(f, fach, von, bis, nummer, s); break;
                        case 4: gut = Eltern<4>(f, fach, von, bis, nummer, s); break;
                        default: gut = Eltern<8>(f, fach, von, bis, nummer, s); break;
                    }
                    if (!gut) fehlschlag = true;
                    if (offen[fach].fetch_sub(1) == 1 && !m_behalten) alt.Freigeben(fach);
                }
            },
            [&] { Melden(); });
        if (m_verteilung.Raenge() > 1 && !Austauschen(post)) fehlschlag = true;
        std::atomic<std::size_t> naechstesZiel{0};
        Gemeinsam(
            faeden,
            [&](int nummer) {
                // kept from slice to slice: a fresh one would fault in its pages each time
                Schicht::Geordnet& geordnet = m_puffer[nummer];
                for (std::size_t fach; (fach = naechstesZiel.fetch_add(1)) < neu.Faecher();) {
                    if (schluss()) break;
                    if (!m_verteilung.Eigen(fach)) continue;  // its cells went to their rank
                    const std::size_t vorher = geordnet.Bytes();
                    geordnet.Ordnen([&](auto&& tue) { post.Lesen(fach, tue); }, post.Anzahl(fach));
                    m_konto.Buchen(static_cast<std::int64_t>(geordnet.Bytes() - vorher));
                    if (!neu.Einfuegen(neu[fach], geordnet.Lesen(), geordnet.Anzahl(),
                                       summen[nummer].ueberlauf))
                        fehlschlag = true;
                }
            },
            [&] { Melden(); });
        post.Zuruecksetzen();
    }
    post.Begrenzen(m_postBytes);
    for (Schicht::Geordnet& puffer : m_puffer) {
        m_konto.Buchen(-static_cast<std::int64_t>(puffer.Bytes()));
        puffer.Freigeben();
    }
    Summen alle;
    for (const Summen& s : summen) {
        alle.summe += s.summe;
        alle.spiele += s.spiele;
        alle.loesungen += s.loesungen;
        alle.ueberlauf |= s.ueberlauf;
    }
    d.summe += m_verteilung.Summe(alle.summe);
    d.spiele += m_verteilung.Summe(alle.spiele);
    d.loesungen += m_verteilung.Summe(alle.loesungen);
    // how the layer ended, the same on every rank
    const std::uint64_t ende =
        m_verteilung.Oder((alle.ueberlauf ? 1u : 0u) | (Abgebrochen() ? 2u : 0u) |
                          (fehlschlag.load() || m_konto.voll.load() ? 4u : 0u));
    ueberlauf |= (ende & 1) != 0;
    if ((ende & 2) != 0) m_abgebrochen = true;
    return ende == 0 || ende == 1;
}

// Between the two halves of a slice: the children bound for buckets of other ranks go to them,
// and theirs for this rank's buckets join the inbox.
bool Zaehlung::Austauschen(Postfach& post) {
    const auto vorher = static_cast<std::int64_t>((m_fremde.capacity() + m_eigene.capacity()) *
                                                  sizeof(Postfach::Brief));
    m_fremde.clear();
    // in the order of their ranks
    const auto raenge = static_cast<std::size_t>(m_verteilung.Raenge());
    for (std::size_t rang = 0; rang < raenge; ++rang)
        for (std::size_t fach = rang; fach < (std::size_t{1} << m_fachBits); fach += raenge)
            if (!m_verteilung.Eigen(fach))
                post.Lesen(fach, [&](const Schicht::Zelle* zellen, int n) {
                    for (int k = 0; k < n; ++k)
                        m_fremde.push_back({static_cast<std::uint32_t>(fach), zellen[k]});
                });
    m_verteilung.Tauschen(m_fremde, m_eigene);
    m_konto.Buchen(static_cast<std::int64_t>((m_fremde.capacity() + m_eigene.capacity()) *
                                             sizeof(Postfach::Brief)) -
                   vorher);
    // after the sweep of the slice the first thread's places in the inbox are free to take more
    return post.Ablegen(0, m_eigene.data(), m_eigene.size());
}

Ablage Zaehlung::Ablegen(Schicht& s, int steine) {
    Ablage a;
    a.steine = steine;
    a.anfang.assign(s.Faecher() + 1, 0);
    for (std::size_t i = 0; i < s.Faecher(); ++i)
        a.anfang[i + 1] = a.anfang[i] + s[i].belegt;
    a.rest.resize(a.anfang.back());
    a.zielfaehig.assign(a.anfang.back(), 0);
    m_konto.Buchen(static_cast<std::int64_t>(a.rest.size() * 5));
    for (std::size_t i = 0; i < s.Faecher(); ++i) {
        for (std::uint32_t k = 0; k < s[i].belegt; ++k)
            a.rest[a.anfang[i] + k] = Schicht::Lesen(s[i], k).rest;
        s.Freigeben(i);
    }
    return a;
}

std::uint8_t Zaehlung::Zielfaehig(Schluessel k, const Ablage* darunter) const {
    if (IstZiel(k)) return 1;
    if (darunter == nullptr) return 0;
    std::array<Schluessel, bitbrett::HoechstSymmetrien> bilder{};
    m_form.bilder.AlleBilder(k, bilder.data());
    bool gut = false;
    m_form.JederSprung(k, [&](int j) {
        if (gut) return;
        const auto [fach, rest] =
            Ort(bitbrett::KindSchluessel(bilder.data(), m_form.SprungBilder(j), m_form.g));
        const std::int64_t i = darunter->Index(fach, rest);
        gut = i >= 0 && darunter->zielfaehig[i] != 0;
    });
    return gut ? 1 : 0;
}

bool Zaehlung::Melden() {
    if (m_abgebrochen.load(std::memory_order_relaxed) || m_takt.Pruefen([this] {
            if (m_optionen.fortschritt) m_optionen.fortschritt(m_stand);
        })) {
        m_abgebrochen = true;
        return true;
    }
    return false;
}

Durchlauf& Zaehlung::Abbruch(Durchlauf& d) {
    d.ausgang = SchichtAusgang::Abgebrochen;
    return d;
}

Durchlauf& Zaehlung::Voll(Durchlauf& d, std::size_t benoetigt) {
    d.ausgang = SchichtAusgang::ZuWenigSpeicher;
    d.benoetigt = std::max(benoetigt, m_konto.budget + 1);
    return d;
}

}  // namespace einsiedler::schichten
