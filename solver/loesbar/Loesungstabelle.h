// The table of solvable positions of one start: every class of positions (symmetric images that
// keep the goal once) that the start reaches and from which the goal can still be reached, as
// the backward pass of the count by layers marks them. A position found in it is solvable; one
// not found is unsolvable when it arises from the table's start by legal moves, and unknown
// otherwise (the table covers nothing else).
//
// Kept per layer (peg count) as the sorted mixed keys of the classes: the top bits of a key
// choose a slot of eight to sixteen keys, whose first index is stored, and the low bits of each key
// are packed at a fixed width, so a key costs a few bits more than the bits the slot leaves.
// The same form is the file in the cache folder, with the start it covers, a version and a
// checksum; a file that fails any of them is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Brett.h"
#include "solver/schichten/Schichtzaehlung.h"
#include "solver/urteil/Urteil.h"

namespace einsiedler {

namespace schichten {
struct Ablage;
}

// What a table covers: the holes with the start's pegs, the target and the scan range.
struct Tabellenkennung {
    std::array<std::uint8_t, BrettZellen> zellen{};  // 0: no hole, 1: empty hole, 2: peg
    std::uint8_t ziel = 0, erstes = 0, letztes = 0;
    bool operator==(const Tabellenkennung&) const = default;
};

Tabellenkennung KennungVon(const Spielstand& start);
// "loesbar-" and 16 hexadecimal digits of a hash of the whole Kennung, then ".tab".
std::string Tabellenname(const Tabellenkennung& kennung);

// The checksum a table's file ends with, of the bytes before it.
std::uint64_t TabellenPruefsumme(std::string_view daten);

enum class Auskunft { Loesbar, NichtLoesbar, Unbekannt };

class Loesungstabelle {
  public:
    static constexpr std::uint32_t Version = 1;

    // An empty table of `start`; filled by Aufnehmen.
    explicit Loesungstabelle(const Spielstand& start);
    ~Loesungstabelle();
    Loesungstabelle(Loesungstabelle&&) noexcept;
    Loesungstabelle& operator=(Loesungstabelle&&) noexcept;

    const Tabellenkennung& Kennung() const { return m_kennung; }
    // The position lies on the table's board: same holes, target and scan range.
    bool Passt(const Spielstand& s) const;

    // What the table knows of `s` (which must pass): `abstammend` says that `s` arises from the
    // table's start by legal moves. One peg or none is no solution, as for the verdict.
    Auskunft Nachsehen(const Spielstand& s, bool abstammend) const;
    // The first move in the order of the searches after which `s` stays solvable; nothing when
    // `s` is not in the table. A position in the table arises from its start, so a child not
    // in it is unsolvable and the hint is exact.
    std::optional<TippZug> Tipp(const Spielstand& s) const;

    std::uint64_t Stellungen() const;  // classes held
    std::size_t Bytes() const;         // in memory, as on disk but for the header

    // The marked classes of one finished layer of the backward pass.
    void Aufnehmen(const schichten::Ablage& ablage);

    // The file's bytes, and the table read back from them; nothing for bytes that are damaged,
    // of another version or of another Kennung than `erwartet`.
    std::string Verpacken() const;
    static std::optional<Loesungstabelle> Entpacken(std::string_view daten,
                                                    const Tabellenkennung& erwartet);

  private:
    struct Schicht {
        std::uint64_t anzahl = 0;
        int hochBits = 0, tiefBits = 0;
        std::vector<std::uint32_t> platz;  // slot i: keys platz[i] .. platz[i + 1]
        std::vector<std::uint64_t> tief;   // key i's low bits at bit i * tiefBits
        std::uint64_t Tief(std::uint64_t i) const;
        bool Enthaelt(std::uint64_t gemischt, int bits) const;
    };
    struct Brettform;  // the holes, symmetries and mixer of the start's board

    Loesungstabelle() = default;
    bool Enthaelt(std::uint64_t schluessel) const;
    std::uint64_t Schluessel(const Spielstand& s) const;

    Tabellenkennung m_kennung;
    std::unique_ptr<Brettform> m_form;
    std::vector<Schicht> m_schichten;  // [pegs]
};

// How a table build ended.
struct Tabellenbau {
    SchichtAusgang ausgang = SchichtAusgang::Fertig;
    std::optional<Loesungstabelle> tabelle;  // with Fertig
    std::size_t spitzenBytes = 0;
    // with ZuWenigSpeicher: as in SchichtErgebnis
    std::size_t benoetigtBytes = 0;
    std::size_t platteBedarf = 0;
    double sekunden = 0;
    std::string meldung;  // with PlatteFehler: the German sentence
    // with Fertig: the classes the sweep from the start kept, and those of the sweep from the
    // goal that sieved them
    std::uint64_t gesiebt = 0, vomZiel = 0;
};

// Builds the table of `start` with the forward sweep and the backward pass of the statistics,
// the sweep keeping only the classes that may still reach the goal (ZielwegeZaehlen). Progress
// and abort as for the count by layers.
Tabellenbau TabelleBauen(const Spielstand& start, const SchichtOptionen& optionen = {});

// The share of a build done, 0 to 100, from the stage it reports: the forward sweep counts for
// the first half, the backward pass for the second.
int TabellenProzent(const SchichtStand& stand);

}  // namespace einsiedler
