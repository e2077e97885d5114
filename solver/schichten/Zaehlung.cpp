#include "solver/schichten/Zaehlung.h"

#include <malloc.h>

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
      m_takt(optionen.abbruch) {
    // the drain's group arrays live in the buffers themselves; their cells are booked as they grow
    m_konto.Buchen(static_cast<std::int64_t>(m_puffer.size() * sizeof(Schicht::Geordnet)));
}

Zaehlung::~Zaehlung() {
    std::size_t bytes = m_puffer.size() * sizeof(Schicht::Geordnet);
    for (const std::vector<Postfach::Brief>& kinder : m_kinder)
        bytes += kinder.capacity() * sizeof(Postfach::Brief);
    m_konto.Buchen(-static_cast<std::int64_t>(bytes));
}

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
        // A next layer that would not fit is not begun, nor one of a tree whose largest layer
        // the outlook sees beyond the budget. Spread over ranks, each holds its share of a
        // layer: the outlook sees this rank's share.
        const auto raenge = static_cast<std::uint64_t>(m_verteilung.Raenge());
        m_vorschau.Gepackt(klassen / raenge, steine, HaeltNeben(alt->Klassen()));
        if (m_vorschau.Sicher()) {
            m_stand.bedarfBytes = m_vorschau.Bedarf();
            m_stand.restSekunden = m_vorschau.RestSekunden();
        }
        if (Irgendwo(Melden())) {
            m_abgebrochen = true;
            return Abbruch(d);
        }
        if (steine > 1 && Irgendwo(m_vorschau.Sicher() && m_vorschau.Mindestens() > m_konto.budget))
            return Voll(d, 0);
        const double naechste = m_vorschau.Naechste() * static_cast<double>(raenge);
        const auto erwartet = static_cast<std::size_t>(m_konto.bytes.load() +
                                                       naechste / static_cast<double>(raenge) *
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
        // the tables of this rank's share
        if (!Ausbreiten(*alt, *neu, d, ueberlauf,
                        static_cast<std::size_t>(naechste / static_cast<double>(raenge) *
                                                 sizeof(Schicht::Zelle) / Fuellung))) {
            if (Abgebrochen()) return Abbruch(d);
            return Voll(d, static_cast<std::size_t>(m_konto.spitze.load()) + 1);
        }
        if (ueberlauf) {
            d.ausgang = SchichtAusgang::NichtZaehlbar;
            return d;
        }
        d.stellungen += klassen;
        d.schichten.push_back(zeile);
        m_verteilung.SchichtFertig(steine, klassen);
        if (Irgendwo(behalten && !Ablegen(*alt, steine, d.ablagen.emplace_back())))
            return Voll(d, 0);
        alt = std::move(neu);
        // The blocks below GrosserBlock and the drain's buffers came from the heap, whose
        // arenas keep what was freed: given back, so that the memory the process holds stays
        // what the budget books.
#if !defined(__SANITIZE_ADDRESS__)
        // (the address sanitizer's heap is its own, and glibc's trim would walk arenas it never
        // set up)
        malloc_trim(0);
#endif
    }
    return d;
}

// Marks in every kept layer the classes from which a goal can be reached, from the lowest layer
// up. A class is marked from below: each marked class of the layer beneath marks the classes
// of its parents (the positions one jump before it), so the work goes with the classes that
// lead to the goal (from the English centre one in fourteen of those reached), and a parent
// that is no class of the layer (not reachable from the start) is simply not found.
bool Zaehlung::Rueckwaerts(Durchlauf& d, const std::function<void(const Ablage&)>& fertig) {
    const int n = static_cast<int>(d.ablagen.size());
    auto abgeben = [&](Ablage& a) {
        if (fertig) fertig(a);
        AblageFreigeben(a);
    };
    for (int schicht = n - 1; schicht >= 0; --schicht) {
        m_stand = {SchichtStufe::Rueckwaerts, n - 1 - schicht, n, d.stellungen};
        if (Irgendwo(Melden())) {
            m_abgebrochen = true;
            return false;
        }
        Ablage& a = d.ablagen[schicht];
        if (a.steine == 1) {
            for (std::size_t fach = 0; fach < a.Faecher(); ++fach)
                for (std::uint64_t i = a.platz[fach << a.platzBits],
                                   e = a.platz[(fach + 1) << a.platzBits];
                     i < e; ++i)
                    if (IstZiel(Zurueck(fach, a.rest[i]))) a.Markieren(i);
        }
        if (schicht + 1 < n && d.ablagen[schicht + 1].steine == a.steine - 1 &&
            m_verteilung.Raenge() > 1) {
            if (!ElternMarkierenVerteilt(d.ablagen[schicht + 1], a)) return false;
        } else if (schicht + 1 < n && d.ablagen[schicht + 1].steine == a.steine - 1) {
            const Ablage& darunter = d.ablagen[schicht + 1];
            std::atomic<std::size_t> naechstes{0};
            Gemeinsam(
                Faeden(darunter.rest.size()),
                [&](int) {
                    for (std::size_t fach; (fach = naechstes.fetch_add(1)) < darunter.Faecher();) {
                        if (Abgebrochen()) return;
                        ElternMarkieren(darunter, fach, a);
                    }
                },
                [&] { Melden(); });
            if (Abgebrochen()) return false;
        }
        std::uint64_t z = 0;
        for (std::uint64_t wort : a.zielfaehig)
            z += static_cast<std::uint64_t>(__builtin_popcountll(wort));
        d.schichten[schicht].zielfaehig = m_verteilung.Summe(z);
        if (schicht + 1 < n) abgeben(d.ablagen[schicht + 1]);
    }
    if (n > 0) abgeben(d.ablagen[0]);
    return true;
}

// Marks the classes of `a` that the `anzahl` lookups of `stapel` find. The slots of all are
// fetched ahead, then their rests, then compared, so that the misses of the cache overlap
// instead of following one another.
void Zaehlung::Finden(Ablage& a, Suche* stapel, int anzahl) {
    for (int k = 0; k < anzahl; ++k)
        __builtin_prefetch(&a.platz[stapel[k].platz]);
    for (int k = 0; k < anzahl; ++k) {
        stapel[k].von = a.platz[stapel[k].platz];
        stapel[k].bis = a.platz[stapel[k].platz + 1];
        // a rank's share of a small layer may hold no class at all
        __builtin_prefetch(a.rest.data() + stapel[k].von);
    }
    for (int k = 0; k < anzahl; ++k) {
        for (std::uint32_t i = stapel[k].von; i < stapel[k].bis; ++i) {
            if (a.rest[i] < stapel[k].rest) continue;
            if (a.rest[i] == stapel[k].rest) a.Markieren(i);
            break;
        }
    }
}

// Marks in `a` the parents of the marked classes of bucket `fach` of `darunter`, in batches of
// lookups. With `fremde`, parents in buckets of other ranks go there instead.
void Zaehlung::ElternMarkieren(const Ablage& darunter, std::size_t fach, Ablage& a,
                               std::vector<Postfach::Brief>* fremde) const {
    constexpr int Stapel = 64;
    std::array<Suche, Stapel + bitbrett::HoechstKinder> stapel;
    int anzahl = 0;
    std::array<Schluessel, bitbrett::HoechstSymmetrien> bilder{};
    const std::uint64_t anfang = darunter.platz[fach << darunter.platzBits];
    const std::uint64_t ende = darunter.platz[(fach + 1) << darunter.platzBits];
    for (std::uint64_t w = anfang >> 6; w <= (ende - 1) >> 6 && anfang < ende; ++w) {
        std::uint64_t bits = darunter.zielfaehig[w];
        if (w == anfang >> 6) bits &= ~std::uint64_t{0} << (anfang & 63);
        if (w == (ende - 1) >> 6 && (ende & 63) != 0) bits &= ~(~std::uint64_t{0} << (ende & 63));
        for (; bits != 0; bits &= bits - 1) {
            const std::uint64_t i = (w << 6) | static_cast<std::uint64_t>(__builtin_ctzll(bits));
            const Schluessel kind = Zurueck(fach, darunter.rest[i]);
            m_form.bilder.AlleBilder(kind, bilder.data());
            // a parent: a jump that lands on a peg of the child over and from two empty holes
            for (Schluessel steine = kind; steine != 0; steine &= steine - 1) {
                for (const int j : m_form.landend[__builtin_ctzll(steine)]) {
                    const Sprung& sp = m_form.spruenge[j];
                    if ((kind & (sp.von | sp.ueber)) != 0) continue;
                    const auto [f, r] = Ort(
                        bitbrett::KindSchluessel(bilder.data(), m_form.SprungBilder(j), m_form.g));
                    if (fremde != nullptr && !m_verteilung.Eigen(f))
                        fremde->push_back({static_cast<std::uint32_t>(f), Schicht::Zelle(r, 0)});
                    else
                        stapel[anzahl++] = {a.Platz(f, r), r, 0, 0};
                }
            }
            if (anzahl >= Stapel) {
                Finden(a, stapel.data(), anzahl);
                anzahl = 0;
            }
        }
    }
    Finden(a, stapel.data(), anzahl);
}

// The same when the layers are spread over ranks: each rank marks from its own marked classes
// and sends the parents in buckets of other ranks to them, which mark what they find. A few
// buckets at a time, so that the parents on their way take little room; the rounds are the
// same on every rank. False after an abort.
bool Zaehlung::ElternMarkierenVerteilt(const Ablage& darunter, Ablage& a) {
    constexpr std::size_t Runde = 16;  // buckets
    m_fremdeJeFaden.resize(static_cast<std::size_t>(m_faeden));
    for (std::size_t von = 0; von < darunter.Faecher(); von += Runde) {
        const std::size_t bis = std::min(darunter.Faecher(), von + Runde);
        std::atomic<std::size_t> naechstes{von};
        Gemeinsam(
            m_faeden,
            [&](int nummer) {
                m_fremdeJeFaden[nummer].clear();
                for (std::size_t fach; (fach = naechstes.fetch_add(1)) < bis;)
                    if (m_verteilung.Eigen(fach) && !Abgebrochen())
                        ElternMarkieren(darunter, fach, a, &m_fremdeJeFaden[nummer]);
            },
            [&] { Melden(); });
        m_fremde.clear();
        for (const std::vector<Postfach::Brief>& fremde : m_fremdeJeFaden)
            m_fremde.insert(m_fremde.end(), fremde.begin(), fremde.end());
        if (Irgendwo(Abgebrochen())) {
            m_abgebrochen = true;
            return false;
        }
        m_verteilung.Tauschen(m_fremde, m_eigene);
        constexpr int Stapel = 64;
        std::array<Suche, Stapel> stapel;
        for (std::size_t k = 0; k < m_eigene.size(); k += Stapel) {
            const int anzahl = static_cast<int>(std::min<std::size_t>(Stapel, m_eigene.size() - k));
            for (int n = 0; n < anzahl; ++n) {
                const Postfach::Brief& b = m_eigene[k + static_cast<std::size_t>(n)];
                stapel[n] = {a.Platz(b.fach, b.zelle.rest), b.zelle.rest, 0, 0};
            }
            Finden(a, stapel.data(), anzahl);
        }
    }
    for (auto* v : {&m_fremde, &m_eigene})
        std::vector<Postfach::Brief>().swap(*v);
    for (std::vector<Postfach::Brief>& fremde : m_fremdeJeFaden)
        std::vector<Postfach::Brief>().swap(fremde);
    return true;
}

void Zaehlung::AblageFreigeben(Ablage& a) {
    m_konto.Buchen(-static_cast<std::int64_t>(a.Bytes()));
    a.platz = {};
    a.rest = {};
    a.zielfaehig = {};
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
    if (kinder.size() < Sammeln + 2 * bitbrett::HoechstKinder) {
        const std::size_t vorher = kinder.capacity();
        kinder.resize(Sammeln + 2 * bitbrett::HoechstKinder);
        m_konto.Buchen(
            static_cast<std::int64_t>((kinder.capacity() - vorher) * sizeof(Postfach::Brief)));
    }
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
// quarter of those tables, should they grow beyond their guess, the threads' buffers and the
// inbox's block lists.
std::size_t Zaehlung::PostBytes(const Postfach& post, std::size_t tabellenBytes) const {
    const double frei =
        static_cast<double>(m_konto.budget) - static_cast<double>(m_konto.bytes.load()) +
        static_cast<double>(post.Gehalten()) - static_cast<double>(tabellenBytes) / 4 - (128 << 20);
    // each thread's buffer has room for up to about twice a bucket's share of the inbox, and
    // the block lists for twice a pointer per block as they grow
    // Spread over ranks, each cell of the inbox may also go out as a letter of 16 bytes, and as
    // many come in, as letters and then as cells of the inbox.
    const double austausch =
        m_verteilung.Raenge() > 1
            ? (2.0 * sizeof(Postfach::Brief) + sizeof(Schicht::Zelle)) / sizeof(Schicht::Zelle)
            : 0.0;
    const double mitPuffern = frei / (1 + 2 * static_cast<double>(m_faeden) / (1 << m_fachBits) +
                                      2.0 * sizeof(void*) / sizeof(Postfach::Block) + austausch);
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
    // the buckets of the other ranks in the order of their ranks, each at its place in the
    // letters, copied there by the threads
    const auto raenge = static_cast<std::size_t>(m_verteilung.Raenge());
    std::vector<std::size_t> faecher;
    std::vector<std::uint64_t> ab{0};
    for (std::size_t rang = 0; rang < raenge; ++rang)
        for (std::size_t fach = rang; fach < (std::size_t{1} << m_fachBits); fach += raenge)
            if (!m_verteilung.Eigen(fach)) {
                faecher.push_back(fach);
                ab.push_back(ab.back() + post.Anzahl(fach));
            }
    m_fremde.resize(ab.back());
    std::atomic<std::size_t> naechstes{0};
    Gemeinsam(
        m_faeden,
        [&](int) {
            for (std::size_t k; (k = naechstes.fetch_add(1)) < faecher.size();) {
                Postfach::Brief* ziel = m_fremde.data() + ab[k];
                const auto fach = static_cast<std::uint32_t>(faecher[k]);
                post.Lesen(fach, [&](const Schicht::Zelle* zellen, int n) {
                    for (int z = 0; z < n; ++z)
                        *ziel++ = {fach, zellen[z]};
                });
            }
        },
        [] {});
    m_verteilung.Tauschen(m_fremde, m_eigene);
    m_konto.Buchen(static_cast<std::int64_t>((m_fremde.capacity() + m_eigene.capacity()) *
                                             sizeof(Postfach::Brief)) -
                   vorher);
    // after the sweep of the slice each thread's places in the inbox are free to take more:
    // the threads put what came in pieces, each into its own places
    constexpr std::size_t Stueck = std::size_t{1} << 16;
    std::atomic<bool> gut{true};
    std::atomic<std::size_t> naechstesStueck{0};
    Gemeinsam(
        m_faeden,
        [&](int nummer) {
            for (std::size_t von; (von = naechstesStueck.fetch_add(Stueck)) < m_eigene.size();)
                if (!post.Ablegen(nummer, m_eigene.data() + von,
                                  std::min(Stueck, m_eigene.size() - von)))
                    gut = false;
        },
        [] {});
    return gut;
}

// Packs a swept layer into its Ablage and frees its tables; false when it has more classes than
// the slots can count.
bool Zaehlung::Ablegen(Schicht& s, int steine, Ablage& a) {
    std::uint64_t klassen = 0;
    for (std::size_t i = 0; i < s.Faecher(); ++i)
        klassen += s[i].belegt;
    if (klassen >= 0xFFFFFFFFu) return false;
    a.steine = steine;
    a.restBits = m_restBits;
    // eight to sixteen classes to a slot: a lookup reads one slot and one or two cache lines of
    // rests
    a.platzBits = 0;
    while (a.platzBits < m_restBits &&
           (s.Faecher() << (a.platzBits + 1)) * 8 <= static_cast<std::size_t>(klassen))
        ++a.platzBits;
    a.platz.assign((s.Faecher() << a.platzBits) + 1, 0);
    a.rest.resize(klassen);
    a.zielfaehig.assign((klassen + 63) / 64, 0);
    m_konto.Buchen(static_cast<std::int64_t>(a.Bytes()));
    std::uint32_t k = 0;
    for (std::size_t i = 0; i < s.Faecher(); ++i) {
        for (std::uint32_t j = 0; j < s[i].belegt; ++j) {
            const std::uint32_t r = Schicht::Lesen(s[i], j).rest;
            a.rest[k++] = r;
            ++a.platz[a.Platz(i, r) + 1];
        }
        s.Freigeben(i);
    }
    for (std::size_t p = 1; p < a.platz.size(); ++p)
        a.platz[p] += a.platz[p - 1];
    return true;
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
    d.benoetigt = std::max({benoetigt, m_vorschau.Bedarf(), m_konto.budget + 1});
    d.platte = m_vorschau.Platte();
    d.sekunden = m_vorschau.RestSekunden();
    return d;
}

// What the count holds beside the packed layer of `klassen` classes, with the inbox it will take.
std::size_t Zaehlung::HaeltNeben(std::uint64_t klassen) const {
    const auto gepackt = static_cast<std::int64_t>(klassen * sizeof(Schicht::Zelle));
    return static_cast<std::size_t>(std::max<std::int64_t>(0, m_konto.bytes.load() - gepackt)) +
           (m_post == nullptr ? m_postBytes : 0);
}

}  // namespace einsiedler::schichten
