#include "solver/loesbar/Loesungstabelle.h"

#include <algorithm>
#include <cstring>

#include "solver/bitbrett/Form.h"
#include "solver/bitbrett/Streuung.h"
#include "solver/schichten/Zaehlung.h"

namespace einsiedler {

namespace {

constexpr char Kopf[8] = {'E', 'I', 'N', 'S', 'L', 'T', 'A', 'B'};

}  // namespace

// A 64-bit checksum of the bytes: words mixed in one after another, the tail byte by byte.
std::uint64_t TabellenPruefsumme(std::string_view daten) {
    std::uint64_t h = 0x84222325CBF29CE4ull ^ daten.size();
    std::size_t i = 0;
    for (; i + 8 <= daten.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, daten.data() + i, 8);
        h = bitbrett::Streuen(static_cast<std::uint64_t>((h ^ w) * 0x9E3779B97F4A7C15ull));
    }
    for (; i < daten.size(); ++i)
        h = (h ^ static_cast<unsigned char>(daten[i])) * 0x100000001B3ull;
    return bitbrett::Streuen(static_cast<std::uint64_t>(h));
}

namespace {

class Schreiber {
  public:
    template <typename T>
    void Wert(T w) {
        m_daten.append(reinterpret_cast<const char*>(&w), sizeof w);
    }
    template <typename T>
    void Feld(const std::vector<T>& v) {
        m_daten.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    std::string& Daten() { return m_daten; }

  private:
    std::string m_daten;
};

class Leser {
  public:
    explicit Leser(std::string_view daten) : m_daten(daten) {}
    template <typename T>
    bool Wert(T& w) {
        if (m_daten.size() - m_pos < sizeof w) return false;
        std::memcpy(&w, m_daten.data() + m_pos, sizeof w);
        m_pos += sizeof w;
        return true;
    }
    template <typename T>
    bool Feld(std::vector<T>& v, std::uint64_t n) {
        if (n > (m_daten.size() - m_pos) / sizeof(T)) return false;
        v.resize(n);
        std::memcpy(v.data(), m_daten.data() + m_pos, n * sizeof(T));
        m_pos += n * sizeof(T);
        return true;
    }
    bool AmEnde() const { return m_pos == m_daten.size(); }

  private:
    std::string_view m_daten;
    std::size_t m_pos = 0;
};

}  // namespace

Tabellenkennung KennungVon(const Spielstand& start) {
    Tabellenkennung k;
    bitbrett::JedesLoch(start,
                        [&](int feld) { k.zellen[feld] = start.Brett[feld] == Stein ? 2 : 1; });
    k.ziel = start.Ziel;
    k.erstes = start.ErstesFeld;
    k.letztes = start.LetztesFeld;
    return k;
}

std::string Tabellenname(const Tabellenkennung& kennung) {
    const std::string_view bytes(reinterpret_cast<const char*>(&kennung), sizeof kennung);
    const std::uint64_t h = TabellenPruefsumme(bytes);
    static constexpr char Ziffern[] = "0123456789abcdef";
    std::string name = "loesbar-";
    for (int i = 60; i >= 0; i -= 4)
        name.push_back(Ziffern[(h >> i) & 15]);
    return name + ".tab";
}

struct Loesungstabelle::Brettform {
    bitbrett::Form<std::uint64_t> form;
    bitbrett::Mischer mischer;
    explicit Brettform(const Spielstand& start)
        : form(start, bitbrett::Symmetrien::ZielTreu), mischer(form.loecher) {}
};

Loesungstabelle::Loesungstabelle(const Spielstand& start)
    : m_kennung(KennungVon(start)), m_form(std::make_unique<Brettform>(start)) {}
Loesungstabelle::~Loesungstabelle() = default;
Loesungstabelle::Loesungstabelle(Loesungstabelle&&) noexcept = default;
Loesungstabelle& Loesungstabelle::operator=(Loesungstabelle&&) noexcept = default;

bool Loesungstabelle::Passt(const Spielstand& s) const {
    if (s.Ziel != m_kennung.ziel || s.ErstesFeld != m_kennung.erstes ||
        s.LetztesFeld != m_kennung.letztes)
        return false;
    for (int feld = 0; feld < BrettZellen; ++feld) {
        const bool loch = IstInnenfeld(feld) && (s.Brett[feld] == Leer || s.Brett[feld] == Stein);
        if (loch != (m_kennung.zellen[feld] != 0)) return false;
    }
    return true;
}

std::uint64_t Loesungstabelle::Schluessel(const Spielstand& s) const {
    std::uint64_t k = 0;
    for (int i = 0; i < m_form->form.loecher; ++i)
        if (s.Brett[m_form->form.feldVon[i]] == Stein) k |= std::uint64_t{1} << i;
    return k;
}

std::uint64_t Loesungstabelle::Schicht::Tief(std::uint64_t i) const {
    const std::uint64_t bit = i * static_cast<std::uint64_t>(tiefBits);
    const std::uint64_t w = bit >> 6;
    const int b = static_cast<int>(bit & 63);
    std::uint64_t x = tief[w] >> b;
    if (b + tiefBits > 64) x |= tief[w + 1] << (64 - b);
    return tiefBits == 64 ? x : x & ((std::uint64_t{1} << tiefBits) - 1);
}

bool Loesungstabelle::Schicht::Enthaelt(std::uint64_t gemischt, int bits) const {
    if (anzahl == 0) return false;
    const std::uint64_t p = gemischt >> (bits - hochBits);
    const std::uint64_t t = gemischt & ((std::uint64_t{1} << tiefBits) - 1);
    for (std::uint64_t i = platz[p]; i < platz[p + 1]; ++i) {
        const std::uint64_t x = Tief(i);
        if (x >= t) return x == t;
    }
    return false;
}

bool Loesungstabelle::Enthaelt(std::uint64_t schluessel) const {
    const int steine = bitbrett::Einsen(schluessel);
    if (steine >= static_cast<int>(m_schichten.size())) return false;
    return m_schichten[steine].Enthaelt(m_form->mischer.Hin(m_form->form.Kanonisch(schluessel)),
                                        m_form->form.loecher);
}

Auskunft Loesungstabelle::Nachsehen(const Spielstand& s, bool abstammend) const {
    const std::uint64_t k = Schluessel(s);
    if (bitbrett::Einsen(k) <= 1) return Auskunft::NichtLoesbar;
    if (Enthaelt(k)) return Auskunft::Loesbar;
    return abstammend ? Auskunft::NichtLoesbar : Auskunft::Unbekannt;
}

std::optional<TippZug> Loesungstabelle::Tipp(const Spielstand& s) const {
    const std::uint64_t k = Schluessel(s);
    if (bitbrett::Einsen(k) <= 1 || !Enthaelt(k)) return std::nullopt;
    const auto& form = m_form->form;
    std::optional<TippZug> tipp;
    form.JederSprungInOrdnung(k, [&](int j) {
        const auto& sp = form.spruenge[j];
        const std::uint64_t kind = k ^ sp.alle;
        if (bitbrett::Einsen(kind) > 1 ? !Enthaelt(kind)
                                       : !(form.mitZiel ? kind == form.ziel : true))
            return false;
        tipp = TippZug{sp.vonFeld, sp.ueberFeld, sp.nachFeld, sp.richtung};
        return true;
    });
    return tipp;
}

std::uint64_t Loesungstabelle::Stellungen() const {
    std::uint64_t n = 0;
    for (const Schicht& s : m_schichten)
        n += s.anzahl;
    return n;
}

std::size_t Loesungstabelle::Bytes() const {
    std::size_t n = 0;
    for (const Schicht& s : m_schichten)
        n += s.platz.size() * sizeof(std::uint32_t) + s.tief.size() * sizeof(std::uint64_t);
    return n;
}

void Loesungstabelle::Aufnehmen(const schichten::Ablage& a) {
    std::uint64_t n = 0;
    for (std::uint64_t w : a.zielfaehig)
        n += static_cast<std::uint64_t>(__builtin_popcountll(w));
    if (m_schichten.size() <= static_cast<std::size_t>(a.steine))
        m_schichten.resize(static_cast<std::size_t>(a.steine) + 1);
    Schicht& s = m_schichten[a.steine];
    const int bits = m_form->form.loecher;
    s = {};
    s.anzahl = n;
    // eight to sixteen keys to a slot
    s.hochBits = 0;
    while (s.hochBits < bits && (std::uint64_t{16} << s.hochBits) <= n)
        ++s.hochBits;
    s.tiefBits = bits - s.hochBits;
    s.platz.assign((std::size_t{1} << s.hochBits) + 1, 0);
    s.tief.assign((n * static_cast<std::uint64_t>(s.tiefBits) + 63) / 64 + 1, 0);
    std::uint64_t k = 0;
    const std::uint64_t tiefMaske = (std::uint64_t{1} << s.tiefBits) - 1;
    for (std::size_t fach = 0; fach < a.Faecher(); ++fach) {
        const std::uint64_t von = a.platz[fach << a.platzBits];
        const std::uint64_t bis = a.platz[(fach + 1) << a.platzBits];
        for (std::uint64_t i = von; i < bis; ++i) {
            if (!a.Zielfaehig(i)) continue;
            const std::uint64_t gemischt = (std::uint64_t{fach} << a.restBits) | (a.rest[i] - 1);
            ++s.platz[(gemischt >> s.tiefBits) + 1];
            const std::uint64_t t = gemischt & tiefMaske;
            const std::uint64_t bit = k * static_cast<std::uint64_t>(s.tiefBits);
            const int b = static_cast<int>(bit & 63);
            s.tief[bit >> 6] |= t << b;
            if (b + s.tiefBits > 64) s.tief[(bit >> 6) + 1] |= t >> (64 - b);
            ++k;
        }
    }
    for (std::size_t p = 1; p < s.platz.size(); ++p)
        s.platz[p] += s.platz[p - 1];
}

std::string Loesungstabelle::Verpacken() const {
    Schreiber w;
    for (char c : Kopf)
        w.Wert(c);
    w.Wert(Version);
    for (std::uint8_t z : m_kennung.zellen)
        w.Wert(z);
    w.Wert(m_kennung.ziel);
    w.Wert(m_kennung.erstes);
    w.Wert(m_kennung.letztes);
    // a probe of the mixer: a table of keys mixed otherwise is foreign
    w.Wert(m_form->mischer.Hin(0x5DEECE66Dull));
    w.Wert(static_cast<std::uint32_t>(m_schichten.size()));
    for (const Schicht& s : m_schichten) {
        w.Wert(s.anzahl);
        w.Wert(static_cast<std::uint32_t>(s.hochBits));
        if (s.anzahl == 0) continue;
        w.Feld(s.platz);
        w.Feld(s.tief);
    }
    w.Wert(TabellenPruefsumme(w.Daten()));
    return std::move(w.Daten());
}

std::optional<Loesungstabelle> Loesungstabelle::Entpacken(std::string_view daten,
                                                          const Tabellenkennung& erwartet) {
    if (daten.size() < sizeof Kopf + 8) return std::nullopt;
    const std::string_view inhalt = daten.substr(0, daten.size() - 8);
    std::uint64_t summe;
    std::memcpy(&summe, daten.data() + inhalt.size(), 8);
    if (summe != TabellenPruefsumme(inhalt)) return std::nullopt;
    Leser r(inhalt);
    for (char c : Kopf) {
        char x;
        if (!r.Wert(x) || x != c) return std::nullopt;
    }
    std::uint32_t version;
    if (!r.Wert(version) || version != Version) return std::nullopt;
    Tabellenkennung k;
    for (std::uint8_t& z : k.zellen)
        if (!r.Wert(z)) return std::nullopt;
    if (!r.Wert(k.ziel) || !r.Wert(k.erstes) || !r.Wert(k.letztes) || !(k == erwartet))
        return std::nullopt;
    // the start of the Kennung as a position, for the table's form
    Spielstand start;
    start.Brett.fill(Rand);
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (k.zellen[feld] != 0) start.Brett[feld] = k.zellen[feld] == 2 ? Stein : Leer;
    start.Ziel = k.ziel;
    start.ErstesFeld = k.erstes;
    start.LetztesFeld = k.letztes;
    Loesungstabelle t(start);
    const int bits = t.m_form->form.loecher;
    std::uint64_t probe;
    if (!r.Wert(probe) || probe != t.m_form->mischer.Hin(0x5DEECE66Dull)) return std::nullopt;
    std::uint32_t schichten;
    if (!r.Wert(schichten) || schichten > static_cast<std::uint32_t>(bits) + 1) return std::nullopt;
    t.m_schichten.resize(schichten);
    for (Schicht& s : t.m_schichten) {
        std::uint32_t hoch;
        if (!r.Wert(s.anzahl) || !r.Wert(hoch) || hoch > static_cast<std::uint32_t>(bits))
            return std::nullopt;
        s.hochBits = static_cast<int>(hoch);
        s.tiefBits = bits - s.hochBits;
        if (s.anzahl == 0) continue;
        if (s.anzahl > 0xFFFFFFFFull || !r.Feld(s.platz, (std::uint64_t{1} << hoch) + 1) ||
            !r.Feld(s.tief, (s.anzahl * static_cast<std::uint64_t>(s.tiefBits) + 63) / 64 + 1))
            return std::nullopt;
        // the slots must rise to the count: a lookup never reads beyond the keys
        if (s.platz.front() != 0 || s.platz.back() != s.anzahl ||
            !std::is_sorted(s.platz.begin(), s.platz.end()))
            return std::nullopt;
    }
    if (!r.AmEnde()) return std::nullopt;
    return t;
}

Tabellenbau TabelleBauen(const Spielstand& start, const SchichtOptionen& optionen) {
    Tabellenbau bau;
    std::optional<Loesungstabelle> tabelle;
    if (bitbrett::LoecherZaehlen(start) > schichten::HoechstLoecher) {
        bau.ausgang = SchichtAusgang::NichtZaehlbar;
        return bau;
    }
    tabelle.emplace(start);
    const SchichtStatistik st = ZielwegeZaehlen(
        start, optionen, [&](const schichten::Ablage& a) { tabelle->Aufnehmen(a); });
    bau.ausgang = st.ausgang;
    bau.spitzenBytes = st.spitzenBytes;
    bau.benoetigtBytes = st.benoetigtBytes;
    bau.platteBedarf = st.platteBedarf;
    bau.sekunden = st.sekunden;
    bau.meldung = st.meldung;
    bau.gesiebt = st.stellungen;
    bau.vomZiel = st.vomZiel;
    if (st.ausgang == SchichtAusgang::Fertig) bau.tabelle = std::move(tabelle);
    return bau;
}

int TabellenProzent(const SchichtStand& stand) {
    if (stand.schichten <= 0) return stand.stufe == SchichtStufe::Rueckwaerts ? 50 : 0;
    const int teil = 50 * std::clamp(stand.schicht, 0, stand.schichten) / stand.schichten;
    return stand.stufe == SchichtStufe::Rueckwaerts ? 50 + teil : teil;
}

}  // namespace einsiedler
