#include "ui/Dialoge.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "ui/Meldungen.h"

namespace einsiedler {

namespace {

// Asks in German before an existing file is replaced; No keeps the dialog open.
class Dateifenster : public QFileDialog {
  public:
    Dateifenster(QWidget* eltern, const QString& titel, const QString& ordner, Meldungen& meldungen)
        : QFileDialog(eltern, titel, ordner), meldungen_(meldungen) {}

  protected:
    void accept() override {
        const QStringList dateien = selectedFiles();
        if (acceptMode() == AcceptSave && !dateien.isEmpty()) {
            const QFileInfo datei(dateien.constFirst());
            if (datei.exists() && !datei.isDir() &&
                meldungen_.zeigen(MeldungsArt::Bestaetigung,
                                  QStringLiteral("Die Datei „") + datei.fileName() +
                                      QStringLiteral("“ gibt es schon. Soll sie ersetzt werden?"),
                                  Knopf::Ja | Knopf::Nein) != Knopf::Ja)
                return;
        }
        QFileDialog::accept();
    }

  private:
    Meldungen& meldungen_;
};

}  // namespace

Dateiwahl SchablonenWahl(const QString& startVerzeichnis) {
    return {QStringLiteral("Deine Solitärschablone"), QStringLiteral("Feldformatdateien (*.fld) "),
            QStringLiteral("fld"), startVerzeichnis + QStringLiteral("/Schablonen")};
}

Dateiwahl StellungsWahl(const QString& startVerzeichnis, const QString& schablonenName) {
    return {QStringLiteral("Deine Solitärstellung"), QStringLiteral("Solitärdateien (*.sol) "),
            QStringLiteral("sol"),
            startVerzeichnis + QStringLiteral("/Stellungen/") + schablonenName};
}

QString Dateidialoge::Filter(const QString& beschreibung) {
    // Qt takes the patterns from the last parentheses of a filter and, with the name filter
    // details hidden, shows only what stands before them: the description itself.
    static const QRegularExpression muster(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const auto treffer = muster.match(beschreibung);
    const QString pattern = treffer.hasMatch() ? treffer.captured(1) : QStringLiteral("*");
    return beschreibung + QStringLiteral("(") + pattern + QStringLiteral(")");
}

std::optional<QString> Dateidialoge::Oeffnen(const Dateiwahl& wahl) {
    return Zeigen(wahl, false);
}

std::optional<QString> Dateidialoge::Speichern(const Dateiwahl& wahl) {
    return Zeigen(wahl, true);
}

std::optional<QString> Dateidialoge::Zeigen(const Dateiwahl& wahl, bool speichern) {
    Dateifenster dialog(eltern_, wahl.Titel, wahl.Ordner, meldungen_);
    dialog.setObjectName(speichern ? QStringLiteral("DateiSpeichern")
                                   : QStringLiteral("DateiLesen"));
    dialog.setAcceptMode(speichern ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(speichern ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The same widgets on every desktop, and the dialog can be found and driven by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked in German above
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Datei&name:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Datei&typ:"));
    dialog.setLabelText(QFileDialog::Accept,
                        speichern ? QStringLiteral("&Speichern") : QStringLiteral("Ö&ffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    dialog.setNameFilter(Filter(wahl.Beschreibung));
    dialog.setDefaultSuffix(wahl.Endung);
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> Testdialoge::Antwort(bool speichern, const Dateiwahl& wahl) {
    Fragen.push_back({speichern, wahl});
    if (antworten_.empty()) return std::nullopt;
    const Antwort_ antwort = antworten_.front();
    antworten_.pop_front();
    if (antwort.Abbruch) return std::nullopt;
    return antwort.Datei;
}

}  // namespace einsiedler
