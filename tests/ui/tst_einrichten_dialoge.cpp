// The production file dialogs: how they are set up, what they return, and cancel.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "tests/ui/Attrappen.h"
#include "ui/Dialoge.h"
#include "ui/Meldungen.h"

using namespace einsiedler;

// Runs the real file dialogs without a user and checks their set-up and the path they hand back.
// Oeffnen and Speichern block until the dialog closes, so each test first queues its checks with
// BeimOeffnen and makes the blocking call afterwards. The queued lambda inspects the dialog, types
// a name and accepts or rejects; the test then examines the optional path that comes back. The
// message double is one member shared by all slots and is not reset between them, so its record
// carries over from test to test. The last test exercises the dialog double on its own.
class TestEinrichtenDialoge : public QObject {
    Q_OBJECT

    MeldungenAttrappe meldungen;

    // Runs `pruefen` on the file dialog as soon as it is open, then closes it if still open.
    static void BeimOeffnen(std::function<void(QFileDialog*)> pruefen) {
        // A zero timer fires only once an event loop runs, here the one inside the modal dialog.
        // It must therefore be queued before the blocking call. The callback is copied into the
        // timer, but the locals it captures by reference have to outlive the dialog.
        QTimer::singleShot(0, [pruefen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QFAIL("no file dialog open");
                return;
            }
            pruefen(dialog);
            // A failed check returns early: the dialog must not stay open.
            if (dialog->isVisible()) dialog->reject();
        });
    }

  private slots:
    void Einrichtung() {
        const Dateiwahl s = SchablonenWahl("/start");
        QCOMPARE(s.Titel, QString("Deine Solitärschablone"));
        QCOMPARE(s.Beschreibung, QString("Feldformatdateien (*.fld) "));
        QCOMPARE(s.Endung, QString("fld"));
        QCOMPARE(s.Ordner, QString("/start/Schablonen"));
        const Dateiwahl p = StellungsWahl("/start", "Englisch");
        QCOMPARE(p.Titel, QString("Deine Solitärstellung"));
        QCOMPARE(p.Beschreibung, QString("Solitärdateien (*.sol) "));
        QCOMPARE(p.Endung, QString("sol"));
        QCOMPARE(p.Ordner, QString("/start/Stellungen/Englisch"));
        // The description already carries its pattern and the filter adds it once more, so
        // "(*.fld)" is expected twice.
        QCOMPARE(QtDialoge::Filter(s.Beschreibung), QString("Feldformatdateien (*.fld) (*.fld)"));
    }

    void OeffnenZeigtNurVorhandeneDateien() {
        QTemporaryDir ordner;
        QDir(ordner.path()).mkpath("Schablonen");
        const QString datei = ordner.path() + "/Schablonen/Kreuz.fld";
        // The file has to exist, if only empty, because a dialog in ExistingFile mode does not
        // accept a name that is missing on disk.
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        QtDialoge dialoge(nullptr, meldungen);
        // QCOMPARE and QVERIFY return only from the lambda they stand in. The flag is set as its
        // last step, so it stays false if a check failed or the lambda never ran.
        bool geprueft = false;
        BeimOeffnen([&](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Deine Solitärschablone"));
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
            QCOMPARE(d->fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(d->nameFilters(), QStringList{"Feldformatdateien (*.fld) (*.fld)"});
            QVERIFY(d->testOption(QFileDialog::HideNameFilterDetails));
            QCOMPARE(d->defaultSuffix(), QString("fld"));
            QCOMPARE(d->labelText(QFileDialog::FileName), QString("Datei&name:"));
            QCOMPARE(d->labelText(QFileDialog::Accept), QString("Ö&ffnen"));
            QCOMPARE(d->labelText(QFileDialog::Reject), QString("Abbrechen"));
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link.
            QCOMPARE(QDir(d->directory()).canonicalPath(),
                     QDir(ordner.path() + "/Schablonen").canonicalPath());
            // This is the object name inside Qt's own widget dialog; a native dialog would have no
            // such child to find.
            auto* name = d->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            QCOMPARE(name->text(), QString());
            // Typed without an ending: the default suffix turns "Kreuz" into "Kreuz.fld", the file
            // created above.
            name->setText("Kreuz");
            // QFileDialog declares accept() protected while QDialog has it public. The cast makes
            // the call possible, and as the method is virtual the file dialog's version still
            // runs.
            static_cast<QDialog*>(d)->accept();
            geprueft = true;
        });
        const auto gewaehlt = dialoge.Oeffnen(SchablonenWahl(ordner.path()));
        QVERIFY(geprueft);
        QVERIFY(gewaehlt);
        QCOMPARE(QFileInfo(*gewaehlt).canonicalFilePath(), QFileInfo(datei).canonicalFilePath());
    }

    // Every access key of the dialogs belongs to a field, so none shows as a plain "&"; a
    // folder that does not exist yet opens the nearest one that does, with the name field empty.
    void ZugriffstastenUndFehlenderOrdner() {
        QTemporaryDir start;
        QtDialoge dialoge(nullptr, meldungen);
        for (const bool speichern : {false, true}) {
            bool geprueft = false;
            BeimOeffnen([&](QFileDialog* d) {
                for (const QLabel* label : d->findChildren<QLabel*>()) {
                    if (!label->text().contains('&')) continue;
                    QVERIFY2(label->buddy(), qPrintable(label->text()));
                }
                QCOMPARE(d->findChild<QLabel*>("fileTypeLabel")->buddy(),
                         d->findChild<QWidget*>("fileTypeCombo"));
                QCOMPARE(d->findChild<QLineEdit*>("fileNameEdit")->text(), QString());
                QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(start.path()).canonicalPath());
                geprueft = true;
            });
            const Dateiwahl wahl = SchablonenWahl(start.path());
            // The lambda leaves the dialog open, so BeimOeffnen rejects it and both kinds of
            // dialog return no path.
            QVERIFY(!(speichern ? dialoge.Speichern(wahl) : dialoge.Oeffnen(wahl)));
            QVERIFY(geprueft);
        }
    }

    void SpeichernHaengtDieEndungAnUndFragtVorDemUeberschreiben() {
        QTemporaryDir ordner;
        QDir(ordner.path()).mkpath("Stellungen/Englisch");
        QtDialoge dialoge(nullptr, meldungen);
        BeimOeffnen([&](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Deine Solitärstellung"));
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(d->nameFilters(), QStringList{"Solitärdateien (*.sol) (*.sol)"});
            QCOMPARE(d->labelText(QFileDialog::Accept), QString("&Speichern"));
            d->findChild<QLineEdit*>("fileNameEdit")->setText("neu");
            static_cast<QDialog*>(d)->accept();
        });
        auto gewaehlt = dialoge.Speichern(StellungsWahl(ordner.path(), "Englisch"));
        QVERIFY(gewaehlt);
        QCOMPARE(QFileInfo(*gewaehlt).fileName(), QString("neu.sol"));
        // "neu.sol" does not exist, so no question is asked. The check also relies on the earlier
        // slots having left no message in the shared double.
        QVERIFY(meldungen.gezeigt.isEmpty());

        // An existing file: No keeps the dialog open, Yes takes the file.
        QFile vorhanden(ordner.path() + "/Stellungen/Englisch/alt.sol");
        QVERIFY(vorhanden.open(QIODevice::WriteOnly));
        vorhanden.close();
        // The answers are used up in order: the first accept() gets Nein and the dialog stays, the
        // second gets Ja and it closes.
        meldungen.antworten = {Knopf::Nein, Knopf::Ja};
        BeimOeffnen([&](QFileDialog* d) {
            d->findChild<QLineEdit*>("fileNameEdit")->setText("alt");
            static_cast<QDialog*>(d)->accept();
            // Still inside the same dialog: had Nein closed it, the check would return here and
            // the second accept() would not run.
            QVERIFY(d->isVisible());
            static_cast<QDialog*>(d)->accept();
        });
        gewaehlt = dialoge.Speichern(StellungsWahl(ordner.path(), "Englisch"));
        QVERIFY(gewaehlt);
        QCOMPARE(QFileInfo(*gewaehlt).fileName(), QString("alt.sol"));
        // One question for each accept(); the "neu" save before added none.
        QCOMPARE(meldungen.gezeigt.size(), 2);
        QCOMPARE(meldungen.gezeigt[0].art, MeldungsArt::Bestaetigung);
        QCOMPARE(meldungen.gezeigt[0].text,
                 QString("Die Datei „alt.sol“ gibt es schon. Soll sie ersetzt werden?"));
        QCOMPARE(meldungen.gezeigt[0].knoepfe, Knopf::Ja | Knopf::Nein);
        QCOMPARE(QFileInfo(QFileInfo(*gewaehlt).path()).canonicalFilePath(),
                 QFileInfo(ordner.path() + "/Stellungen/Englisch").canonicalFilePath());
    }

    void AbbrechenGibtNichts() {
        QTemporaryDir ordner;
        QtDialoge dialoge(nullptr, meldungen);
        BeimOeffnen([](QFileDialog* d) { d->reject(); });
        QVERIFY(!dialoge.Oeffnen(SchablonenWahl(ordner.path())));
        // The timer fires once, so every dialog needs its own call.
        BeimOeffnen([](QFileDialog* d) { d->reject(); });
        QVERIFY(!dialoge.Speichern(SchablonenWahl(ordner.path())));
    }

    void DialogeAttrappeAntwortenDerReiheNach() {
        DialogeAttrappe t;
        t.Waehlen("/a.fld");
        t.Abbrechen();
        QCOMPARE(t.Oeffnen(SchablonenWahl("/s")), std::optional<QString>("/a.fld"));
        QVERIFY(!t.Speichern(StellungsWahl("/s", "X")));
        // Both queued answers are spent by now; with none left the double behaves as if cancelled.
        QVERIFY(!t.Oeffnen(SchablonenWahl("/s")));
        // The unanswered third call is recorded too, and index 1 is the save request.
        QCOMPARE(t.Fragen.size(), 3u);
        QVERIFY(t.Fragen[1].Speichern);
        QCOMPARE(t.Fragen[1].Wahl.Ordner, QString("/s/Stellungen/X"));
    }
};

QTEST_MAIN(TestEinrichtenDialoge)
#include "tst_einrichten_dialoge.moc"
