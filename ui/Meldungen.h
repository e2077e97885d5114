// Every message the program shows goes through Meldungen: a modal box with a fixed German text,
// a type (which gives its title) and a set of buttons. The program uses MeldungsBoxen; the tests
// use MeldungenAttrappe, which records each box and answers from a script.
#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <deque>
#include <functional>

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
class MeldungsBoxen : public Meldungen {
  public:
    Knopf zeigen(MeldungsArt art, const QString& text, Knoepfe knoepfe) override;
};

// For tests: records every box and answers from a queue; an empty queue answers with the
// default button. `beimZeigen` runs while the box would be open (before the answer is taken),
// so a test can look at the state in the middle of a command.
class MeldungenAttrappe : public Meldungen {
  public:
    struct Eintrag {
        MeldungsArt art;
        QString text;
        Knoepfe knoepfe;
    };

    Knopf zeigen(MeldungsArt art, const QString& text, Knoepfe knoepfe) override;

    QStringList texte() const;

    QList<Eintrag> gezeigt;
    std::deque<Knopf> antworten;
    std::function<void(const Eintrag&)> beimZeigen;
};

}  // namespace einsiedler
