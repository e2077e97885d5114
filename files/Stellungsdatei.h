// Position files *.sol: "." empty hole, "O" peg, the single bytes 0xD6 "Ö" (peg on the target)
// and 0xF6 "ö" (empty target), "#" no hole. A position must fit its template cell by cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Brett.h"

namespace einsiedler {

enum class StellungsAblehnung {
    Keiner,
    FalschesFormat,        // "Falsches Dateiformat!" (not 169 characters)
    UnzulaessigesZeichen,  // "Das Zeichen " c " ist nicht zulässig!"
    PasstNicht,            // "Die Stellung paßt NICHT in die Schablone!"
};

struct StellungsErgebnis {
    StellungsAblehnung ablehnung = StellungsAblehnung::Keiner;
    Brettfeld brett{};          // the new board, valid when ablehnung is Keiner
    std::uint8_t ziel = 0;      // last target mark met before the end or the refusal, 0 for none
    unsigned char zeichen = 0;  // the refused byte, for UnzulaessigesZeichen
    std::string meldung;        // the German refusal text (UTF-8), empty when accepted
};

// Checks a text against the template, character by character from cell 0: first whether the
// character is allowed, then whether it fits the template's cell.
// A template cell in the border ring counts as outside, whatever it holds.
StellungsErgebnis StellungAusText(std::string_view text, const Brettfeld& schablone);

// The 13 lines of 13 characters (bytes of Windows-1252) for the board and its target;
// the target is marked only when `aktiv` is set.
std::vector<std::string> StellungAlsText(const Brettfeld& brett, std::uint8_t ziel, bool aktiv);

}  // namespace einsiedler
