#include "ui/Dialoge.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace einsiedler {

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
    QFileDialog dialog(eltern_, wahl.Titel, wahl.Ordner);
    dialog.setObjectName(speichern ? QStringLiteral("DateiSpeichern")
                                   : QStringLiteral("DateiLesen"));
    dialog.setAcceptMode(speichern ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(speichern ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The same widgets on every desktop, and the dialog can be found and driven by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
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
