// Files named on the command line, opened in the real main window: the same state, captions
// and boxes as the two "&Laden" commands give for the same files, the template that a lone
// position is checked against, and the refusals.
#include <QtTest>

#include "files/Startdateien.h"
#include "tst_einrichten.h"

using namespace einsiedler;

namespace {

const QString Quellen = QStringLiteral(EINSIEDLER_QUELLEN);

void Kopieren(const QString& von, const QString& nach) {
    QDir().mkpath(QFileInfo(nach).path());
    QFile::remove(nach);
    QVERIFY(QFile::copy(von, nach));
}

// Everything a load can change, and every box it showed.
struct Zustand {
    explicit Zustand(const Programm& p)
        : brett(p.spiel.Brett),
          schablone(p.spiel.Schablone),
          ziel(p.spiel.Ziel),
          grenzen{p.spiel.ErstesFeld, p.spiel.LetztesFeld},
          aktiv(p.soli.aktiv->isChecked()),
          fertig(p.soli.schabloneFertig()),
          titel(p.soli.windowTitle()),
          name(p.soli.schablonenName()),
          hinweis(p.soli.Ausgabe->toolTip()),
          meldungen(p.meldungen.texte()) {
        for (const auto& e : p.meldungen.gezeigt)
            knoepfe << int(e.knoepfe);
    }
    bool operator==(const Zustand&) const = default;

    Brettfeld brett, schablone;
    std::uint8_t ziel;
    std::pair<std::uint8_t, std::uint8_t> grenzen;
    bool aktiv, fertig;
    QString titel, name, hinweis;
    QStringList meldungen;
    QList<int> knoepfe;
};

// The files loaded one after another through the menu, as a user would.
void UeberDasMenue(Programm& p, const QStringList& dateien) {
    for (const QString& datei : dateien) {
        p.dialoge.Waehlen(datei);
        (datei.endsWith(".fld") ? p.soli.SchabloneLaden : p.soli.StellungLaden)->trigger();
    }
}

}  // namespace

class TestStartdateien : public QObject {
    Q_OBJECT

    // The folder the program is called in: samples of the English and the diamond board, and
    // one position outside any Stellungen/ folder.
    QTemporaryDir aufruf;

    QString Aufruf(const QString& name) const { return aufruf.filePath(name); }

    // The start folder holds the English template only.
    static void StartordnerFuellen(Programm& p) {
        Kopieren(Quellen + "/Schablonen/Englisch.fld", p.Pfad("Schablonen/Englisch.fld"));
    }

  private slots:
    void initTestCase() {
        SchriftenEinrichten();
        for (const char* datei :
             {"Schablonen/Englisch.fld", "Schablonen/Raute.fld", "Stellungen/Englisch/Mitte.sol",
              "Stellungen/Englisch/MitteMitZiel.sol", "Stellungen/Raute/Rest14.sol"})
            Kopieren(Quellen + "/" + datei, Aufruf(datei));
        Kopieren(Quellen + "/Stellungen/Englisch/Mitte.sol", Aufruf("Mitte.sol"));
        // A diamond position in the English folder: it does not fit the English board.
        Kopieren(Quellen + "/Stellungen/Raute/Rest14.sol", Aufruf("Stellungen/Englisch/Raute.sol"));
        QByteArray kurz = Lesen(Quellen + "/Schablonen/Englisch.fld");
        kurz.remove(20, 1);
        Schreiben(Aufruf("Kurz.fld"), kurz);
    }

    // What the command line opens equals what the menu gives for the files it names: the
    // template of a lone position is the one of its folder in the start folder.
    void WieDasMenue_data() {
        QTest::addColumn<QStringList>("argumente");
        QTest::addColumn<QStringList>("menue");  // "start:" names a file of the start folder
        QTest::addColumn<int>("steine");
        QTest::newRow("Schablone")
            << QStringList{"Schablonen/Raute.fld"} << QStringList{"Schablonen/Raute.fld"} << 0;
        QTest::newRow("Stellung zur Schablone ihres Ordners")
            << QStringList{"Stellungen/Englisch/MitteMitZiel.sol"}
            << QStringList{"start:Schablonen/Englisch.fld", "Stellungen/Englisch/MitteMitZiel.sol"}
            << 32;
        QTest::newRow("beide, Stellung zuerst genannt")
            << QStringList{"Stellungen/Raute/Rest14.sol", "Schablonen/Raute.fld"}
            << QStringList{"Schablonen/Raute.fld", "Stellungen/Raute/Rest14.sol"} << 14;
        QTest::newRow("Schablone abgelehnt, Stellung nicht geladen")
            << QStringList{"Kurz.fld", "Stellungen/Englisch/Mitte.sol"} << QStringList{"Kurz.fld"}
            << 0;
        QTest::newRow("Stellung passt nicht in die Schablone ihres Ordners")
            << QStringList{"Stellungen/Englisch/Raute.sol"}
            << QStringList{"start:Schablonen/Englisch.fld", "Stellungen/Englisch/Raute.sol"} << 0;
        QTest::newRow("Stellung fehlt")
            << QStringList{"Stellungen/Englisch/Weg.sol"}
            << QStringList{"start:Schablonen/Englisch.fld", "Stellungen/Englisch/Weg.sol"} << 0;
    }
    void WieDasMenue() {
        QFETCH(QStringList, argumente);
        QFETCH(QStringList, menue);
        QFETCH(int, steine);
        Programm q;
        StartordnerFuellen(q);
        for (QString& datei : menue)
            datei = datei.startsWith("start:") ? q.Pfad(datei.mid(6)) : Aufruf(datei);
        UeberDasMenue(q, menue);
        const Zustand erwartet(q);

        Programm p;
        StartordnerFuellen(p);
        p.soli.StartdateienOeffnen(argumente, aufruf.path());
        const Zustand ist(p);
        QCOMPARE(ist.meldungen, erwartet.meldungen);
        QCOMPARE(ist.titel, erwartet.titel);
        QVERIFY(ist == erwartet);
        QCOMPARE(SteineZaehlen(p.spiel.Brett), steine);
        QVERIFY(p.dialoge.Fragen.empty());
    }

    void Beispiele() {
        // The captions and boxes that the cases above share with the menu, spelled out once.
        Programm p;
        StartordnerFuellen(p);
        p.soli.StartdateienOeffnen({Aufruf("Stellungen/Englisch/MitteMitZiel.sol")}, "/");
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Englisch - MitteMitZiel.sol"));
        QCOMPARE(p.spiel.Ziel, Mittelfeld);
        QVERIFY(p.soli.aktiv->isChecked());

        Programm q;
        StartordnerFuellen(q);
        q.soli.StartdateienOeffnen({"Stellungen/Englisch/Raute.sol"}, aufruf.path());
        QCOMPARE(q.meldungen.texte(), QStringList{"Die Stellung paßt NICHT in die Schablone!"});
        QCOMPARE(q.meldungen.gezeigt.front().knoepfe, Knoepfe(Knopf::Wiederholen));
        QCOMPARE(q.soli.windowTitle(), QString("Solitär - Englisch"));
    }

    // Without the template of its folder in the start folder, a position brings its own holes.
    void EigeneLoecher_data() {
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QString>("vorlage");  // a template with the same holes
        QTest::addColumn<int>("steine");
        QTest::newRow("außerhalb von Stellungen/") << "Mitte.sol"
                                                   << "Schablonen/Englisch.fld" << 32;
        QTest::newRow("Ordner ohne Schablone im Startordner") << "Stellungen/Raute/Rest14.sol"
                                                              << "Schablonen/Raute.fld" << 14;
    }
    void EigeneLoecher() {
        QFETCH(QString, datei);
        QFETCH(QString, vorlage);
        QFETCH(int, steine);
        Programm q;
        UeberDasMenue(q, {Aufruf(vorlage), Aufruf(datei)});

        Programm p;
        StartordnerFuellen(p);
        p.soli.StartdateienOeffnen({Aufruf(datei)}, "/");
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        QCOMPARE(p.spiel.Schablone, q.spiel.Schablone);
        QCOMPARE(p.spiel.Brett, q.spiel.Brett);
        QCOMPARE(p.spiel.ErstesFeld, q.spiel.ErstesFeld);
        QCOMPARE(p.spiel.LetztesFeld, q.spiel.LetztesFeld);
        QCOMPARE(SteineZaehlen(p.spiel.Brett), steine);
        QVERIFY(p.soli.schabloneFertig());
        QCOMPARE(p.soli.Ausgabe->toolTip(), QString("Einsiedler - Spiel"));
        // No template file, so no template name.
        QCOMPARE(p.soli.schablonenName(), QString());
        QCOMPARE(p.soli.windowTitle(), "Solitär -  - " + QFileInfo(datei).fileName());
    }

    // A position loaded through the menu before any template takes its template as the
    // command line does: that of its folder, else its own holes.
    void ErsteStellungUeberDasMenue_data() {
        QTest::addColumn<QString>("datei");
        QTest::addColumn<int>("steine");
        QTest::newRow("Schablone ihres Ordners") << "Stellungen/Englisch/Mitte.sol" << 32;
        QTest::newRow("eigene Löcher") << "Mitte.sol" << 32;
        QTest::newRow("Ordner ohne Schablone") << "Stellungen/Raute/Rest14.sol" << 14;
        QTest::newRow("passt nicht in die Schablone ihres Ordners")
            << "Stellungen/Englisch/Raute.sol" << 0;
    }
    void ErsteStellungUeberDasMenue() {
        QFETCH(QString, datei);
        QFETCH(int, steine);
        Programm q;
        StartordnerFuellen(q);
        q.soli.StartdateienOeffnen({Aufruf(datei)}, "/");
        const Zustand erwartet(q);

        Programm p;
        StartordnerFuellen(p);
        UeberDasMenue(p, {Aufruf(datei)});
        const Zustand ist(p);
        QCOMPARE(ist.meldungen, erwartet.meldungen);
        QCOMPARE(ist.titel, erwartet.titel);
        QVERIFY(ist == erwartet);
        QCOMPARE(SteineZaehlen(p.spiel.Brett), steine);
        QCOMPARE(p.dialoge.Fragen.size(), std::size_t{1});
    }

    // With a template loaded, a position that does not fit it is refused as before.
    void StellungZurGeladenenSchablone() {
        Programm p;
        StartordnerFuellen(p);
        UeberDasMenue(p, {Aufruf("Schablonen/Raute.fld"), Aufruf("Stellungen/Englisch/Mitte.sol")});
        QCOMPARE(p.meldungen.texte(), QStringList{"Die Stellung paßt NICHT in die Schablone!"});
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Raute"));
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 0);
    }

    // A refused position or bad arguments leave the fresh window as it was.
    void Abgelehnt_data() {
        QTest::addColumn<QStringList>("argumente");
        QTest::addColumn<QString>("meldung");
        QTest::addColumn<int>("knoepfe");
        QTest::newRow("verbotenes Zeichen")
            << QStringList{"Falsch.sol"} << "Das Zeichen x ist nicht zulässig!" << int(Knopf::OK);
        QTest::newRow("weder Schablone noch Stellung")
            << QStringList{"Mitte.txt"}
            << "Die Datei „Mitte.txt“ ist weder eine Schablone (*.fld) noch eine Stellung (*.sol)!"
            << int(Knopf::OK);
        QTest::newRow("zwei Stellungen")
            << QStringList{"Mitte.sol", "Falsch.sol"}
            << "Beim Start lassen sich eine Schablone (*.fld) und eine Stellung (*.sol) öffnen, "
               "von jeder Art höchstens eine!"
            << int(Knopf::OK);
    }
    void Abgelehnt() {
        QFETCH(QStringList, argumente);
        QFETCH(QString, meldung);
        QFETCH(int, knoepfe);
        QByteArray falsch = Lesen(Quellen + "/Stellungen/Englisch/Mitte.sol");
        falsch[falsch.indexOf('.')] = 'x';
        Schreiben(Aufruf("Falsch.sol"), falsch);

        Programm frisch;
        const Zustand vorher(frisch);
        Programm p;
        p.soli.StartdateienOeffnen(argumente, aufruf.path());
        QCOMPARE(p.meldungen.texte(), QStringList{meldung});
        QCOMPARE(int(p.meldungen.gezeigt.front().knoepfe), knoepfe);
        p.meldungen.gezeigt.clear();
        QVERIFY(Zustand(p) == vorher);
    }
};

QTEST_MAIN(TestStartdateien)
#include "tst_startdateien.moc"
