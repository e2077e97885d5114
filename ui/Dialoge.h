// The file dialogs of the template and position commands behind a thin interface, so that the
// commands can be driven by tests: Dateidialoge over QFileDialog for the program, and
// Testdialoge, which hands out scripted answers and records how it was asked.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace einsiedler {

class Meldungen;

// How a dialog is set up; the file name field always starts empty.
struct Dateiwahl {
    QString Titel;
    QString Beschreibung;  // the filter text shown, e.g. "Feldformatdateien (*.fld) "
    QString Endung;        // without the dot; added when the user types a name without one
    QString Ordner;        // where the dialog opens

    bool operator==(const Dateiwahl&) const = default;
};

Dateiwahl SchablonenWahl(const QString& startVerzeichnis);
Dateiwahl StellungsWahl(const QString& startVerzeichnis, const QString& schablonenName);

class Dialoge {
  public:
    virtual ~Dialoge() = default;
    // The chosen file, or std::nullopt when the user cancelled. Oeffnen offers only existing
    // files; Speichern asks before it overwrites one.
    virtual std::optional<QString> Oeffnen(const Dateiwahl& wahl) = 0;
    virtual std::optional<QString> Speichern(const Dateiwahl& wahl) = 0;
};

// The dialogs are Qt's own widgets with German labels; the question before an existing file is
// overwritten goes through `meldungen`.
class Dateidialoge : public Dialoge {
  public:
    Dateidialoge(QWidget* eltern, Meldungen& meldungen) : eltern_(eltern), meldungen_(meldungen) {}
    std::optional<QString> Oeffnen(const Dateiwahl& wahl) override;
    std::optional<QString> Speichern(const Dateiwahl& wahl) override;

    // The filter entry for a description: the pattern is the one in its parentheses.
    static QString Filter(const QString& beschreibung);

  private:
    std::optional<QString> Zeigen(const Dateiwahl& wahl, bool speichern);
    QWidget* eltern_;
    Meldungen& meldungen_;
};

// Answers are taken in order; a dialog with no answer left is cancelled.
class Testdialoge : public Dialoge {
  public:
    struct Frage {
        bool Speichern;
        Dateiwahl Wahl;
    };

    void Waehlen(const QString& datei) { antworten_.push_back({false, datei}); }
    void Abbrechen() { antworten_.push_back({true, QString()}); }

    std::optional<QString> Oeffnen(const Dateiwahl& wahl) override { return Antwort(false, wahl); }
    std::optional<QString> Speichern(const Dateiwahl& wahl) override { return Antwort(true, wahl); }

    std::vector<Frage> Fragen;

  private:
    std::optional<QString> Antwort(bool speichern, const Dateiwahl& wahl);
    struct Antwort_ {
        bool Abbruch;
        QString Datei;
    };
    std::deque<Antwort_> antworten_;
};

}  // namespace einsiedler
