// The file dialogs of the template and position commands behind a thin interface, so that the
// commands can be driven by tests: QtDialoge over QFileDialog for the program; the tests have a
// scripted fake of their own.
#pragma once

#include <QString>
#include <optional>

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
class QtDialoge : public Dialoge {
  public:
    QtDialoge(QWidget* eltern, Meldungen& meldungen) : m_eltern(eltern), m_meldungen(meldungen) {}
    std::optional<QString> Oeffnen(const Dateiwahl& wahl) override;
    std::optional<QString> Speichern(const Dateiwahl& wahl) override;

    // The filter entry for a description: the pattern is the one in its parentheses.
    static QString Filter(const QString& beschreibung);

  private:
    std::optional<QString> Zeigen(const Dateiwahl& wahl, bool speichern);
    QWidget* m_eltern;
    Meldungen& m_meldungen;
};

}  // namespace einsiedler
