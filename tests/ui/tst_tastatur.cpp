// The keyboard: access keys of the menu bar that two items share, Ctrl+Z for "&Zurück", and a
// game by hand without a mouse (arrow keys, Space), as QTest key events reach the real window.
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include "board/Zugliste.h"
#include "tst_einrichten.h"

using namespace einsiedler;

class TestTastatur : public QObject {
    Q_OBJECT

    // The English board, every hole full but the centre, in "&Mensch"; the grid has the focus.
    static void HandspielEnglisch(Programm& p) {
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        const QList<int> loecher = Loecher("Englisch");
        Stellung(p.spiel, loecher, loecher);
        p.spiel.Brett[Mittelfeld] = Leer;
        p.soli.Ausgabe->neuZeichnen();
        p.soli.Mensch->trigger();
        p.soli.activateWindow();
        p.soli.Ausgabe->setFocus();
        QTRY_VERIFY(p.soli.Ausgabe->hasFocus());
    }

    static QAction* Hervorgehoben(Programm& p) { return p.soli.menuBar()->activeAction(); }

  private slots:
    void initTestCase() { SchriftenEinrichten(); }

    // A shared key walks the highlight over its items, round and round, and runs none of them;
    // Enter runs the highlighted one. A key of one item opens it at once, as before.
    void GeteilteZugriffstasten_data() {
        QTest::addColumn<char>("taste");
        QTest::addColumn<QString>("menue");
        QTest::addColumn<QString>("befehl");
        QTest::newRow("Alt+S") << 'S' << "Stellungen"
                               << "Start";
        QTest::newRow("Alt+Z") << 'Z' << "Zieleingabe"
                               << "Back";
    }
    void GeteilteZugriffstasten() {
        QFETCH(char, taste);
        QFETCH(QString, menue);
        QFETCH(QString, befehl);
        Programm p;
        HandspielEnglisch(p);
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Space);  // shows the frame; the centre is empty
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Up);
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Up);
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Space);
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Down);  // one move, for "&Zurück" to take back
        QCOMPARE(p.soli.handspiel().ZugNummer, 1);
        const Brettfeld nachDemZug = p.spiel.Brett;
        QAction* m = p.soli.findChild<QMenu*>(menue)->menuAction();
        QAction* b = p.soli.findChild<QAction*>(befehl);
        QSignalSpy ausgeloest(b, &QAction::triggered);
        const auto key = Qt::Key(Qt::Key_A + (taste - 'A'));

        for (QAction* erwartet : {m, b, m, b}) {
            QTest::keyClick(&p.soli, key, Qt::AltModifier);
            QCOMPARE(Hervorgehoben(p), erwartet);
            QVERIFY(!QApplication::activePopupWidget());
        }
        QCOMPARE(ausgeloest.size(), 0);
        QVERIFY(!p.soli.befehlLaeuft());
        QCOMPARE(p.spiel.Brett, nachDemZug);

        // Esc leaves the bar; the next press starts again from the first item.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Hervorgehoben(p), nullptr);
        QTest::keyClick(&p.soli, key, Qt::AltModifier);
        QTest::keyClick(&p.soli, key, Qt::AltModifier);
        QCOMPARE(Hervorgehoben(p), b);
        QCOMPARE(ausgeloest.size(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(ausgeloest.size(), 1);
    }

    void EineEigeneZugriffstasteOeffnetIhrMenue() {
        Programm p;
        QTest::keyClick(&p.soli, Qt::Key_V, Qt::AltModifier);
        QCOMPARE(Hervorgehoben(p), p.soli.Variante->menuAction());
        QTRY_COMPARE(QApplication::activePopupWidget(), p.soli.Variante);
        QTest::keyClick(p.soli.Variante, Qt::Key_Escape);
    }

    // The first arrow shows the frame, the next ones move it; Space lifts the peg under it, an
    // arrow jumps it; an arrow that names no jump moves nothing. Ctrl+Z takes the move back.
    void EinZugOhneMaus() {
        Programm p;
        HandspielEnglisch(p);
        AusgabeGitter* gitter = p.soli.Ausgabe;
        QCOMPARE(gitter->tastenZelle(), QPoint(4, 4));  // the centre
        QVERIFY(!gitter->tastenRahmen());               // no frame for a player of the mouse
        const Brettfeld anfang = p.spiel.Brett;

        QTest::keyClick(gitter, Qt::Key_Left);
        QVERIFY(gitter->tastenRahmen());
        QCOMPARE(gitter->tastenZelle(), QPoint(4, 4));
        QTest::keyClick(gitter, Qt::Key_Space);  // the centre is empty: nothing to lift
        QCOMPARE(gitter->angehoben(), -1);
        QTest::keyClick(gitter, Qt::Key_Right);
        QTest::keyClick(gitter, Qt::Key_Right);
        QCOMPARE(gitter->tastenZelle(), QPoint(6, 4));
        QTest::keyClick(gitter, Qt::Key_Space);
        QCOMPARE(gitter->angehoben(), 86);
        QTest::keyClick(gitter, Qt::Key_Up);  // 86 over 73 to 60: 60 is full
        QCOMPARE(p.spiel.Brett, anfang);
        QCOMPARE(gitter->angehoben(), 86);
        QTest::keyClick(gitter, Qt::Key_Left);  // 86 over 85 into the centre
        QCOMPARE(p.spiel.Brett[84], Stein);
        QCOMPARE(p.spiel.Brett[85], Leer);
        QCOMPARE(p.spiel.Brett[86], Leer);
        QCOMPARE(gitter->angehoben(), -1);
        QCOMPARE(gitter->tastenZelle(), QPoint(4, 4));  // the frame went with the peg
        QCOMPARE(p.soli.handspiel().ZugNummer, 1);
        QCOMPARE(p.Zeilen().last(), QString::fromStdString(ZugZeile(1, 86, 1, 84)));

        // Space lifts and Space again puts down; the arrow then moves the frame only.
        QTest::keyClick(gitter, Qt::Key_Space);
        QCOMPARE(gitter->angehoben(), 84);
        QTest::keyClick(gitter, Qt::Key_Space);
        QCOMPARE(gitter->angehoben(), -1);
        QTest::keyClick(gitter, Qt::Key_Down);
        QCOMPARE(gitter->tastenZelle(), QPoint(4, 5));
        QCOMPARE(p.soli.handspiel().ZugNummer, 1);

        QTest::keyClick(&p.soli, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.spiel.Brett, anfang);
        QCOMPARE(p.soli.handspiel().ZugNummer, 0);

        // A press of the mouse takes the frame away.
        p.Klick(Mittelfeld);
        QVERIFY(!gitter->tastenRahmen());
    }

    // Outside a game by hand Space lifts nothing.
    void OhneMenschKeinZug() {
        Programm p;
        HandspielEnglisch(p);
        p.soli.Delphi->trigger();
        p.soli.Ausgabe->setFocus();
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Right);
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Right);
        QTest::keyClick(p.soli.Ausgabe, Qt::Key_Space);
        QCOMPARE(p.soli.Ausgabe->angehoben(), -1);
    }
};

QTEST_MAIN(TestTastatur)
#include "tst_tastatur.moc"
