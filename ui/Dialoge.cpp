#include "ui/Dialoge.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include "ui/Meldungen.h"

namespace einsiedler {

namespace {

// Asks in German before an existing file is replaced; No keeps the dialog open.
class Dateifenster : public QFileDialog {
  public:
    Dateifenster(QWidget* eltern, const QString& titel, const QString& ordner, Meldungen& meldungen)
        : QFileDialog(eltern, titel, ordner), m_meldungen(meldungen) {}

  protected:
    void accept() override {
        const QStringList dateien = selectedFiles();
        if (acceptMode() == AcceptSave && !dateien.isEmpty()) {
            const QFileInfo datei(dateien.constFirst());
            if (datei.exists() && !datei.isDir() &&
                m_meldungen.zeigen(MeldungsArt::Bestaetigung,
                                   QStringLiteral("Die Datei „") + datei.fileName() +
                                       QStringLiteral("“ gibt es schon. Soll sie ersetzt werden?"),
                                   Knopf::Ja | Knopf::Nein) != Knopf::Ja)
                return;
        }
        QFileDialog::accept();
    }

  private:
    Meldungen& m_meldungen;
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

QString QtDialoge::Filter(const QString& beschreibung) {
    // Qt takes the patterns from the last parentheses of a filter and, with the name filter
    // details hidden, shows only what stands before them: the description itself.
    static const QRegularExpression muster(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const auto treffer = muster.match(beschreibung);
    const QString pattern = treffer.hasMatch() ? treffer.captured(1) : QStringLiteral("*");
    return beschreibung + QStringLiteral("(") + pattern + QStringLiteral(")");
}

std::optional<QString> QtDialoge::Oeffnen(const Dateiwahl& wahl) {
    return Zeigen(wahl, false);
}

std::optional<QString> QtDialoge::Speichern(const Dateiwahl& wahl) {
    return Zeigen(wahl, true);
}

std::optional<QString> QtDialoge::Zeigen(const Dateiwahl& wahl, bool speichern) {
    // QFileDialog takes a folder that does not exist for a file name and puts it into the
    // name field: open in the nearest folder that exists instead.
    QFileInfo ordner(wahl.Ordner);
    while (!ordner.isDir() && !ordner.isRoot() && ordner.filePath() != ordner.path())
        ordner.setFile(ordner.path());
    Dateifenster dialog(m_eltern, wahl.Titel, ordner.filePath(), m_meldungen);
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
    // Qt gives the type label no buddy, so its access key would show as a plain "&".
    if (auto* typ = dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel")))
        typ->setBuddy(dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")));
    dialog.setLabelText(QFileDialog::Accept,
                        speichern ? QStringLiteral("&Speichern") : QStringLiteral("Ö&ffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    dialog.setNameFilter(Filter(wahl.Beschreibung));
    dialog.setDefaultSuffix(wahl.Endung);
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace einsiedler
