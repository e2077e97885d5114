#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>

#include "bench/Stellungsliste.h"
#include "board/Brett.h"
#include "solver/SucheAsm.h"
#include "solver/Vorbereitung.h"
#include "tests/kern/Zaehlfaelle.h"

namespace einsiedler {
namespace {

using stellungen::VollBisAuf;

// `s` with the target `ziel`, prepared as the solve command prepares it.
Spielstand Stellung(Spielstand s, std::uint8_t ziel) {
    s.Ziel = ziel;
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

Spielstand EnglischMitteLeer() {
    return VollBisAuf("Englisch", Mittelfeld, false);
}

TEST(SucheAsm, MeldetDenZwischenstandBeimZurueckgehen) {
    // The English board with its centre empty and the centre as target: the count reported to
    // another thread never runs ahead of the search and ends at the count of the last step back.
    Spielstand s = Stellung(EnglischMitteLeer(), Mittelfeld);
    ASSERT_TRUE(SucheVorbereiten(s));
    std::atomic<std::uint64_t> zwischenstand{0};
    SucheAsm(s, s.Geloest, &zwischenstand);
    EXPECT_TRUE(s.Geloest);
    EXPECT_GT(zwischenstand.load(), 0u);
    EXPECT_LE(zwischenstand.load(), s.Versuche);
}

TEST(SucheAsm, EinNieGesetzterAbbruchAendertNichts) {
    Spielstand ohne = Stellung(EnglischMitteLeer(), Mittelfeld);
    Spielstand mit = ohne;
    SucheAsm(ohne, ohne.Geloest);
    std::atomic<std::uint64_t> zwischenstand{0};
    const std::atomic<bool> abbruch{false};
    SucheAsm(mit, mit.Geloest, &zwischenstand, &abbruch);
    EXPECT_TRUE(mit.Geloest);
    EXPECT_EQ(mit.Versuche, ohne.Versuche);
    EXPECT_EQ(mit.Brett, ohne.Brett);
    EXPECT_EQ(mit.Von, ohne.Von);
    EXPECT_EQ(mit.SuchFeld, ohne.SuchFeld);
    EXPECT_EQ(mit.SuchRichtung, ohne.SuchRichtung);
}

TEST(SucheAsm, AbbruchHaeltBeimNaechstenZurueckgehen) {
    // Set from the start: the search stops at its first step back, with the count so far.
    Spielstand s = Stellung(EnglischMitteLeer(), Mittelfeld);
    std::atomic<std::uint64_t> zwischenstand{0};
    const std::atomic<bool> gesetzt{true};
    SucheAsm(s, s.Geloest, &zwischenstand, &gesetzt);
    EXPECT_FALSE(s.Geloest);
    EXPECT_GT(s.Versuche, 0u);
    EXPECT_EQ(s.Versuche, zwischenstand.load());

    // Set by another thread in the middle of a run of minutes (the French board from the hole
    // above the centre with that hole as the target has no solution): the run ends at once.
    Spielstand lang = Stellung(VollBisAuf("Franzoesisch", Mittelfeld - 13, false), Mittelfeld - 13);
    std::atomic<bool> abbruch{false};
    std::atomic<std::uint64_t> bisher{0};
    std::thread beobachter([&] {
        while (bisher.load() < 1000000)
            std::this_thread::yield();
        abbruch.store(true);
    });
    SucheAsm(lang, lang.Geloest, &bisher, &abbruch);
    beobachter.join();
    EXPECT_FALSE(lang.Geloest);
    EXPECT_GE(lang.Versuche, 1000000u);
    EXPECT_EQ(lang.Versuche, bisher.load());
}

// A board whose last cell is the last byte before a page that may not be read: a search that
// reads past the board faults.
class Bewachtesbrett {
  public:
    Bewachtesbrett() {
        m_seite = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p = ::mmap(nullptr, 2 * m_seite, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        m_speicher = static_cast<std::uint8_t*>(p);
        if (::mprotect(m_speicher + m_seite, m_seite, PROT_NONE) != 0)
            throw std::runtime_error("mprotect");
        m_brett = new (m_speicher + m_seite - sizeof(Brettfeld)) Brettfeld{};
    }
    Bewachtesbrett(const Bewachtesbrett&) = delete;
    Bewachtesbrett& operator=(const Bewachtesbrett&) = delete;
    ~Bewachtesbrett() { ::munmap(m_speicher, 2 * m_seite); }
    Brettfeld& operator*() const { return *m_brett; }

  private:
    std::size_t m_seite = 0;
    std::uint8_t* m_speicher = nullptr;
    Brettfeld* m_brett = nullptr;
};

TEST(SucheAsm, LiestNichtHinterDasBrett) {
    for (const vergleich::Zaehlfall& fall : vergleich::Zaehlfaelle()) {
        if (fall.laenge != vergleich::Laenge::Kurz) continue;
        SCOPED_TRACE(fall.name);
        Spielstand erwartet = fall.s;
        Spielstand s = erwartet;
        SucheAsm(erwartet, erwartet.Geloest);
        // A read past the board ends the child with SIGSEGV; the same result gives exit 0.
        EXPECT_EXIT(
            {
                Bewachtesbrett brett;
                *brett = s.Brett;
                SucheAsm(s, *brett, s.Geloest);
                const bool gleich = s.Geloest == erwartet.Geloest &&
                                    s.Versuche == erwartet.Versuche && *brett == erwartet.Brett &&
                                    s.SuchFeld == erwartet.SuchFeld && s.Von == erwartet.Von;
                std::exit(gleich ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
}  // namespace
}  // namespace einsiedler
