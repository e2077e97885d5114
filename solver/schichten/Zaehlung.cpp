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
        // the seeds of this layer join it before it is packed
        for (; naechsteSaat < saaten.size() && saaten[naechsteSaat].steine == steine;
             ++naechsteSaat) {
            const auto [fach, rest] = Ort(m_form.Kanonisch(saaten[naechsteSaat].stellung));
            const Schicht::Zelle eins(rest, 1);
            if (!alt->Einfuegen((*alt)[fach], &eins, 1, ueberlauf)) return Voll(d, 0);
        }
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
        if (!verdichtet) return Voll(d, 0);
        const std::uint64_t klassen = alt->Klassen();
        if (klassen == 0 && naechsteSaat == saaten.size()) break;
        m_stand = {SchichtStufe::Vorwaerts, oben - steine, oben - 1, d.stellungen, d.summe};
        // A next layer that would not fit is not begun, nor one of a tree whose largest layer
        // the outlook sees beyond the budget.
        m_vorschau.Gepackt(klassen, steine, HaeltNeben(klassen));
        if (m_vorschau.Sicher()) {
            m_stand.bedarfBytes = m_vorschau.Bedarf();
            m_stand.restSekunden = m_vorschau.RestSekunden();
        }
        if (Melden()) return Abbruch(d);
        if (steine > 1 && m_vorschau.Sicher() && m_vorschau.Mindestens() > m_konto.budget)
            return Voll(d, 0);
        const double naechste = m_vorschau.Naechste();
        const auto erwartet = static_cast<std::size_t>(
            m_konto.bytes.load() + naechste * sizeof(Schicht::Zelle) / Fuellung +
            (m_post == nullptr ? m_postBytes : 0));
        if (steine > 1 && erwartet > m_konto.budget) return Voll(d, erwartet);

        auto neu = std::make_unique<Schicht>(m_fachBits, m_konto);
        // tables of the expected size from the start, so that they seldom grow
        const double jeFach = naechste / static_cast<double>(neu->Faecher()) / Fuellung;
        if (steine > 1 && jeFach >= 1024 && jeFach < 0xF0000000 &&
            !neu->Vorbelegen(static_cast<std::uint32_t>(jeFach)))
            return Voll(d, erwartet);
        SchichtStatistik::Schicht zeile{steine, klassen, 0};
        if (!Ausbreiten(*alt, *neu, d, ueberlauf,
                        static_cast<std::size_t>(naechste * sizeof(Schicht::Zelle) / Fuellung))) {
            if (Abgebrochen()) return Abbruch(d);
            return Voll(d, static_cast<std::size_t>(m_konto.spitze.load()) + 1);
        }
        if (ueberlauf) {
            d.ausgang = SchichtAusgang::NichtZaehlbar;
            return d;
        }
        d.stellungen += klassen;
        d.schichten.push_back(zeile);
        if (behalten) d.ablagen.push_back(Ablegen(*alt, steine));
        alt = std::move(neu);
        // The blocks below GrosserBlock and the drain's buffers came from the heap, whose
        // arenas keep what was freed: given back, so that the memory the process holds stays
        // what the budget books.
        malloc_trim(0);
    }
    return d;
}

// Marks in every kept layer the classes from which a goal can be reached.
bool Zaehlung::Rueckwaerts(Durchlauf& d) {
    const int n = static_cast<int>(d.ablagen.size());
    for (int schicht = n - 1; schicht >= 0; --schicht) {
        m_stand = {SchichtStufe::Rueckwaerts, n - 1 - schicht, n, d.stellungen};
        if (Melden()) return false;
        Ablage& a = d.ablagen[schicht];
        const Ablage* darunter = schicht + 1 < n && d.ablagen[schicht + 1].steine == a.steine - 1
                                     ? &d.ablagen[schicht + 1]
                                     : nullptr;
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
    const double mitPuffern = frei / (1 + 2 * static_cast<double>(m_faeden) / (1 << m_fachBits) +
                                      2.0 * sizeof(void*) / sizeof(Postfach::Block));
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
    while (naechstes.load() < stuecke && !schluss()) {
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
        std::atomic<std::size_t> naechstesZiel{0};
        Gemeinsam(
            faeden,
            [&](int nummer) {
                // kept from slice to slice: a fresh one would fault in its pages each time
                Schicht::Geordnet& geordnet = m_puffer[nummer];
                for (std::size_t fach; (fach = naechstesZiel.fetch_add(1)) < neu.Faecher();) {
                    if (schluss()) break;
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
    for (const Summen& s : summen) {
        d.summe += s.summe;
        d.spiele += s.spiele;
        d.loesungen += s.loesungen;
        ueberlauf |= s.ueberlauf;
    }
    return !schluss() && !m_konto.voll.load();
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
