#include "solver/tabelle/Stellungstabelle.h"

#include <sys/mman.h>

#include <algorithm>
#include <string>

#include "board/Meldungsfehler.h"
#include "solver/bitbrett/Streuung.h"
#include "solver/maschine/Seiten.h"

namespace einsiedler {

std::size_t TabellenSpeicherHoechstens = ~std::size_t{0};

namespace {

constexpr int KleinsteBits = 1;
constexpr int AnfangsBits = 12;  // 256 KiB to begin with
// When the budget cannot be had, the table takes the largest half of it that can, down to this.
constexpr std::size_t KleinsterSpeicher = std::size_t{1} << 20;

int HoechstBits(std::size_t speicherBytes, std::size_t fachBytes) {
    int bits = KleinsteBits;
    while (bits < 62 && (std::size_t{2} << bits) * fachBytes <= speicherBytes)
        ++bits;
    return bits;
}

// Address space of `bytes`, or nullptr when the system (or a test's limit) refuses it.
void* Nehmen(std::size_t bytes) {
    if (bytes > TabellenSpeicherHoechstens) return nullptr;
    return SeitenNehmen(bytes, true);
}

// Reserves the address space of 2^bits buckets; the pages are touched as the table grows, so
// a small search costs little memory. The size never changes a result, so while the system
// refuses, `bits` goes down by one, to KleinsterSpeicher at the least (or the budget, if that
// is smaller). Throws Meldungsfehler when not even that can be had.
void* Reservieren(int& bits, std::size_t fachBytes) {
    const int boden = std::min(bits, HoechstBits(KleinsterSpeicher, fachBytes));
    for (;; --bits) {
        if (void* p = Nehmen((std::size_t{1} << bits) * fachBytes)) return p;
        if (bits <= boden) break;
    }
    const std::size_t kib = ((std::size_t{1} << boden) * fachBytes) >> 10;
    const std::string menge =
        kib >= 1024 ? std::to_string(kib >> 10) + " MiB" : std::to_string(kib) + " KiB";
    throw Meldungsfehler(
        "Der Speicher reicht nicht für die Tabelle der schnellen Suche: "
        "nicht einmal " +
        menge + " sind zu haben.");
}

// The buckets a table may grow to before Erweitern: those of `vorerstBytes`, all without.
int Vorerst(int ganzBits, std::size_t vorerstBytes, std::size_t fachBytes) {
    if (vorerstBytes == 0) return ganzBits;
    return std::min(ganzBits, HoechstBits(vorerstBytes, fachBytes));
}

}  // namespace

SchnellTabelle::SchnellTabelle(std::size_t speicherBytes, std::size_t vorerstBytes) {
    m_ganzBits = HoechstBits(speicherBytes, sizeof(Fach));
    m_faecher = static_cast<Fach*>(Reservieren(m_ganzBits, sizeof(Fach)));
    m_reserviert = (std::size_t{1} << m_ganzBits) * sizeof(Fach);
    m_hoechstBits = Vorerst(m_ganzBits, vorerstBytes, sizeof(Fach));
    m_bits = std::min(AnfangsBits, m_hoechstBits);
}

SchnellTabelle::~SchnellTabelle() {
    munmap(m_faecher, m_reserviert);
}

void SchnellTabelle::Speichere(Lochbits stellung, Zaehler128 versuche, std::uint8_t merkmal) {
    Ablegen(*this, Greife(stellung), versuche, merkmal);
}

void SchnellTabelle::Verdoppeln() {
    if (m_bits >= m_hoechstBits) return;
    const std::size_t alt = std::size_t{1} << m_bits;
    ++m_bits;
    bitbrett::FaecherTeilen(
        m_faecher, alt, [](const Eintrag& e) { return e.oben == 0; },
        [this](const Eintrag& e) {
            const Lochbits stellung =
                (Lochbits{e.oben & SchluesselObenMaske} << 64) | Lochbits{e.unten};
            return Index(Greife(stellung).streuwert);
        });
}

KompakteTabelle::KompakteTabelle(std::size_t speicherBytes, int loecher, std::size_t vorerstBytes)
    : m_breite(std::max(loecher, 16)), m_mischer(m_breite) {
    m_ganzBits = std::min(HoechstBits(speicherBytes, 64), m_breite);
    m_woerter = static_cast<std::uint64_t*>(Reservieren(m_ganzBits, 64));
    m_reserviert = (std::size_t{1} << m_ganzBits) * 64;
    m_hoechstBits = Vorerst(m_ganzBits, vorerstBytes, 64);
    m_bits = std::min(AnfangsBits, m_hoechstBits);
}

KompakteTabelle::~KompakteTabelle() {
    munmap(m_woerter, m_reserviert);
}

// Old bucket i splits into new buckets 2i and 2i + 1 by the top kept key bit, which the index
// takes over; the rest moves down by one, so the count gains a bit.
void KompakteTabelle::Verdoppeln() {
    if (m_bits >= m_hoechstBits) return;
    const std::size_t alt = std::size_t{1} << m_bits;
    const int r = RestBits();
    ++m_bits;
    for (std::size_t i = alt; i-- > 0;) {
        std::uint64_t inhalt[8];
        std::copy(&m_woerter[8 * i], &m_woerter[8 * i + 8], inhalt);
        std::fill(&m_woerter[16 * i], &m_woerter[16 * i + 16], 0);
        int belegt[2] = {0, 0};
        for (std::uint64_t e : inhalt) {
            if (e == 0) continue;
            const int oben = static_cast<int>((e >> (r - 1)) & 1);
            const std::uint64_t neu =
                ((e >> r) << (r - 1)) | (e & ((std::uint64_t{1} << (r - 1)) - 1));
            m_woerter[16 * i + 8 * oben + belegt[oben]++] = neu;
        }
    }
}

}  // namespace einsiedler
