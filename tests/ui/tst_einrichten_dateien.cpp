// The template and position file commands through the menu, with scripted dialogs and
// messages and real files in a temporary start folder: round trips, every refusal with the
// state after it, the captions, and failures of the file system.
#include <QtTest>

#include "tst_einrichten.h"

using namespace einsiedler;

namespace {

// What a refused or failed command must leave alone.
struct Schnappschuss {
    explicit Schnappschuss(const Programm& p)
        : brett(p.spiel.Brett),
          schablone(p.spiel.Schablone),
          ziel(p.spiel.Ziel),
          aktiv(p.soli.aktiv->isChecked()),
          titel(p.soli.windowTitle()),
          name(p.soli.schablonenName()),
          zeilen(p.Zeilen()) {}
    bool operator==(const Schnappschuss&) const = default;

    Brettfeld brett, schablone;
    std::uint8_t ziel;
    bool aktiv;
    QString titel, name;
    QStringList zeilen;
};

using Eintrag = MeldungenAttrappe::Eintrag;

void EineMeldung(const Programm& p, MeldungsArt art, const QString& text, Knoepfe knoepfe) {
    QCOMPARE(p.meldungen.gezeigt.size(), 1);
    const Eintrag& e = p.meldungen.gezeigt.front();
    QCOMPARE(e.art, art);
    QCOMPARE(e.text, text);
    QCOMPARE(e.knoepfe, knoepfe);
}

// One error box whose text names all of `teile` (a file, a reason), then the list is emptied.
void EinFehlerMit(Programm& p, const QStringList& teile) {
    QCOMPARE(p.meldungen.gezeigt.size(), 1);
    const Eintrag e = p.meldungen.gezeigt.takeFirst();
    QCOMPARE(e.art, MeldungsArt::Fehler);
    QCOMPARE(e.knoepfe, Knoepfe(Knopf::OK));
    for (const QString& teil : teile)
        QVERIFY2(e.text.contains(teil), qPrintable(e.text));
}

// The English start: every hole full but the centre, the centre the target.
void EnglischeStellung(Programm& p) {
    p.SchabloneLaden("Englisch.fld", EnglischFld());
    p.soli.Fuellen->trigger();
    p.Klick(Mittelfeld);
    p.soli.aktiv->trigger();
    QCOMPARE(p.spiel.Ziel, Mittelfeld);
    QCOMPARE(p.spiel.Brett[Mittelfeld], Leer);
}

}  // namespace

class TestEinrichtenDateien : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { SchriftenEinrichten(); }

    void SchabloneLadenUndSpeichern() {
        Programm p;
        p.soli.Fuellen->trigger();
        p.soli.Demo->setEnabled(true);
        p.fenster.Zuganzeige.zeileAnfuegen("alt");
        p.SchabloneLaden("Englisch.fld", EnglischFld());

        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QVERIFY(!p.dialoge.Fragen.back().Speichern);
        QCOMPARE(p.dialoge.Fragen.back().Wahl, SchablonenWahl(p.ordner.path()));
        QCOMPARE(SteineZaehlen(p.spiel.Schablone), 33);
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 33);
        QCOMPARE(p.spiel.ErstesFeld, 44);
        QCOMPARE(p.spiel.LetztesFeld, 124);
        QVERIFY(p.soli.schabloneFertig());
        QVERIFY(!p.soli.editModus());
        QCOMPARE(p.soli.Ausgabe->toolTip(), QString("Einsiedler - Spiel"));
        QCOMPARE(p.soli.schablonenName(), QString("Englisch"));
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Englisch"));
        QVERIFY(!p.soli.Demo->isEnabled());
        QCOMPARE(p.Zeilen(), QStringList());

        // Saved under another name: the same 195 bytes, the name and the position folder.
        const Brettfeld schablone = p.spiel.Schablone;
        QDir().mkpath(p.Pfad("Eigene"));
        p.dialoge.Waehlen(p.Pfad("Eigene/Kreuz.fld"));
        p.soli.SchabloneSpeichern->trigger();
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QVERIFY(p.dialoge.Fragen.back().Speichern);
        QCOMPARE(Lesen(p.Pfad("Eigene/Kreuz.fld")), EnglischFld());
        QCOMPARE(Lesen(p.Pfad("Eigene/Kreuz.fld")).size(), 195);
        QCOMPARE(p.soli.schablonenName(), QString("Kreuz"));
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Kreuz"));
        QVERIFY(QFileInfo(p.Pfad("Stellungen/Kreuz")).isDir());
        QCOMPARE(QDir::current().canonicalPath(), QDir(p.ordner.path()).canonicalPath());
        QCOMPARE(p.spiel.Schablone, schablone);

        Programm q;
        q.dialoge.Waehlen(p.Pfad("Eigene/Kreuz.fld"));
        q.soli.SchabloneLaden->trigger();
        QCOMPARE(q.spiel.Schablone, schablone);
        QCOMPARE(SteineZaehlen(q.spiel.Brett), 0);
    }

    void SchabloneAblehnungen_data() {
        QTest::addColumn<int>("fall");
        QTest::newRow("Laden abgebrochen") << 0;
        QTest::newRow("falsche Länge") << 1;
        QTest::newRow("Datei verschwunden") << 2;
        QTest::newRow("Speichern abgebrochen") << 3;
        QTest::newRow("Ordner fehlt beim Speichern") << 4;
    }
    void SchabloneAblehnungen() {
        QFETCH(int, fall);
        Programm p;
        EnglischeStellung(p);
        p.fenster.Zuganzeige.zeileAnfuegen("bleibt");
        p.meldungen.gezeigt.clear();
        const Schnappschuss vorher(p);
        switch (fall) {
            case 0:
                p.dialoge.Abbrechen();
                p.soli.SchabloneLaden->trigger();
                EineMeldung(p, MeldungsArt::Fehler, "Es wurde keine Schablone geladen!", Knopf::OK);
                break;
            case 1: {
                QByteArray kurz = EnglischFld();
                kurz.remove(20, 1);
                p.SchabloneLaden("Kurz.fld", kurz);
                EineMeldung(p, MeldungsArt::Fehler, "Falsches Dateiformat!", Knopf::Wiederholen);
                break;
            }
            case 2:
                p.dialoge.Waehlen(p.Pfad("Schablonen/Weg.fld"));
                p.soli.SchabloneLaden->trigger();
                EinFehlerMit(p, {"Weg.fld", "kann nicht gelesen werden"});
                break;
            case 3:
                p.dialoge.Abbrechen();
                p.soli.SchabloneSpeichern->trigger();
                EineMeldung(p, MeldungsArt::Fehler, "Es wurde keine Schablone gespeichert!",
                            Knopf::OK);
                break;
            case 4:
                p.dialoge.Waehlen(p.Pfad("Fehlt/Kreuz.fld"));
                p.soli.SchabloneSpeichern->trigger();
                EinFehlerMit(p, {"kann nicht geschrieben werden"});
                QVERIFY(!QFileInfo::exists(p.Pfad("Stellungen/Kreuz")));
                break;
        }
        QVERIFY(Schnappschuss(p) == vorher);
        QVERIFY(p.soli.schabloneFertig());
    }

    // A new template keeps a target that is one of its holes; a target it has no hole for is
    // dropped with "aktiv", so that no search demands a peg on a cell outside the board.
    void SchabloneOhneLochAmZiel() {
        Programm p;
        EnglischeStellung(p);
        QByteArray ohneMitte = EnglischFld();
        ohneMitte[6 * 15 + 6] = '#';
        p.SchabloneLaden("OhneMitte.fld", ohneMitte);
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QCOMPARE(p.spiel.Schablone[Mittelfeld], Rand);
        QCOMPARE(p.spiel.Ziel, 0);
        QVERIFY(!p.soli.aktiv->isChecked());

        // Switched on again, the target goes by a right click to a hole both shapes share.
        p.soli.aktiv->trigger();
        p.Klick(44, Qt::RightButton);
        QCOMPARE(p.spiel.Ziel, 44);
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        QCOMPARE(p.spiel.Ziel, 44);
        QVERIFY(p.soli.aktiv->isChecked());
    }

    // A file name without "." gives the empty name: saved, with no folder of its own.
    void SchabloneOhneNamen() {
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        p.dialoge.Waehlen(p.Pfad("Schablonen/Ohne"));
        p.soli.SchabloneSpeichern->trigger();
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QCOMPARE(Lesen(p.Pfad("Schablonen/Ohne")), EnglischFld());
        QCOMPARE(p.soli.schablonenName(), QString());
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - "));
        QVERIFY(QFileInfo(p.Pfad("Stellungen")).isDir());
        QCOMPARE(QDir(p.Pfad("Stellungen")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // The template is written and named; the blocked folder is reported with its reason.
    void StellungsordnerVonDateiVersperrt_data() {
        QTest::addColumn<QString>("sperre");
        QTest::newRow("Stellungen") << "Stellungen";
        QTest::newRow("Stellungen/Kreuz") << "Stellungen/Kreuz";
    }
    void StellungsordnerVonDateiVersperrt() {
        QFETCH(QString, sperre);
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        Schreiben(p.Pfad(sperre), "im Weg");
        p.dialoge.Waehlen(p.Pfad("Schablonen/Kreuz.fld"));
        const Brettfeld brett = p.spiel.Brett;
        p.soli.SchabloneSpeichern->trigger();
        EinFehlerMit(p, {sperre, "kann nicht angelegt werden"});
        QCOMPARE(Lesen(p.Pfad("Schablonen/Kreuz.fld")), EnglischFld());
        QCOMPARE(p.soli.schablonenName(), QString("Kreuz"));
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Kreuz"));
        QCOMPARE(Lesen(p.Pfad(sperre)), QByteArray("im Weg"));
        QCOMPARE(p.spiel.Brett, brett);
    }

    void StellungSpeichernUndLaden() {
        Programm p;
        EnglischeStellung(p);
        const Brettfeld brett = p.spiel.Brett;
        QDir().mkpath(p.Pfad("Stellungen/Englisch"));
        p.dialoge.Waehlen(p.Pfad("Stellungen/Englisch/Mitte.sol"));
        p.soli.StellungSpeichern->trigger();
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QCOMPARE(p.dialoge.Fragen.back().Wahl, StellungsWahl(p.ordner.path(), "Englisch"));
        const QByteArray text = Lesen(p.Pfad("Stellungen/Englisch/Mitte.sol"));
        QCOMPARE(text.size(), 195);
        QCOMPARE(text.mid(6 * 15, 15), QByteArray("###OOO\xF6OOO###\r\n"));
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Englisch - Mitte.sol"));

        p.soli.Leeren->trigger();
        p.soli.Demo->setEnabled(true);
        p.fenster.Zuganzeige.zeileAnfuegen("alt");
        QVERIFY(!p.soli.aktiv->isChecked());
        p.dialoge.Waehlen(p.Pfad("Stellungen/Englisch/Mitte.sol"));
        p.soli.StellungLaden->trigger();
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QCOMPARE(p.spiel.Brett, brett);
        QCOMPARE(p.spiel.Ziel, Mittelfeld);
        QVERIFY(p.soli.aktiv->isChecked());
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Englisch - Mitte.sol"));
        QVERIFY(!p.soli.Demo->isEnabled());
        QCOMPARE(p.Zeilen(), QStringList());

        // Written without "aktiv": no mark, and loading it takes the target away.
        p.soli.aktiv->trigger();
        p.dialoge.Waehlen(p.Pfad("Stellungen/Englisch/Ohne.sol"));
        p.soli.StellungSpeichern->trigger();
        p.soli.aktiv->trigger();
        QCOMPARE(p.spiel.Ziel, Mittelfeld);
        p.dialoge.Waehlen(p.Pfad("Stellungen/Englisch/Ohne.sol"));
        p.soli.StellungLaden->trigger();
        QCOMPARE(p.spiel.Brett, brett);
        QCOMPARE(p.spiel.Ziel, 0);
        QVERIFY(!p.soli.aktiv->isChecked());
    }

    // A refused position file changes nothing: not the board, the caption, the list, nor the
    // target and "aktiv", even when the file marked a target before the fault.
    void StellungAblehnungen_data() {
        QTest::addColumn<QByteArray>("inhalt");  // empty: the dialog is cancelled
        QTest::addColumn<QString>("meldung");
        QTest::addColumn<int>("knopf");
        QByteArray gut = EnglischFld().replace('.', 'O');
        gut[3 * 15 + 5] = '\xF6';  // a target mark on cell 44, before every fault below
        QByteArray zeichen = gut, passt = gut, fremd = gut, lang = gut;
        zeichen[7 * 15 + 9] = 'o';
        passt[8 * 15 + 6] = '#';
        fremd[2 * 15 + 2] = 'O';
        lang.insert(20, "\xC3\x96");
        QTest::newRow("abgebrochen")
            << QByteArray() << "Es wurde keine Stellung geladen!" << int(Knopf::OK);
        QTest::newRow("kleines o")
            << zeichen << "Das Zeichen o ist nicht zulässig!" << int(Knopf::OK);
        QTest::newRow("Loch fehlt")
            << passt << "Die Stellung paßt NICHT in die Schablone!" << int(Knopf::Wiederholen);
        QTest::newRow("Stein neben der Schablone")
            << fremd << "Die Stellung paßt NICHT in die Schablone!" << int(Knopf::Wiederholen);
        QTest::newRow("zu lang") << lang << "Falsches Dateiformat!" << int(Knopf::Wiederholen);
    }
    void StellungAblehnungen() {
        QFETCH(QByteArray, inhalt);
        QFETCH(QString, meldung);
        QFETCH(int, knopf);
        Programm p;
        EnglischeStellung(p);
        p.fenster.Zuganzeige.zeileAnfuegen("bleibt");
        p.meldungen.gezeigt.clear();
        const Schnappschuss vorher(p);
        if (inhalt.isEmpty()) {
            p.dialoge.Abbrechen();
        } else {
            Schreiben(p.Pfad("Stellungen/Englisch/X.sol"), inhalt);
            p.dialoge.Waehlen(p.Pfad("Stellungen/Englisch/X.sol"));
        }
        p.soli.StellungLaden->trigger();
        EineMeldung(p, MeldungsArt::Fehler, meldung, Knoepfe(Knopf(knopf)));
        QVERIFY(Schnappschuss(p) == vorher);
    }

    void StellungFehlschlaege() {
        Programm p;
        EnglischeStellung(p);
        p.meldungen.gezeigt.clear();
        const Schnappschuss vorher(p);

        p.dialoge.Abbrechen();
        p.soli.StellungSpeichern->trigger();
        EineMeldung(p, MeldungsArt::Fehler, "Es wurde NICHTS gespeichert!", Knopf::OK);
        p.meldungen.gezeigt.clear();

        // The folder of the template was never made: writing fails with the reason.
        p.dialoge.Waehlen(p.Pfad("Stellungen/Englisch/Mitte.sol"));
        p.soli.StellungSpeichern->trigger();
        EinFehlerMit(p, {"kann nicht geschrieben werden"});

        // A file that vanished between the dialog and the read.
        p.dialoge.Waehlen(p.Pfad("Stellungen/Englisch/Weg.sol"));
        p.soli.StellungLaden->trigger();
        EinFehlerMit(p, {"Weg.sol"});
        QVERIFY(Schnappschuss(p) == vorher);
    }
};

QTEST_MAIN(TestEinrichtenDateien)
#include "tst_einrichten_dateien.moc"
