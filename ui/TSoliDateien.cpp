// The main window's file commands: loading and saving templates and positions through the
// dialogs, and the files named on the command line. The steps themselves live in files/.
#include <QFile>
#include <filesystem>

#include "TSoli.h"
#include "files/Schablonendatei.h"
#include "files/Startdateien.h"

namespace einsiedler {

// Tells the user why a loader refused a file. The `Wiederholen` flag only picks the button shown:
// the answer of the box is not used, so no load is repeated from here, and the callers return
// right after it.
void TSoli::Ablehnen(const Ablehnung& ablehnung) {
    Meldung(MeldungsArt::Fehler, QString::fromStdString(ablehnung.Text),
            ablehnung.Wiederholen ? Knopf::Wiederholen : Knopf::OK);
}

// An empty result means that the box with `abbruch` has already been shown, so callers just return
// without a message of their own.
std::optional<std::filesystem::path> TSoli::DateiWaehlen(bool speichern, const Dateiwahl& wahl,
                                                         const char* abbruch) {
    const auto datei = speichern ? m_dialoge->Speichern(wahl) : m_dialoge->Oeffnen(wahl);
    if (!datei) {
        Meldung(MeldungsArt::Fehler, QString::fromUtf8(abbruch), Knopf::OK);
        return std::nullopt;
    }
    // `encodeName` yields the bytes Qt itself uses for file names, so names with umlauts reach the
    // file functions in the same form as elsewhere in this file.
    return std::filesystem::path(QFile::encodeName(*datei).toStdString());
}

void TSoli::SchabloneLadenClick() {
    if (befehlLaeuft()) return;
    const auto datei =
        DateiWaehlen(false, SchablonenWahl(StartVerzeichnis), "Es wurde keine Schablone geladen!");
    if (datei) SchabloneDateiLaden(*datei);
}

// The result turns true only as the last step of the body, so a refusal and an exception caught by
// `Absichern` both come back as false.
bool TSoli::SchabloneDateiLaden(const std::filesystem::path& datei) {
    bool geladen = false;
    Absichern([&] {
        // Starts from the menu's check mark and goes through the loader; the mark itself is set
        // only once the file has been accepted, so a refusal leaves it as it was.
        bool mitZiel = aktiv->isChecked();
        if (const auto ablehnung =
                einsiedler::SchabloneLaden(Spiel, mitZiel, datei, Fuellen->isChecked())) {
            Ablehnen(*ablehnung);
            return;
        }
        SchabloneUebernommen(QString::fromStdString(SchablonenNameAus(datei.string())), mitZiel);
        geladen = true;
    });
    return geladen;
}

// Setting `SchabloneFertig` changes how later positions load: from then on `StellungLadenClick`
// loads them against this template. An empty `name` stands for a template without a file.
void TSoli::SchabloneUebernommen(const QString& name, bool mitZiel) {
    aktiv->setChecked(mitZiel);
    Ausgabe->neuZeichnen();
    Demo->setEnabled(false);
    SchabloneFertig = true;
    Ausgabe->setToolTip(QStringLiteral("Einsiedler - Spiel"));
    Zuganzeige->leeren();
    SchablonenName = name;
    setWindowTitle(QString::fromStdString(FensterTitel(SchablonenName.toStdString())));
}

void TSoli::SchabloneSpeichernClick() {
    if (befehlLaeuft()) return;
    const auto datei = DateiWaehlen(true, SchablonenWahl(StartVerzeichnis),
                                    "Es wurde keine Schablone gespeichert!");
    if (!datei) return;
    // The write comes first: if it throws, `Absichern` ends the body and the window keeps its old
    // name and title. A failure while creating the folder comes later, when the file and the new
    // name are already in place.
    Absichern([&] {
        SchabloneSchreiben(Spiel.Schablone, *datei);
        const std::string name = SchablonenNameAus(datei->string());
        SchablonenName = QString::fromStdString(name);
        setWindowTitle(QString::fromStdString(FensterTitel(name)));
        // The folder in which the position dialogs of this template open.
        StellungsOrdnerAnlegen(QFile::encodeName(StartVerzeichnis).toStdString(), name);
    });
}

void TSoli::StellungLadenClick() {
    if (befehlLaeuft()) return;
    const auto datei = DateiWaehlen(false, StellungsWahl(StartVerzeichnis, SchablonenName),
                                    "Es wurde keine Stellung geladen!");
    if (!datei) return;
    // Before any template the position brings its own, as on the command line.
    if (SchabloneFertig)
        StellungDateiLaden(*datei);
    else
        StellungMitSchabloneLaden(*datei);
}

void TSoli::StellungMitSchabloneLaden(const std::filesystem::path& datei) {
    const auto schablone =
        SchabloneZurStellung(datei, QFile::encodeName(StartVerzeichnis).toStdString());
    if (schablone) {
        // Each load reports its own errors. If the template is accepted but the position refused,
        // the template stays loaded.
        if (SchabloneDateiLaden(*schablone)) StellungDateiLaden(datei);
        return;
    }
    Absichern([&] {
        bool mitZiel = aktiv->isChecked();
        if (const auto ablehnung =
                StellungMitEigenenLoechernLaden(Spiel, mitZiel, datei, Fuellen->isChecked())) {
            Ablehnen(*ablehnung);
            return;
        }
        // The template has no file, so it has no name either.
        SchabloneUebernommen(QString(), mitZiel);
        // Has to follow `SchabloneUebernommen`, because the title is built from `SchablonenName`,
        // which that call has just emptied.
        StellungUebernommen(datei, mitZiel);
    });
}

bool TSoli::StellungDateiLaden(const std::filesystem::path& datei) {
    bool geladen = false;
    Absichern([&] {
        bool mitZiel = aktiv->isChecked();
        if (const auto ablehnung = einsiedler::StellungLaden(Spiel, mitZiel, datei)) {
            Ablehnen(*ablehnung);
            return;
        }
        StellungUebernommen(datei, mitZiel);
        geladen = true;
    });
    return geladen;
}

// Expects `Spiel` to hold the new position already, since the redraw and the verdict display both
// read it. `StellungGeladen` may start building a table on a worker thread, so this returns
// without waiting for the table.
void TSoli::StellungUebernommen(const std::filesystem::path& datei, bool mitZiel) {
    aktiv->setChecked(mitZiel);
    setWindowTitle(QString::fromStdString(FensterTitel(SchablonenName.toStdString(), datei)));
    Ausgabe->neuZeichnen();
    Demo->setEnabled(false);
    Zuganzeige->leeren();
    m_urteil->StellungGeladen();
}

void TSoli::StartdateienOeffnen(const QStringList& argumente, const QString& aufrufordner) {
    std::vector<std::string> namen;
    for (const QString& argument : argumente)
        namen.push_back(QFile::encodeName(argument).toStdString());
    const Startaufruf aufruf =
        StartdateienAuswerten(namen, QFile::encodeName(aufrufordner).toStdString(),
                              QFile::encodeName(StartVerzeichnis).toStdString());
    // A faulty command line is reported before anything is loaded, so the board stays untouched.
    if (!aufruf.Fehler.empty()) {
        Meldung(MeldungsArt::Fehler, QString::fromStdString(aufruf.Fehler), Knopf::OK);
        return;
    }
    const Startdateien& d = aufruf.Dateien;
    // A refused template leaves nothing for the position to be checked against.
    if (d.Schablone && !SchabloneDateiLaden(*d.Schablone)) return;
    if (!d.Stellung) return;
    if (!d.EigeneLoecher) {
        StellungDateiLaden(*d.Stellung);
        return;
    }
    // Even here a template found through the position's folder takes precedence over the
    // position's own holes.
    StellungMitSchabloneLaden(*d.Stellung);
}

void TSoli::StellungSpeichernClick() {
    if (befehlLaeuft()) return;
    const auto datei = DateiWaehlen(true, StellungsWahl(StartVerzeichnis, SchablonenName),
                                    "Es wurde NICHTS gespeichert!");
    if (!datei) return;
    Absichern([&] {
        StellungSchreiben(Spiel, aktiv->isChecked(), *datei);
        // Reached only after a successful write. `SchablonenName` stays as it is, unlike when a
        // template is saved.
        setWindowTitle(QString::fromStdString(FensterTitel(SchablonenName.toStdString(), *datei)));
    });
}

}  // namespace einsiedler
