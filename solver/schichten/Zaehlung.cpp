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
      m_mischer(form.loecher),
      // 256 buckets: each thread's open inbox blocks, one per bucket, stay in its cache, the
      // tables of the large layers fill huge pages, and a rest has at most 30 bits
      m_fachBits(std::max({form.loecher - 30, std::min(form.loecher - 18, 8), 0})),
      m_restBits(form.loecher - m_fachBits),
      m_faeden(std::max(optionen.faeden, 1)),
      m_postBytes(
          std::max(Postfach::Angebrochen(m_faeden, std::size_t{1} << m_fachBits) * 4,
                   std::clamp<std::size_t>(optionen.speicherBytes / 32, 4 << 20, 256 << 20))),
      m_puffer(m_faeden),
      m_kinder(m_faeden),
      m_stueck(m_faeden),
      m_bytes(m_faeden),
      m_takt(optionen.abbruch) {
    // what a count that crashed left on the disk goes before this one may put anything there
    if (!optionen.plattenOrdner.empty()) ResteEntfernen(optionen.plattenOrdner);
}

// Sweeps the layers from the highest seed down, each seed adding 1 to its class.
Durchlauf Zaehlung::Vorwaerts(std::vector<Saat> saaten, bool behalten) {
    m_behalten = behalten;
    Durchlauf d;
    if (saaten.empty()) return d;
    std::sort(saaten.begin(), saaten.end(),
              [](const Saat& a, const Saat& b) { return a.steine > b.steine; });
    const int oben = saaten.front().steine;
    // the seeds of a layer join its buckets von .. bis before they are packed
    bool ueberlauf = false;
    auto saeen = [&](Schicht& s, int steine, std::size_t von, std::size_t bis) {
        for (const Saat& saat : saaten) {
            if (saat.steine != steine) continue;
            const auto [fach, rest] = Ort(m_form.Kanonisch(saat.stellung));
            const Schicht::Zelle eins(rest, 1);
            if (fach >= von && fach < bis && !s.Einfuegen(s[fach], &eins, 1, ueberlauf))
                return false;
        }
        return true;
    };
    auto alt = std::make_unique<Schicht>(m_fachBits, m_konto);
    const std::size_t faecher = alt->Faecher();
    if (!saeen(*alt, oben, 0, faecher)) return Voll(d, 0);
    // what went wrong when a step failed
    auto scheitern = [&](std::size_t benoetigt) -> Durchlauf& {
        if (Abgebrochen()) return Abbruch(d);
        if (m_beschaedigt.load() || (m_platte != nullptr && !m_platte->Gut()))
            return PlattenFehler(d);
        return Voll(d, benoetigt);
    };
    std::uint64_t vorher = 0;
    double vorWachstum = 0;
    for (int steine = oben; steine >= 1; --steine) {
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
        const bool saatDarunter = std::any_of(saaten.begin(), saaten.end(),
                                              [&](const Saat& s) { return s.steine < steine; });
        if (klassen == 0 && !saatDarunter) break;
        m_stand = {SchichtStufe::Vorwaerts, oben - steine, oben - 1, d.stellungen, d.summe};
        if (Melden()) return Abbruch(d);

        // A next layer that would not fit is not begun. Its size is guessed from the growth
        // of the last layers, which falls at a steady rate towards the largest layer.
        double wachstum = vorher > 0 ? static_cast<double>(klassen) / vorher : 1.0;
        if (vorWachstum > 0 && wachstum < vorWachstum) wachstum *= wachstum / vorWachstum;
        vorWachstum = vorher > 0 ? static_cast<double>(klassen) / vorher : 0.0;
        wachstum = std::max(1.0, wachstum);
        vorher = klassen;
        const double naechste = static_cast<double>(klassen) * wachstum;
        // the tables of the child as they are given room at first (in whole huge pages), or as
        // they grow where they are too small for that
        const double jeFachPlaetze = naechste / static_cast<double>(faecher) / Fuellung;
        const auto TabellenBytes = [](double plaetze) {
            return plaetze >= 1024 && plaetze < 0xF0000000
                       ? static_cast<double>(
                             Schicht::VorbelegtBytes(static_cast<std::uint32_t>(plaetze)))
                       : plaetze * sizeof(Schicht::Linie) / Schicht::LinienPlaetze;
        };
        const double tabellen = static_cast<double>(faecher) * TabellenBytes(jeFachPlaetze);
        const std::size_t postNeu = m_post == nullptr ? m_postBytes : 0;
        const auto erwartet = static_cast<std::size_t>(static_cast<double>(m_konto.bytes.load()) +
                                                       tabellen + static_cast<double>(postNeu));
        auto neu = std::make_unique<Schicht>(m_fachBits, m_konto);
        SchichtStatistik::Schicht zeile{steine, klassen, 0};
        // half as much again for tables that grow beyond the guess: a table that passes the
        // budget ends the count, as the parent is freed while the child is built
        if (steine == 1 || erwartet + static_cast<std::size_t>(tabellen / 2) <= m_konto.budget) {
            // both layers fit as they are: the child in one part, its tables of the expected
            // size from the start, so that they seldom grow
            const double jeFach = jeFachPlaetze;
            if (steine > 1 && jeFach >= 1024 && jeFach < 0xF0000000 &&
                !neu->Vorbelegen(static_cast<std::uint32_t>(jeFach)))
                return Voll(d, erwartet);
            if (!Ausbreiten(*alt, *neu, d, ueberlauf, static_cast<std::size_t>(tabellen),
                            {0, faecher, true, true}))
                return scheitern(static_cast<std::size_t>(m_konto.spitze.load()) * 2);
            if (!saeen(*neu, steine - 1, 0, faecher)) return Voll(d, 0);
        } else {
            // The parent packed compactly, and the child built in parts that fit beside it and
            // beside the parts done, packed as each is done: in memory, or where even that
            // does not fit, on the disk.
            if (!Kompaktieren(*alt, 0, faecher)) return scheitern(erwartet);
            std::uint64_t altBytes = 0;
            for (std::size_t i = 0; i < faecher; ++i)
                altBytes += Schicht::KompaktGroesse((*alt)[i]);
            // the bytes of a class in the compact form, with a margin: a layer's counts grow
            const double jeKlasse =
                klassen > 0 ? 1.04 * static_cast<double>(altBytes) / klassen + 0.15 : 8.0;
            const double reserve =
                static_cast<double>(postNeu) + std::min<double>(128 << 20, m_konto.budget / 4.0);
            const double budget = static_cast<double>(m_konto.budget);
            // at most this many parts, each a sweep over the parent, before the disk is used
            constexpr double HoechstTeile = 16;
            const double imSpeicher = static_cast<double>(m_konto.bytes.load()) +
                                      naechste * jeKlasse + tabellen / HoechstTeile + reserve;
            // With the disk allowed, it is taken too where it saves many sweeps: the child's
            // parts done and the parent leave the memory to the tables of the parts.
            const double raumImSpeicher = budget - imSpeicher + tabellen / HoechstTeile;
            const double raumMitPlatte = budget - reserve - static_cast<double>(m_postBytes);
            const bool platte = imSpeicher > budget || (!m_optionen.plattenOrdner.empty() &&
                                                        raumImSpeicher < raumMitPlatte / 3);
            if (platte) {
                if (m_optionen.plattenOrdner.empty())
                    return Voll(d, static_cast<std::size_t>(imSpeicher));
                if (m_platte == nullptr)
                    m_platte = std::make_unique<Platte>(m_optionen.plattenOrdner);
                const double frei = static_cast<double>(m_platte->Frei());
                if (m_platte->Gut() && naechste * jeKlasse > frei)
                    m_platte->Voll(static_cast<std::uint64_t>(naechste * jeKlasse),
                                   static_cast<std::uint64_t>(frei));
                if (!m_platte->Gut() || !neu->AufPlatte(*m_platte)) return PlattenFehler(d);
                // the parent too, so that the memory is left to the tables of the parts
                if (!alt->AufDerPlatte()) {
                    if (!alt->AufPlatte(*m_platte)) return PlattenFehler(d);
                    for (std::size_t i = 0; i < faecher; ++i)
                        if (!alt->AufDiePlatte(i)) return PlattenFehler(d);
                }
            }
            double jeFach = naechste / static_cast<double>(faecher);  // classes
            int teile = 0;
            for (std::size_t von = 0; von < faecher;) {
                // room for the tables of the part, the inbox being part of the reserve
                const double raum =
                    budget - static_cast<double>(m_konto.bytes.load()) - reserve -
                    (platte ? 0.0 : static_cast<double>(faecher - von) * jeFach * jeKlasse);
                // the first part with room for a child half as large again as its guess; the
                // parts done then tell the size of the rest
                const double jeTabelle = TabellenBytes((von == 0 ? 1.5 : 1.05) * jeFach / Fuellung);
                const auto anzahl = static_cast<std::size_t>(std::max(0.0, raum / jeTabelle));
                if (anzahl == 0)
                    return Voll(d, static_cast<std::size_t>(budget - raum + jeTabelle));
                const std::size_t bis = std::min(faecher, von + anzahl);
                const double plaetze = (von == 0 ? 1.5 : 1.05) * jeFach / Fuellung;
                if (plaetze >= 1024 && plaetze < 0xF0000000 &&
                    !neu->Vorbelegen(static_cast<std::uint32_t>(plaetze), von, bis))
                    return Voll(d, erwartet);
                if (!Ausbreiten(*alt, *neu, d, ueberlauf,
                                static_cast<std::size_t>(jeTabelle * (bis - von)),
                                {von, bis, von == 0, bis == faecher}))
                    return scheitern(static_cast<std::size_t>(m_konto.spitze.load()) * 2);
                if (!saeen(*neu, steine - 1, von, bis)) return Voll(d, 0);
                if (platte) {
                    std::uint64_t teilKlassen = 0;
                    for (std::size_t i = von; i < bis; ++i)
                        teilKlassen += (*neu)[i].belegt;
                    const double teilBytes = static_cast<double>(teilKlassen) * jeKlasse;
                    const auto frei = m_platte->Frei();
                    if (teilBytes > static_cast<double>(frei)) {
                        m_platte->Voll(static_cast<std::uint64_t>(teilBytes), frei);
                        return PlattenFehler(d);
                    }
                }
                if (!Kompaktieren(*neu, von, bis)) return scheitern(erwartet);
                // the buckets done tell the size of the others better than the guess
                std::uint64_t fertig = 0;
                for (std::size_t i = 0; i < bis; ++i)
                    fertig += (*neu)[i].belegt;
                jeFach = 1.02 * static_cast<double>(fertig) / static_cast<double>(bis);
                von = bis;
                ++teile;
            }
            d.teile = std::max(d.teile, teile);
        }
        if (ueberlauf) {
            d.ausgang = SchichtAusgang::NichtZaehlbar;
            return d;
        }
        d.stellungen += klassen;
        d.schichten.push_back(zeile);
        if (behalten) {
            d.ablagen.push_back(Ablegen(*alt, steine));
            if (m_beschaedigt.load()) return PlattenFehler(d);
        }
        alt = std::move(neu);
        if (m_platte != nullptr) d.platteBytes = m_platte->Spitze();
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

// The n classes `quelle(0 .. n - 1)` of bucket `fach` of the parent layer into the inbox, those of
// their children that belong to the part being built; their counts into `s`. False when the
// inbox has no memory left. G: the number of symmetries.
template <int G, typename Quelle>
bool Zaehlung::Eltern(Quelle&& quelle, std::uint32_t n, std::size_t fach, int nummer, Summen& s) {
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
    const std::uint32_t teilVon = m_teilVon, teilAnzahl = m_teilAnzahl;
    int gesammelt = 0;
    auto weiter = [&] {
        gut &= post.Ablegen(nummer, kinder.data(), gesammelt);
        gesammelt = 0;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        const Eintrag e = quelle(i);
        const Schluessel k = Zurueck(fach, e.rest);
        const Zaehler128 zahl = Zahl(e);
        s.summe += zahl;
        if (IstZiel(k)) s.loesungen += zahl;
        m_form.bilder.Bilder<G>(k, bilder);
        bool sprung = false;
        m_form.JederSprung(
            k, [&](int j) __attribute__((always_inline)) {
                sprung = true;
                const Schluessel kind =
                    bitbrett::KindSchluessel(bilder.data(), m_form.SprungBilder<G>(j), G);
                const auto [ziel, rest] = Ort(kind);
                if (static_cast<std::uint32_t>(ziel) - teilVon >= teilAnzahl) return;
                kinder[gesammelt++] = {static_cast<std::uint32_t>(ziel),
                                       Schicht::Zelle(rest, e.tief)};
                if (e.hoch != 0)
                    kinder[gesammelt++] = {static_cast<std::uint32_t>(ziel),
                                           Schicht::Zelle(rest | Schicht::HochMarke, e.hoch)};
            });
        if (!sprung) s.spiele += zahl;
        if (gesammelt >= Sammeln) weiter();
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
                          std::size_t tabellenBytes, const Teil& teil) {
    const int faeden = Faeden(alt.Klassen());
    if (m_post == nullptr) {
        m_post = std::make_unique<Postfach>(m_faeden, neu.Faecher(), m_postBytes, m_konto);
    }
    Postfach& post = *m_post;
    m_teilVon = static_cast<std::uint32_t>(teil.von);
    m_teilAnzahl = static_cast<std::uint32_t>(teil.bis - teil.von);
    // The work comes in pieces of a bucket (those of the compact form), so that a slice ends
    // soon after the inbox is full; in the last part a bucket is freed after its last piece.
    std::vector<std::uint64_t> stueckAnfang(alt.Faecher() + 1, 0);
    auto offen = std::make_unique<std::atomic<std::uint32_t>[]>(alt.Faecher());
    for (std::size_t fach = 0; fach < alt.Faecher(); ++fach) {
        const std::uint32_t stuecke = (alt[fach].belegt + StueckKlassen - 1) / StueckKlassen;
        offen[fach] = stuecke;
        stueckAnfang[fach + 1] = stueckAnfang[fach] + stuecke;
    }
    const std::uint64_t stuecke = stueckAnfang.back();
    // the symmetries kept form a group of the square's: 1, 2, 4 or 8
    const auto sweep = [this](auto&& quelle, std::uint32_t n, std::size_t fach, int nummer,
                              Summen& s) {
        switch (m_form.g) {
            case 1: return Eltern<1>(quelle, n, fach, nummer, s);
            case 2: return Eltern<2>(quelle, n, fach, nummer, s);
            case 4: return Eltern<4>(quelle, n, fach, nummer, s);
            default: return Eltern<8>(quelle, n, fach, nummer, s);
        }
    };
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
                    const std::size_t nr = stueck - stueckAnfang[fach];
                    const auto von = static_cast<std::uint32_t>(nr) * StueckKlassen;
                    const std::uint32_t n = std::min(f.belegt - von, StueckKlassen);
                    bool gut = true;
                    if (f.kompakt) {
                        std::vector<Eintrag>& klassen = m_stueck[nummer];
                        if (!alt.StueckLesen(f, nr, m_bytes[nummer], klassen)) {
                            m_beschaedigt = true;
                            fehlschlag = true;
                            break;
                        }
                        const auto quelle = [&klassen](std::uint32_t i) { return klassen[i]; };
                        gut = sweep(quelle, n, fach, nummer, s);
                    } else {
                        const auto quelle = [&f, von](std::uint32_t i) {
                            return Schicht::Lesen(f, von + i);
                        };
                        gut = sweep(quelle, n, fach, nummer, s);
                    }
                    if (!gut) fehlschlag = true;
                    if (offen[fach].fetch_sub(1) == 1 && teil.letzter && !m_behalten)
                        alt.Freigeben(fach);
                }
            },
            [&] { Melden(); });
        std::atomic<std::size_t> naechstesZiel{teil.von};
        Gemeinsam(
            faeden,
            [&](int nummer) {
                // kept from slice to slice: a fresh one would fault in its pages each time
                Schicht::Geordnet& geordnet = m_puffer[nummer];
                for (std::size_t fach; (fach = naechstesZiel.fetch_add(1)) < teil.bis;) {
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
        if (teil.erster) {
            d.summe += s.summe;
            d.spiele += s.spiele;
            d.loesungen += s.loesungen;
        }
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
        const Schicht::Fach& f = s[i];
        std::uint32_t* rest = a.rest.data() + a.anfang[i];
        if (!f.kompakt) {
            for (std::uint32_t k = 0; k < f.belegt; ++k)
                rest[k] = Schicht::Lesen(f, k).rest;
        } else {
            for (std::size_t stueck = 0; stueck + 1 < f.stuecke.size(); ++stueck) {
                if (!s.StueckLesen(f, stueck, m_bytes[0], m_stueck[0])) {
                    m_beschaedigt = true;
                    return a;
                }
                for (const Eintrag& e : m_stueck[0])
                    *rest++ = e.rest;
            }
        }
        s.Freigeben(i);
    }
    return a;
}

bool Zaehlung::Kompaktieren(Schicht& s, std::size_t von, std::size_t bis) {
    std::atomic<std::size_t> naechstes{von};
    std::atomic<bool> gut{true};
    std::uint64_t klassen = 0;
    for (std::size_t i = von; i < bis; ++i)
        klassen += s[i].belegt;
    Gemeinsam(
        Faeden(klassen),
        [&](int nummer) {
            for (std::size_t i; gut.load() && (i = naechstes.fetch_add(1)) < bis;)
                if (!s.Kompaktieren(i, m_bytes[nummer])) gut = false;
        },
        [&] { Melden(); });
    return gut.load() && !m_konto.voll.load();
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
            if (m_platte != nullptr) {
                m_stand.platteBytes = m_platte->Bytes();
                m_stand.platteRaum = m_stand.platteBytes + m_platte->Frei();
            }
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

Durchlauf& Zaehlung::PlattenFehler(Durchlauf& d) {
    d.ausgang = SchichtAusgang::PlatteFehler;
    if (m_platte != nullptr && !m_platte->Gut())
        d.meldung = m_platte->Fehler();
    else
        d.meldung =
            "Eine Schicht der Zählung auf der Platte ist beschädigt; die Zählung bricht ab, "
            "statt falsch zu zählen.";
    return d;
}

Durchlauf& Zaehlung::Voll(Durchlauf& d, std::size_t benoetigt) {
    d.ausgang = SchichtAusgang::ZuWenigSpeicher;
    d.benoetigt = std::max(benoetigt, m_konto.budget + 1);
    return d;
}

}  // namespace einsiedler::schichten
