#include "solver/Stellungstabelle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "solver/SucheSchnell.h"  // StandardSpeicher, the default budget

namespace einsiedler {

namespace {

constexpr int KleinsteBits = 1;
constexpr int AnfangsBits = 12;  // 256 KiB to begin with

// Reserves the address space of the whole budget; the pages are touched as the table grows,
// so a small search costs little memory.
void* Reservieren(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Large pages: the lookups go all over the table, and with small pages nearly every one
    // would also miss the address translation cache.
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

int HoechstBits(std::size_t speicherBytes, std::size_t fachBytes) {
    int bits = KleinsteBits;
    while (bits < 62 && (std::size_t{2} << bits) * fachBytes <= speicherBytes) ++bits;
    return bits;
}

}  // namespace

SchnellTabelle::SchnellTabelle(std::size_t speicherBytes) {
    hoechstBits_ = HoechstBits(speicherBytes, sizeof(Fach));
    bits_ = std::min(AnfangsBits, hoechstBits_);
    reserviert_ = (std::size_t{1} << hoechstBits_) * sizeof(Fach);
    faecher_ = static_cast<Fach*>(Reservieren(reserviert_));
}

SchnellTabelle::~SchnellTabelle() { munmap(faecher_, reserviert_); }

void SchnellTabelle::Speichere(Lochbits stellung, Zaehler128 versuche, std::uint8_t merkmal) {
    Ablegen(*this, Greife(stellung), versuche, merkmal);
}

// Doubles the buckets in place: old bucket i splits into new buckets 2i and 2i + 1 (the next
// bit of the hash). Working from the top down, both have been emptied before they are filled.
void SchnellTabelle::Verdoppeln() {
    if (bits_ >= hoechstBits_) return;
    const std::size_t alt = std::size_t{1} << bits_;
    ++bits_;
    for (std::size_t i = alt; i-- > 0;) {
        const Fach inhalt = faecher_[i];
        faecher_[i] = Fach{};
        int belegt[2] = {0, 0};
        for (const Eintrag& e : inhalt.e) {
            if (e.oben == 0) continue;
            const Lochbits stellung =
                (Lochbits{e.oben & SchluesselObenMaske} << 64) | Lochbits{e.unten};
            const std::size_t j = Index(Greife(stellung).streuwert);
            faecher_[j].e[belegt[j - 2 * i]++] = e;
        }
    }
}

KompakteTabelle::KompakteTabelle(std::size_t speicherBytes, int loecher) {
    breite_ = std::max(loecher, 16);
    hoechstBits_ = std::min(HoechstBits(speicherBytes, 64), breite_);
    bits_ = std::min(AnfangsBits, hoechstBits_);
    reserviert_ = (std::size_t{1} << hoechstBits_) * 64;
    woerter_ = static_cast<std::uint64_t*>(Reservieren(reserviert_));
}

KompakteTabelle::~KompakteTabelle() { munmap(woerter_, reserviert_); }

// Old bucket i splits into new buckets 2i and 2i + 1 by the top kept key bit, which the index
// takes over; the rest moves down by one, so the count gains a bit.
void KompakteTabelle::Verdoppeln() {
    if (bits_ >= hoechstBits_) return;
    const std::size_t alt = std::size_t{1} << bits_;
    const int r = RestBits();
    ++bits_;
    for (std::size_t i = alt; i-- > 0;) {
        std::uint64_t inhalt[8];
        std::copy(&woerter_[8 * i], &woerter_[8 * i + 8], inhalt);
        std::fill(&woerter_[16 * i], &woerter_[16 * i + 16], 0);
        int belegt[2] = {0, 0};
        for (std::uint64_t e : inhalt) {
            if (e == 0) continue;
            const int oben = static_cast<int>((e >> (r - 1)) & 1);
            const std::uint64_t neu =
                ((e >> r) << (r - 1)) | (e & ((std::uint64_t{1} << (r - 1)) - 1));
            woerter_[16 * i + 8 * oben + belegt[oben]++] = neu;
        }
    }
}

std::size_t StandardSpeicher() {
    const long seiten = sysconf(_SC_PHYS_PAGES);
    const long seite = sysconf(_SC_PAGE_SIZE);
    constexpr std::size_t Hoechstens = std::size_t{4} << 30;
    if (seiten <= 0 || seite <= 0) return std::size_t{1} << 30;
    return std::min(Hoechstens, static_cast<std::size_t>(seiten) * seite / 4);
}

}  // namespace einsiedler
