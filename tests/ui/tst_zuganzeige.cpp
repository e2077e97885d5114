// The move display window: its list of lines with positions counted with two-character line
// breaks, its heights and placement, and the delay field.
#include <QtTest>

#include <QLabel>
#include <QPlainTextEdit>

#include "Schriften.h"
#include "Zugdemo/Drehfeld.h"
#include "Zugdemo/TZuganzeige.h"

using namespace einsiedler;

class ZuganzeigeTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { SchriftenEinrichten(); }

    void aufbau() {
        TZuganzeige z;
        QCOMPARE(z.windowTitle(), QStringLiteral("Zuganzeige"));
        QCOMPARE(z.Anzeige->geometry(), QRect(16, 16, 260, 240));
        QVERIFY(z.Anzeige->isReadOnly());
        QCOMPARE(z.Anzeige->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(z.VerZoe->geometry(), QRect(95, 268, 72, 22));
        QCOMPARE(z.VerZoe->text(), QStringLiteral("500"));
        QCOMPARE(z.verzoegerungsWert(), 500);
        QVERIFY(!z.isVisible());
        QVERIFY(!(z.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void zeilen() {
        TZuganzeige z;
        QCOMPARE(z.zeilenAnzahl(), 0);
        QCOMPARE(z.zeile(0), QString());
        z.letzteZeileLoeschen();  // nothing to delete
        QCOMPARE(z.zeilenAnzahl(), 0);

        for (int i = 0; i < 10; ++i)
            z.zeileAnfuegen(i == 3 ? QString() : QString::number(i));
        QCOMPARE(z.zeilenAnzahl(), 10);
        QCOMPARE(z.zeile(3), QString());
        QCOMPARE(z.zeile(9), QStringLiteral("9"));
        QCOMPARE(z.zeile(50), QString());
        QCOMPARE(z.zeile(-1), QString());

        z.letzteZeileLoeschen();
        QCOMPARE(z.zeilenAnzahl(), 9);
        QCOMPARE(z.Anzeige->document()->blockCount(), 9);
        QVERIFY(z.Anzeige->toPlainText().endsWith(QStringLiteral("\n8")));
        while (z.zeilenAnzahl() > 0)
            z.letzteZeileLoeschen();
        QCOMPARE(z.Anzeige->toPlainText(), QString());

        // A long line stays one line.
        z.zeileAnfuegen(QString(300, u'x'));
        z.zeileAnfuegen(QStringLiteral("b"));
        QCOMPARE(z.Anzeige->document()->blockCount(), 2);
        z.leeren();
        QCOMPARE(z.zeilenAnzahl(), 0);
        z.zeileAnfuegen(QStringLiteral("neu"));
        QCOMPARE(z.Anzeige->toPlainText(), QStringLiteral("neu"));
    }

    // Lines "abc", "de", "", "fghij": they start at 0, 5, 9 and 11.
    void markieren_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("laenge");
        QTest::addColumn<QString>("text");
        const QString umbruch(QChar::ParagraphSeparator);
        QTest::newRow("erste Zeile") << 0 << 3 << QStringLiteral("abc");
        QTest::newRow("zweite Zeile") << 5 << 2 << QStringLiteral("de");
        QTest::newRow("letzte Zeile") << 11 << 5 << QStringLiteral("fghij");
        QTest::newRow("ueber einen Umbruch") << 3 << 4 << umbruch + QStringLiteral("de");
        QTest::newRow("mit beiden Umbruchzeichen") << 5 << 4 << QStringLiteral("de") + umbruch;
        QTest::newRow("leere Zeile") << 9 << 0 << QString();
        QTest::newRow("ueber das Ende") << 11 << 50 << QStringLiteral("fghij");
        QTest::newRow("hinter dem Ende") << 40 << 3 << QString();
    }
    void markieren() {
        QFETCH(int, start);
        QFETCH(int, laenge);
        QFETCH(QString, text);
        TZuganzeige z;
        for (const char* zeile : {"abc", "de", "", "fghij"})
            z.zeileAnfuegen(QString::fromLatin1(zeile));
        z.markieren(start, laenge);
        QCOMPARE(z.markierterText(), text);
    }

    void ersteZugzeileEinesBerichts() {
        // A time line of 20, a tries line of 15, an empty line and a header of 24 characters:
        // the first move line starts at 22 + 17 + 2 + 26.
        TZuganzeige z;
        z.zeileAnfuegen(QString(20, u't'));
        z.zeileAnfuegen(QString(15, u'v'));
        z.zeileAnfuegen(QString());
        z.zeileAnfuegen(QString(24, u'k'));
        z.zeileAnfuegen(QStringLiteral("  1    57  Rechts    59"));
        z.markieren(67, 23);
        QCOMPARE(z.markierterText(), QStringLiteral("  1    57  Rechts    59"));
    }

    // The memo draws no text cursor, and its selection only while it has the focus: taken to
    // the delay field or to another window, the memo looks as if nothing were selected.
    void auswahlNurMitFokusOhneTextcursor() {
        QWidget anderes;
        anderes.setGeometry(600, 80, 100, 100);
        TZuganzeige z;
        z.zeileAnfuegen(QStringLiteral("Rechenzeit=0,01 Sek."));
        z.zeileAnfuegen(QStringLiteral("Versuche: 7"));
        z.zeigen();
        QVERIFY(QTest::qWaitForWindowActive(&z));
        z.fokus();
        QTRY_VERIFY(z.Anzeige->hasFocus());
        auto bild = [&z] { return z.Anzeige->viewport()->grab().toImage(); };

        z.markieren(0, 0);
        const QImage leer = bild();
        z.markieren(5, 0);
        QCOMPARE(bild(), leer);  // the cursor moved, and nothing shows it
        z.markieren(0, 20);
        QVERIFY(bild() != leer);

        z.VerZoe->setFocus();
        QTRY_VERIFY(!z.Anzeige->hasFocus());
        QCOMPARE(z.markierterText(), QStringLiteral("Rechenzeit=0,01 Sek."));
        QCOMPARE(bild(), leer);

        z.fokus();
        QTRY_VERIFY(z.Anzeige->hasFocus());
        QVERIFY(bild() != leer);
        anderes.show();
        anderes.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&anderes));
        QTRY_VERIFY(!z.Anzeige->hasFocus());
        QCOMPARE(bild(), leer);
    }

    void hoeheUndPlatz() {
        QWidget haupt;
        haupt.setGeometry(100, 80, 300, 200);
        haupt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&haupt));
        TZuganzeige z(&haupt);

        // The client heights come from the layout, whatever frame is drawn around them: in a
        // game by hand the window ends 11 pixels below the memo, above the delay row.
        z.hoeheSetzen(TZuganzeige::HoeheOhneDelay);
        QVERIFY(!z.isVisible());  // setting the height shows nothing
        z.zeigen();
        QVERIFY(QTest::qWaitForWindowExposed(&z));
        QCOMPARE(z.size(), QSize(TZuganzeige::Breite, 16 + 240 + 11));
        QVERIFY(z.LabelV->geometry().top() >= z.height() &&
                z.VerZoe->geometry().top() >= z.height());
        QCOMPARE(z.frameGeometry().topLeft(),
                 QPoint(haupt.frameGeometry().right() + 1 + 16, haupt.frameGeometry().top()));

        z.hoeheSetzen(TZuganzeige::HoeheGanz);
        QCOMPARE(z.size(), QSize(TZuganzeige::Breite, 301));
        QCOMPARE(z.VerZoe->geometry().bottom() + 1 + 11, 301);
        QVERIFY(z.isVisible());

        // Moved away, it comes back beside the main window when it becomes active again.
        z.move(5, 5);
        haupt.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&haupt));
        z.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&z));
        QCOMPARE(z.frameGeometry().topLeft(),
                 QPoint(haupt.frameGeometry().right() + 1 + 16, haupt.frameGeometry().top()));

        // Closing only hides, the lines stay.
        z.zeileAnfuegen(QStringLiteral("bleibt"));
        z.close();
        QVERIFY(!z.isVisible());
        QCOMPARE(z.zeile(0), QStringLiteral("bleibt"));
    }

    // The delay field: start text, then one action; the text and delay it leads to.
    void verzoegerung_data() {
        QTest::addColumn<QString>("anfang");
        QTest::addColumn<QString>("tat");  // "runter", "hoch", "leeren", or text typed
        QTest::addColumn<bool>("allesMarkiert");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("verzoegerung");  // -1: no change reported

        QTest::newRow("runter von 500") << "500"
                                        << "runter" << false << "450" << 450;
        QTest::newRow("runter von 50") << "50"
                                       << "runter" << false << "10" << 10;
        QTest::newRow("hoch von 10") << "10"
                                     << "hoch" << false << "60" << 60;
        QTest::newRow("hoch von 1950") << "1950"
                                       << "hoch" << false << "2000" << 2000;
        QTest::newRow("hoch von 2000") << "2000"
                                       << "hoch" << false << "2000" << -1;
        QTest::newRow("0 hinter 500") << "500"
                                      << "0" << false << "2000" << 2000;
        QTest::newRow("5 statt allem") << "500"
                                       << "5" << true << "10" << 10;
        QTest::newRow("Minus statt allem") << "500"
                                           << "-" << true << "-" << 10;
        QTest::newRow("alles geloescht") << "700"
                                         << "leeren" << false << "500" << 500;
        QTest::newRow("Buchstabe abgewiesen") << "700"
                                              << "x" << true << "700" << -1;
        QTest::newRow("fuenftes Zeichen abgewiesen") << "1000"
                                                     << "1" << false << "1000" << -1;
    }
    void verzoegerung() {
        QFETCH(QString, anfang);
        QFETCH(QString, tat);
        QFETCH(bool, allesMarkiert);
        QFETCH(QString, text);
        QFETCH(int, verzoegerung);

        TZuganzeige z;
        z.zeigen();
        QVERIFY(QTest::qWaitForWindowActive(&z));
        z.VerZoe->setText(anfang);
        z.VerZoe->setFocus();
        QSignalSpy geaendert(&z, &TZuganzeige::verzoegerungGeaendert);
        if (allesMarkiert) z.VerZoe->selectAll();

        if (tat == "runter")
            QTest::keyClick(z.VerZoe, Qt::Key_Down);
        else if (tat == "hoch")
            QTest::keyClick(z.VerZoe, Qt::Key_Up);
        else if (tat == "leeren") {
            z.VerZoe->selectAll();
            QTest::keyClick(z.VerZoe, Qt::Key_Backspace);
        } else
            QTest::keyClicks(z.VerZoe, tat);

        QCOMPARE(z.VerZoe->text(), text);
        if (verzoegerung < 0) {
            QCOMPARE(geaendert.size(), 0);
        } else {
            QVERIFY(!geaendert.isEmpty());
            QCOMPARE(geaendert.last().at(0).toInt(), verzoegerung);
            QCOMPARE(z.verzoegerungsWert(), verzoegerung);
            // The list has the focus afterwards, so that its selection shows.
            QCOMPARE(QApplication::focusWidget(), z.Anzeige);
        }
    }
};

QTEST_MAIN(ZuganzeigeTest)
#include "tst_zuganzeige.moc"
