// Every message the program shows goes through Meldungen: a modal box with a fixed German text,
// a type (which gives its title) and a set of buttons. The program uses QtMeldungen; the tests
// have a scripted fake of their own.
#pragma once

#include <QFlags>
#include <QString>

namespace einsiedler {

enum class MeldungsArt { Fehler, Warnung, Information, Bestaetigung };

enum class Knopf { Keiner = 0x0, OK = 0x1, Ja = 0x2, Nein = 0x4, Wiederholen = 0x8 };
Q_DECLARE_FLAGS(Knoepfe, Knopf)
Q_DECLARE_OPERATORS_FOR_FLAGS(Knoepfe)

// The button that Enter presses: OK when present, else Yes, else Retry.
Knopf StandardKnopf(Knoepfe knoepfe);

class Meldungen {
  public:
    virtual ~Meldungen() = default;
    // Shows the box, waits for it to be closed and returns the button pressed.
    virtual Knopf zeigen(MeldungsArt art, const QString& text, Knoepfe knoepfe) = 0;
};

// Message boxes of the desktop: modal, centred on the screen, German titles and buttons.
class QtMeldungen : public Meldungen {
  public:
    Knopf zeigen(MeldungsArt art, const QString& text, Knoepfe knoepfe) override;
};

}  // namespace einsiedler
