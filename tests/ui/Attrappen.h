// Scripted fakes of the message and dialog seams: they record how they were asked and answer
// from a queue, so that every command can be driven without a person at the screen.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/Dialoge.h"
#include "ui/Meldungen.h"

namespace einsiedler {

// Records every box and answers from a queue; an empty queue answers with the default button.
// `beimZeigen` runs while the box would be open (before the answer is taken),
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

// The file dialogs: answers are taken in order; a dialog with no answer left is cancelled.
class DialogeAttrappe : public Dialoge {
  public:
    struct Frage {
        bool Speichern;
        Dateiwahl Wahl;
    };

    void Waehlen(const QString& datei) { m_antworten.push_back({false, datei}); }
    void Abbrechen() { m_antworten.push_back({true, QString()}); }

    std::optional<QString> Oeffnen(const Dateiwahl& wahl) override { return Antwort(false, wahl); }
    std::optional<QString> Speichern(const Dateiwahl& wahl) override { return Antwort(true, wahl); }

    std::vector<Frage> Fragen;

  private:
    std::optional<QString> Antwort(bool speichern, const Dateiwahl& wahl);
    struct Vorrat {
        bool Abbruch;
        QString Datei;
    };
    std::deque<Vorrat> m_antworten;
};

}  // namespace einsiedler
