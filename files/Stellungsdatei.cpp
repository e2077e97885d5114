/*
 * Converts between a board and its text of one byte per cell. Reading walks text and template side
 * by side and stops at the first cell that is refused; writing goes the other way and cuts the
 * cells into rows. The text to read must come without line breaks, since its length has to equal
 * the number of cells.
 */
#include "files/Stellungsdatei.h"

#include <array>
#include <utility>

namespace einsiedler {
namespace {

constexpr unsigned char SteinAufZiel = 0xD6;  // "Ö" in Windows-1252
constexpr unsigned char LeeresZiel = 0xF6;    // "ö" in Windows-1252

bool Zulaessig(unsigned char c) {
    return c == '.' || c == 'O' || c == SteinAufZiel || c == LeeresZiel || c == '#';
}

// The byte as a character of Windows-1252, encoded in UTF-8 for the message. Bytes that
// Windows-1252 leaves undefined stand for the control characters of the same number.
std::string AlsUtf8(unsigned char c) {
    // Only 0x80 to 0x9F need the table; every other byte already equals its code point. Byte 0xE4,
    // for example, takes the two-byte branch and becomes 0xC3 0xA4.
    static constexpr std::array<char16_t, 32> Sonderzeichen{
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const unsigned zeichen = c >= 0x80 && c < 0xA0 ? Sonderzeichen[c - 0x80] : c;
    std::string text;
    if (zeichen < 0x80) {
        text.push_back(static_cast<char>(zeichen));
    } else if (zeichen < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (zeichen >> 6)));
        text.push_back(static_cast<char>(0x80 | (zeichen & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (zeichen >> 12)));
        text.push_back(static_cast<char>(0x80 | ((zeichen >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (zeichen & 0x3F)));
    }
    return text;
}

// Takes the result by value, so what was gathered before the refusal, such as `ziel`, is handed
// back with it.
StellungsErgebnis Abgelehnt(StellungsErgebnis ergebnis, StellungsAblehnung ablehnung,
                            std::string meldung) {
    ergebnis.ablehnung = ablehnung;
    ergebnis.meldung = std::move(meldung);
    return ergebnis;
}

}  // namespace

StellungsErgebnis StellungAusText(std::string_view text, const Brettfeld& schablone) {
    StellungsErgebnis ergebnis;
    if (text.size() != BrettZellen)
        return Abgelehnt(ergebnis, StellungsAblehnung::FalschesFormat, "Falsches Dateiformat!");

    // Cells that are no hole are skipped below and keep this Rand.
    ergebnis.brett.fill(Rand);
    for (int i = 0; i < BrettZellen; ++i) {
        // Where char is signed, 0xD6 would be negative and never equal the constants above.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!Zulaessig(c)) {
            ergebnis.zeichen = c;
            return Abgelehnt(ergebnis, StellungsAblehnung::UnzulaessigesZeichen,
                             "Das Zeichen " + AlsUtf8(c) + " ist nicht zulässig!");
        }
        // A hole in the border ring is never taken from a template: the searches cannot
        // handle a peg there.
        const bool loch = schablone[i] == Stein && IstInnenfeld(i);
        // Refuses both mismatches: "#" on a hole of the template and a peg or empty mark outside
        // it.
        if (loch != (c != '#'))
            return Abgelehnt(ergebnis, StellungsAblehnung::PasstNicht,
                             "Die Stellung paßt NICHT in die Schablone!");
        if (!loch) continue;
        ergebnis.brett[i] = c == 'O' || c == SteinAufZiel ? Stein : Leer;
        // A later mark overwrites an earlier one. The highest index, 168, fits into eight bits.
        if (c == SteinAufZiel || c == LeeresZiel) ergebnis.ziel = static_cast<std::uint8_t>(i);
    }
    return ergebnis;
}

std::vector<std::string> StellungAlsText(const Brettfeld& brett, std::uint8_t ziel, bool aktiv) {
    std::vector<std::string> zeilen;
    std::string zeile;
    for (int i = 0; i < BrettZellen; ++i) {
        // Only Leer and Stein cells look at this, so a target on a Rand cell still gives "#".
        const bool istZiel = aktiv && ziel == i;
        char c = '#';
        if (brett[i] == Leer)
            c = static_cast<char>(istZiel ? LeeresZiel : '.');
        else if (brett[i] == Stein)
            c = static_cast<char>(istZiel ? SteinAufZiel : 'O');
        zeile.push_back(c);
        // The exchange hands over the full row and leaves `zeile` empty for the next.
        if (zeile.size() == BrettBreite) zeilen.push_back(std::exchange(zeile, {}));
    }
    return zeilen;
}

}  // namespace einsiedler
