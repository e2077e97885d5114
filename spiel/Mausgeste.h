// What a mouse press on the grid does, decided from the program's state and the whole state
// set of the press alone. The window maps the toolkit's event to a Druckzustand and carries
// out the gesture.
#pragma once

#include <cstdint>

namespace einsiedler {

// The state set of one press: the buttons down (the pressed one included), the keys held, and
// whether it is the second press of a double click.
struct Druckzustand {
    bool Links = false;
    bool Rechts = false;
    bool Mitte = false;
    bool AndereTaste = false;  // any further mouse button
    bool Umschalt = false;
    bool Strg = false;
    bool Alt = false;
    bool Doppelklick = false;
};

// The state set is {left button} exactly, or {right button} exactly.
bool NurLinks(const Druckzustand& z);
bool NurRechts(const Druckzustand& z);

enum class Mausgeste {
    Nichts,
    Verweigern,       // no template: "Es wurde keine Schablone geladen!"
    SchablonenZelle,  // edit mode: the cell into or out of the shape
    ZielSetzen,       // solver mode: the target to this hole
    SteinUmschalten,  // solver mode: peg in or out
    ZiehenBeginnen,   // human mode: pick the peg up
};

struct Mauslage {
    bool SchabloneFertig = false;
    bool EditModus = false;
    bool Mensch = false;  // "&Mensch" checked, else solver mode
    bool Aktiv = false;   // "aktiv" checked
};

Mausgeste MausgesteBestimmen(const Mauslage& lage, std::uint8_t zellwert, const Druckzustand& z);

}  // namespace einsiedler
