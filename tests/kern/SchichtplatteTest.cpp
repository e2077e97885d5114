// Layers beyond the budget: packed compactly, built in parts and put on the disk. The counts
// stay exact to the last digit; a damaged file is caught, never counted; the count's files do not
// outlive it, whether it ends, is aborted, finds the disk full or follows a count that crashed.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solver/SucheSchnell.h"
#include "solver/Vorbereitung.h"
#include "solver/schichten/Kompakt.h"
#include "solver/schichten/Platte.h"
#include "solver/schichten/Schicht.h"
#include "solver/schichten/Schichtzaehlung.h"
#include "solver/schichten/Zaehlung.h"
#include "tests/kern/Faedenraenge.h"
#include "tests/kern/Zaehlfaelle.h"

namespace einsiedler {
namespace {

namespace fs = std::filesystem;
using namespace schichten;
using vergleich::FranzoesischVonStein;

// A fresh folder of its own below the temporary folder, gone at the end (with what is mounted
// on it).
struct Ordner {
    fs::path pfad;
    explicit Ordner(const std::string& name)
        : pfad(fs::temp_directory_path() /
               ("einsiedler-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(pfad);
        fs::create_directories(pfad);
    }
    ~Ordner() {
        umount2(pfad.c_str(), MNT_DETACH);
        std::error_code fehler;
        fs::remove_all(pfad, fehler);
    }
    std::vector<fs::path> Dateien() const {
        std::vector<fs::path> dateien;
        for (const auto& eintrag : fs::directory_iterator(pfad))
            dateien.push_back(eintrag.path());
        return dateien;
    }
};

const Zaehler128 Zwei64 = Zaehler128{1} << 64;

// Classes that cross piece ends, with rests close together and far apart, and counts from 0 to
// the last of 96 bits.
std::vector<Eintrag> Klassen(std::size_t n) {
    const Zaehler128 zahlen[] = {
        0, 1, 127, 128, ~std::uint64_t{0}, Zwei64, 3 * Zwei64 + 5, (Zaehler128{1} << 96) - 1};
    std::vector<Eintrag> klassen;
    std::uint32_t rest = 0;
    for (std::size_t k = 0; k < n; ++k) {
        rest += k % 5 == 0 ? 1 : 1 + static_cast<std::uint32_t>((k * 2654435761u) % 70000);
        klassen.push_back(Eintrag::Aus(rest, zahlen[k % 8] + k / 8));
    }
    return klassen;
}

// The classes into bucket 0 of `schicht`, the high bits of those beyond 64 bits beside them.
void Fuellen(Schicht& schicht, const std::vector<Eintrag>& klassen) {
    bool ueberlauf = false;
    for (const Eintrag& e : klassen) {
        const Schicht::Zelle tief(e.rest, e.tief), hoch(e.rest | Schicht::HochMarke, e.hoch);
        ASSERT_TRUE(schicht.Einfuegen(schicht[0], &tief, 1, ueberlauf));
        if (e.hoch != 0) {
            ASSERT_TRUE(schicht.Einfuegen(schicht[0], &hoch, 1, ueberlauf));
        }
    }
}

std::map<std::uint32_t, Zaehler128> AlsKarte(const std::vector<Eintrag>& klassen) {
    std::map<std::uint32_t, Zaehler128> karte;
    for (const Eintrag& e : klassen)
        karte[e.rest] = Zahl(e);
    return karte;
}

TEST(Schichtplatte, KompaktGibtJedeKlasseZurueckUndErkenntFremdeBytes) {
    const std::vector<Eintrag> klassen = Klassen(2 * StueckKlassen + 77);
    const auto klasse = [&](std::size_t k) {
        return std::pair<std::uint32_t, Zaehler128>(klassen[k].rest, Zahl(klassen[k]));
    };
    std::vector<std::uint8_t> bytes(KompaktBytes(klasse, klassen.size()));
    std::vector<std::uint64_t> stuecke;
    KompaktSchreiben(klasse, klassen.size(), bytes.data(), 0, stuecke);
    ASSERT_EQ(stuecke.size(), 4u);
    EXPECT_EQ(stuecke.back(), bytes.size());
    std::vector<Eintrag> gelesen, stueck;
    for (std::size_t s = 0; s + 1 < stuecke.size(); ++s) {
        const std::uint32_t n = std::min<std::uint32_t>(
            StueckKlassen, static_cast<std::uint32_t>(klassen.size() - s * StueckKlassen));
        ASSERT_TRUE(
            KompaktLesen(bytes.data() + stuecke[s], bytes.data() + stuecke[s + 1], n, stueck));
        gelesen.insert(gelesen.end(), stueck.begin(), stueck.end());
        // one class more or less than the piece holds, or the piece cut short, is no piece
        EXPECT_FALSE(
            KompaktLesen(bytes.data() + stuecke[s], bytes.data() + stuecke[s + 1], n + 1, stueck));
        EXPECT_FALSE(
            KompaktLesen(bytes.data() + stuecke[s], bytes.data() + stuecke[s + 1], n - 1, stueck));
        EXPECT_FALSE(
            KompaktLesen(bytes.data() + stuecke[s], bytes.data() + stuecke[s + 1] - 1, n, stueck));
    }
    EXPECT_EQ(AlsKarte(gelesen), AlsKarte(klassen));

    // every single changed bit of a piece changes its check sum
    const std::uint64_t summe = Pruefsumme(bytes.data(), 300);
    for (std::size_t i = 0; i < 300; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            bytes[i] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_NE(Pruefsumme(bytes.data(), 300), summe) << i << " " << bit;
            bytes[i] ^= static_cast<std::uint8_t>(1 << bit);
        }
}

// What the outlook knows of the compact form before a layer is packed so: the bytes and bits of
// a bucket's counts, measured as it is packed into cells (those beyond 64 bits too) and kept
// when it is packed compactly; and the bytes of rests at random, from their density alone,
// against what the compact form takes for them, from sparse rests to every value taken.
TEST(Schichtplatte, KompaktGroesseIstVorherBekannt) {
    Konto konto;
    konto.budget = std::size_t{1} << 30;
    const std::vector<Eintrag> klassen = Klassen(3 * StueckKlassen + 5);
    std::uint64_t zahlBytes = 0, zahlBits = 0;
    for (const Eintrag& e : klassen) {
        zahlBytes += ZahlBytes(Zahl(e));
        for (Zaehler128 z = Zahl(e); z != 0; z >>= 1)
            ++zahlBits;
        zahlBits += Zahl(e) == 0;  // the 0 has one digit
    }
    Schicht schicht(0, konto);
    ASSERT_NO_FATAL_FAILURE(Fuellen(schicht, klassen));
    ASSERT_TRUE(schicht.Verdichten(0, false));
    EXPECT_TRUE(schicht[0].breit);
    EXPECT_EQ(schicht.Zahlen(), std::make_pair(zahlBytes, zahlBits));
    std::vector<std::uint8_t> puffer;
    ASSERT_TRUE(schicht.Kompaktieren(0, puffer));
    EXPECT_EQ(schicht.Zahlen(), std::make_pair(zahlBytes, zahlBits));

    struct Fall {
        double klassen, spanne;
    };
    const Fall faelle[] = {
        {2000, 0x1p29},         {100000, 0x1p29},        {1500000, 0x1p29},
        {0x1p22 * 0.4, 0x1p22}, {0x1p22 * 0.75, 0x1p22}, {0x1p22, 0x1p22},
    };
    std::mt19937_64 zufall(57);
    for (const Fall& f : faelle) {
        const auto spanne = static_cast<std::uint32_t>(f.spanne);
        std::vector<std::uint32_t> reste;
        if (f.klassen >= f.spanne / 8) {
            std::bernoulli_distribution nehmen(f.klassen / f.spanne);
            for (std::uint32_t r = 1; r <= spanne; ++r)
                if (nehmen(zufall)) reste.push_back(r);
        } else {
            std::uniform_int_distribution<std::uint32_t> rest(1, spanne);
            for (double k = 0; k < f.klassen; ++k)
                reste.push_back(rest(zufall));
            std::sort(reste.begin(), reste.end());
            reste.erase(std::unique(reste.begin(), reste.end()), reste.end());
        }
        const auto klasse = [&reste](std::size_t k) {
            return std::pair<std::uint32_t, Zaehler128>(reste[k], 1);
        };
        const auto n = static_cast<double>(reste.size());
        const double echt = static_cast<double>(KompaktBytes(klasse, reste.size())) - n;
        EXPECT_NEAR(RestBytesImMittel(n, f.spanne) / echt, 1.0, 0.01)
            << f.klassen << " von " << f.spanne << ": " << echt << " Bytes";
    }
}

// A bucket of a layer on the disk reads back as it went, and not once its file is changed or
// cut short; the file goes with its layer.
TEST(Schichtplatte, BeschaedigteDateiWirdErkannt) {
    const Ordner ordner("beschaedigt");
    Konto konto;
    konto.budget = std::size_t{1} << 30;
    Platte platte(ordner.pfad);
    ASSERT_TRUE(platte.Gut()) << platte.Fehler();
    const std::vector<Eintrag> klassen = Klassen(StueckKlassen + 1000);
    {
        Schicht schicht(0, konto);
        ASSERT_TRUE(schicht.AufPlatte(platte));
        ASSERT_NO_FATAL_FAILURE(Fuellen(schicht, klassen));
        std::vector<std::uint8_t> puffer;
        ASSERT_TRUE(schicht.Kompaktieren(0, puffer));
        EXPECT_EQ(schicht[0].daten, nullptr);  // on the disk only
        ASSERT_EQ(ordner.Dateien().size(), 1u);
        const fs::path datei = ordner.Dateien()[0];

        std::vector<Eintrag> gelesen, stueck;
        for (std::size_t s = 0; s < 2; ++s) {
            ASSERT_TRUE(schicht.StueckLesen(schicht[0], s, puffer, stueck));
            gelesen.insert(gelesen.end(), stueck.begin(), stueck.end());
        }
        EXPECT_EQ(AlsKarte(gelesen), AlsKarte(klassen));

        // one byte in the middle of the first piece
        const int fd = open(datei.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        char byte = 0;
        const off_t mitte = static_cast<off_t>(schicht[0].stuecke[1] / 2);
        ASSERT_EQ(pread(fd, &byte, 1, mitte), 1);
        byte = static_cast<char>(byte ^ 0x10);
        ASSERT_EQ(pwrite(fd, &byte, 1, mitte), 1);
        EXPECT_FALSE(schicht.StueckLesen(schicht[0], 0, puffer, stueck));
        EXPECT_TRUE(schicht.StueckLesen(schicht[0], 1, puffer, stueck));
        // the end of the second cut off
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(schicht[0].stuecke[2] - 3)), 0);
        close(fd);
        EXPECT_FALSE(schicht.StueckLesen(schicht[0], 1, puffer, stueck));
    }
    EXPECT_TRUE(ordner.Dateien().empty());
}

struct Knapp {
    const char* name;
    Spielstand s;
};

Spielstand Vorbereitet(Spielstand s) {
    EXPECT_TRUE(SucheVorbereiten(s));
    return s;
}

// A French position of 22 pegs whose largest layers take some 30 MiB as they are.
std::vector<Knapp> KnappeFaelle() {
    const Spielstand ohne =
        vergleich::MitZielOhneLoesung(Vorbereitet(FranzoesischVonStein(21, 7, 4, 4, false)));
    return {
        // the whole tree, no path
        {"FranzoesischGanzerBaum", ohne},
    };
}

// A budget too small for the layers: the count packs them compactly and builds them in parts, or
// puts them on the disk, and gives the same tries as with room to spare; nothing stays on the
// disk.
TEST(Schichtplatte, KnappesBudgetZaehltGenau) {
    const Ordner ordner("knapp");
    for (const Knapp& f : KnappeFaelle()) {
        SCOPED_TRACE(f.name);
        Spielstand frei = f.s;
        bool freiGeloest = false;
        const SchichtErgebnis weit = SucheSchichten(frei, freiGeloest);
        ASSERT_EQ(weit.ausgang, SchichtAusgang::Fertig);
        ASSERT_EQ(weit.teile, 1);

        struct Lauf {
            std::size_t budget;
            bool platte;
        };
        bool inTeilen = false, aufDerPlatte = false;
        // too little for two layers as they are: in parts; for two compact ones: on the disk
        // (without a folder, the outlook refuses a budget below its least need before the
        // count begins the large layers: 40 MiB here)
        for (const Lauf lauf : {Lauf{48 << 20, false}, Lauf{24 << 20, true}}) {
            SCOPED_TRACE(lauf.budget >> 20);
            Spielstand s = f.s;
            bool geloest = false;
            SchichtOptionen optionen;
            optionen.speicherBytes = lauf.budget;
            // each thread's buffers take their room beside the layers: as many threads as a
            // workstation has, which the count must fit into the budget too
            optionen.faeden = 16;
            if (lauf.platte) optionen.plattenOrdner = ordner.pfad;
            const SchichtErgebnis e = SucheSchichten(s, geloest, optionen);
            ASSERT_EQ(e.ausgang, SchichtAusgang::Fertig) << e.meldung;
            EXPECT_EQ(Dezimal(e.versuche), Dezimal(weit.versuche));
            EXPECT_EQ(geloest, freiGeloest);
            EXPECT_EQ(s.Brett, frei.Brett);
            EXPECT_LE(e.spitzenBytes, lauf.budget);
            inTeilen |= e.teile > 1;
            aufDerPlatte |= e.platteBytes > 0;
            EXPECT_TRUE(ordner.Dateien().empty());
        }
        EXPECT_TRUE(inTeilen);
        EXPECT_TRUE(aufDerPlatte);
    }
}

// Spread over ranks (threads of this process here), each with a budget too small for its share of
// the layers: every rank builds them in as many parts, and puts them on its disk, and the tries
// and the statistics are those of the single process with room to spare, on every rank. Each
// rank has a folder of its own (the ranks of one process would share their files' names). The
// statistics keep every layer for the backward pass: their room comes off the budget of the
// sweep, which still fits beside them (in one process too). A rank with room to spare keeps its
// layers in memory while a rank short of it puts its own on the disk.
TEST(Schichtplatte, KnappesBudgetUeberRaengenZaehltGenau) {
    const Spielstand start = KnappeFaelle()[0].s;
    Spielstand frei = start;
    bool freiGeloest = true;
    const SchichtErgebnis weit = SucheSchichten(frei, freiGeloest);
    ASSERT_EQ(weit.ausgang, SchichtAusgang::Fertig);
    const SchichtStatistik allein = StatistikZaehlen(start);
    ASSERT_EQ(allein.ausgang, SchichtAusgang::Fertig);
    struct Lauf {
        int raenge;
        std::size_t budget;
        bool platte, statistik;
        std::size_t weitBudget = 0;  // where set: the budget of every rank but the first
    };
    const Lauf laeufe[] = {
        {2, 30 << 20, false, false},
        {3, 22 << 20, true, false},
        {2, 22 << 20, true, false, 256 << 20},
        {2, 36 << 20, true, true},
        {1, 48 << 20, true, true},
        // the kept layers beyond an eighth of the budget wait on the disk: the statistics fit
        // where the count does
        {1, 24 << 20, true, true},
    };
    for (const Lauf& lauf : laeufe) {
        SCOPED_TRACE(std::to_string(lauf.raenge) + " Ränge, " + std::to_string(lauf.budget >> 20) +
                     " MiB" + (lauf.platte ? ", Platte" : "") +
                     (lauf.statistik ? ", Statistik" : "") +
                     (lauf.weitBudget > 0 ? ", die anderen weit" : ""));
        std::deque<Ordner> ordner;  // each stays where it is
        for (int r = 0; r < lauf.raenge; ++r)
            ordner.emplace_back("raenge-" + std::to_string(r));
        const auto budget = [&](int rang) {
            return rang > 0 && lauf.weitBudget > 0 ? lauf.weitBudget : lauf.budget;
        };
        vergleich::Faedenraenge job(lauf.raenge);
        std::vector<SchichtStatistik> st(lauf.raenge);
        std::vector<SchichtErgebnis> e(lauf.raenge);
        job.Laufen([&](Verteilung& verteilung, int rang) {
            SchichtOptionen optionen;
            optionen.speicherBytes = budget(rang);
            optionen.faeden = 2;
            if (lauf.raenge > 1) optionen.verteilung = &verteilung;
            if (lauf.platte) optionen.plattenOrdner = ordner[rang].pfad;
            if (lauf.statistik) {
                st[rang] = StatistikZaehlen(start, optionen);
                e[rang].ausgang = st[rang].ausgang;
                e[rang].versuche = st[rang].versuche;
                e[rang].spitzenBytes = st[rang].spitzenBytes;
                e[rang].teile = st[rang].teile;
                e[rang].platteBytes = st[rang].platteBytes;
                e[rang].meldung = st[rang].meldung;
            } else {
                Spielstand s = start;
                bool geloest = true;
                e[rang] = SucheSchichten(s, geloest, optionen);
                EXPECT_FALSE(geloest);
            }
        });
        for (int r = 0; r < lauf.raenge; ++r) {
            SCOPED_TRACE(r);
            EXPECT_TRUE(ordner[r].Dateien().empty());
            ASSERT_EQ(e[r].ausgang, SchichtAusgang::Fertig) << e[r].meldung;
            EXPECT_EQ(Dezimal(e[r].versuche),
                      Dezimal(lauf.statistik ? allein.versuche : weit.versuche));
            EXPECT_LE(e[r].spitzenBytes, budget(r));
            EXPECT_GT(e[r].teile, 1);
            EXPECT_EQ(e[r].platteBytes > 0, lauf.platte && budget(r) == lauf.budget);
            if (!lauf.statistik) continue;
            EXPECT_EQ(st[r].stellungen, allein.stellungen);
            EXPECT_EQ(Dezimal(st[r].spiele), Dezimal(allein.spiele));
            EXPECT_EQ(Dezimal(st[r].loesungen), Dezimal(allein.loesungen));
            ASSERT_EQ(st[r].schichten.size(), allein.schichten.size());
            for (std::size_t i = 0; i < allein.schichten.size(); ++i) {
                EXPECT_EQ(st[r].schichten[i].stellungen, allein.schichten[i].stellungen) << i;
                EXPECT_EQ(st[r].schichten[i].zielfaehig, allein.schichten[i].zielfaehig) << i;
            }
        }
    }
}

// Seeds far beyond what the growth of the layers above foretells: the guesses of the layers
// below them miss, tables outgrow the room of their part and drop out of it, and their buckets
// are built again in a later part. The sums stay those of a count with room to spare, in memory
// and with the layers on the disk.
TEST(Schichtplatte, AusgefalleneFaecherZaehlenGenau) {
    const Ordner ordner("ausfall");
    const Spielstand s = KnappeFaelle()[0].s;
    const Form form(s, bitbrett::Symmetrien::Alle);
    const auto steine = [](Schluessel p) { return __builtin_popcountll(p); };
    std::vector<Saat> saaten{{steine(form.start), form.start}};
    // positions of a few pegs fewer drawn at random, most of them not in the start's tree: many
    // classes of their own in their layer, and many children and grandchildren below it
    constexpr int SaatenAnzahl = 300000, SaatenSteine = 9;
    std::mt19937 zufall(11);
    std::vector<int> loecher(static_cast<std::size_t>(form.loecher));
    for (int i = 0; i < form.loecher; ++i)
        loecher[static_cast<std::size_t>(i)] = i;
    for (int n = 0; n < SaatenAnzahl; ++n) {
        std::shuffle(loecher.begin(), loecher.end(), zufall);
        Schluessel p = 0;
        for (int k = 0; k < SaatenSteine; ++k)
            p |= Schluessel{1} << loecher[static_cast<std::size_t>(k)];
        saaten.push_back({SaatenSteine, p});
    }
    const auto zaehlen = [&](std::size_t budget, bool platte) {
        Konto konto;
        konto.budget = budget;
        SchichtOptionen optionen;
        optionen.speicherBytes = budget;
        optionen.faeden = 4;
        if (platte) optionen.plattenOrdner = ordner.pfad;
        Zaehlung zaehlung(form, optionen, konto);
        Durchlauf d = zaehlung.Vorwaerts(saaten, false);
        EXPECT_LE(konto.spitze.load(), static_cast<std::int64_t>(budget));
        return d;
    };
    const Durchlauf weit = zaehlen(std::size_t{1} << 30, false);
    ASSERT_EQ(weit.ausgang, SchichtAusgang::Fertig);
    ASSERT_EQ(weit.ausgefallen, 0);
    int ausgefallen = 0;
    for (const auto& [budget, platte] : {std::pair{48 << 20, false}, std::pair{24 << 20, true}}) {
        SCOPED_TRACE(budget >> 20);
        const Durchlauf knapp = zaehlen(static_cast<std::size_t>(budget), platte);
        ASSERT_EQ(knapp.ausgang, SchichtAusgang::Fertig) << knapp.meldung;
        EXPECT_EQ(Dezimal(knapp.summe), Dezimal(weit.summe));
        EXPECT_EQ(Dezimal(knapp.spiele), Dezimal(weit.spiele));
        EXPECT_EQ(Dezimal(knapp.loesungen), Dezimal(weit.loesungen));
        EXPECT_EQ(knapp.stellungen, weit.stellungen);
        ausgefallen += knapp.ausgefallen;
        EXPECT_TRUE(ordner.Dateien().empty());
    }
    EXPECT_GT(ausgefallen, 0);
}

// Counts whose layers are on the disk when it ends for them: aborted, or the disk full (a small
// file system of its own, where the test may mount one). Either way the files are gone; the full
// disk is told in a German sentence, and the fast variant's table answers instead.
TEST(Schichtplatte, AbbruchUndVollePlatteLassenKeineDatei) {
    const Spielstand start = KnappeFaelle()[0].s;
    {
        const Ordner ordner("abbruch");
        std::atomic<bool> abbruch{false};
        bool gesehen = false;
        SchichtOptionen optionen;
        optionen.speicherBytes = 24 << 20;
        optionen.plattenOrdner = ordner.pfad;
        optionen.abbruch = &abbruch;
        optionen.fortschritt = [&](const SchichtStand& stand) {
            if (stand.platteBytes == 0) return;
            gesehen = !ordner.Dateien().empty();
            EXPECT_NE(StandText(stand).find("GB auf der Platte"), std::string::npos);
            abbruch = true;
        };
        Spielstand s = start;
        bool geloest = false;
        const SchichtErgebnis e = SucheSchichten(s, geloest, optionen);
        if (!gesehen) GTEST_SKIP() << "die Zählung war fertig, bevor sie Fortschritt meldete";
        EXPECT_EQ(e.ausgang, SchichtAusgang::Abgebrochen);
        EXPECT_TRUE(ordner.Dateien().empty());
    }
    const Ordner ordner("voll");
    if (mount("tmpfs", ordner.pfad.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "kein tmpfs: " << std::strerror(errno);
    SchichtOptionen optionen;
    optionen.speicherBytes = 24 << 20;
    optionen.plattenOrdner = ordner.pfad;
    Spielstand s = start;
    bool geloest = false;
    const SchichtErgebnis e = SucheSchichten(s, geloest, optionen);
    EXPECT_EQ(e.ausgang, SchichtAusgang::PlatteFehler);
    EXPECT_NE(e.meldung.find("Auf der Platte ist kein Platz mehr"), std::string::npos) << e.meldung;
    EXPECT_TRUE(ordner.Dateien().empty());

    // the fast variant says so and answers with its table all the same
    SchnellOptionen schnell;
    schnell.speicherBytes = 16 << 20;
    schnell.schichtBytes = 24 << 20;
    schnell.plattenOrdner = ordner.pfad;
    std::vector<std::string> hinweise;
    std::mutex sperre;
    schnell.hinweis = [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(sperre);
        hinweise.push_back(text);
    };
    Spielstand t = start;
    bool tGeloest = true;
    const SchnellErgebnis r = SucheSchnell(t, tGeloest, schnell);
    Spielstand u = start;
    bool uGeloest = true;
    EXPECT_EQ(Dezimal(r.versuche), Dezimal(SucheSchichten(u, uGeloest).versuche));
    EXPECT_FALSE(tGeloest);
    EXPECT_FALSE(r.geschichtet);
    ASSERT_EQ(hinweise.size(), 1u);
    EXPECT_NE(hinweise[0].find("Auf der Platte ist kein Platz mehr"), std::string::npos)
        << hinweise[0];
    EXPECT_TRUE(ordner.Dateien().empty());
}

// The files of a count that crashed go when the next count opens the folder; those of a count
// that still runs stay, and so do files that are not a count's.
TEST(Schichtplatte, ResteEinesAbgestuerztenLaufsWerdenEntfernt) {
    const Ordner ordner("reste");
    // a process that ends at once: its number is not in use any more, as after a crash
    const pid_t kind = fork();
    if (kind == 0) _exit(0);
    ASSERT_GT(kind, 0);
    waitpid(kind, nullptr, 0);
    const fs::path tot = ordner.pfad / ("schicht-" + std::to_string(kind) + "-0.tmp");
    const fs::path lebt = ordner.pfad / ("schicht-" + std::to_string(getppid()) + "-0.tmp");
    const fs::path fremd = ordner.pfad / "notizen.txt";
    for (const fs::path& p : {tot, lebt, fremd})
        std::ofstream(p) << "x";
    Platte platte(ordner.pfad);
    EXPECT_TRUE(platte.Gut());
    EXPECT_FALSE(fs::exists(tot));
    EXPECT_TRUE(fs::exists(lebt));
    EXPECT_TRUE(fs::exists(fremd));
    // and its own file, locked while it lives, is safe from a second look
    const int datei = platte.Anlegen();
    ASSERT_GE(datei, 0);
    EXPECT_EQ(ResteEntfernen(ordner.pfad), 0);
    EXPECT_EQ(ordner.Dateien().size(), 3u);
}

}  // namespace
}  // namespace einsiedler
