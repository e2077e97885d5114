// The verdict beside a game by hand: its line below the board after moves and take-backs, the
// hint of "&Tipp", and moves made while a verdict still runs, through the menu and QTest mouse
// events on the board as the player makes them.
#include <QElapsedTimer>
#include <QtTest>

#include "tst_einrichten.h"

using namespace einsiedler;

namespace {

const QString Quellen = QStringLiteral(EINSIEDLER_QUELLEN);

// The English board full of pegs but for cell `loch`, which is the target.
QByteArray EnglischVollBisAuf(int loch) {
    QByteArray text;
    const QByteArray fld = EnglischFld();
    int feld = 0;
    for (char c : fld) {
        if (c == '\r' || c == '\n') {
            text += c;
            continue;
        }
        text += c == '#' ? '#' : feld == loch ? '\xF6' : 'O';
        ++feld;
    }
    return text;
}

}  // namespace

class TestUrteil : public QObject {
    Q_OBJECT

    static void Ziehen(Programm& p, int von, int nach) {
        QTest::mousePress(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(von));
        QTest::mouseMove(p.soli.Ausgabe, Mitte(nach));
        QTest::mouseRelease(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(nach));
    }

    static void StellungLaden(Programm& p, const QString& datei) {
        p.dialoge.Waehlen(datei);
        p.soli.StellungLaden->trigger();
        QVERIFY(p.meldungen.gezeigt.isEmpty());
    }

  private slots:
    void initTestCase() { SchriftenEinrichten(); }

    // Rest9MitZiel: 84 right keeps it solvable, then 96 right loses it; the take-back brings
    // the solvable verdict back, and its hint is the first good move, 87 to the left.
    void DasUrteilKipptUndKehrtMitZurueckWieder() {
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        StellungLaden(p, Quellen + "/Stellungen/Englisch/Rest9MitZiel.sol");
        const Urteilsanzeige& urteil = p.soli.urteilsanzeige();
        QVERIFY(!urteil.sichtbar());  // not in the solver's modes
        QVERIFY(!p.soli.Tipp->isEnabled());

        p.soli.Mensch->trigger();
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);
        QVERIFY(urteil.sichtbar());
        QTRY_VERIFY(p.soli.Tipp->isEnabled());

        Ziehen(p, 84, 86);
        QCOMPARE(p.spiel.Brett[86], Stein);
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);
        Ziehen(p, 96, 98);
        QCOMPARE(p.spiel.Brett[98], Stein);
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::NichtLoesbar);
        QVERIFY(!p.soli.Tipp->isEnabled());
        p.soli.Tipp->trigger();
        QVERIFY(!urteil.markierterTipp());

        p.soli.Back->trigger();
        QCOMPARE(p.spiel.Brett[96], Stein);
        QWidget* fokus = QApplication::focusWidget();  // neither the verdict nor the hint take it
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);
        QTRY_VERIFY(p.soli.Tipp->isEnabled());

        // The hint marks, for a moment, and moves nothing.
        const Brettfeld vorher = p.spiel.Brett;
        p.soli.Tipp->trigger();
        QTRY_VERIFY(urteil.markierterTipp().has_value());
        QCOMPARE(int(urteil.markierterTipp()->von), 87);
        QCOMPARE(int(urteil.markierterTipp()->nach), 85);
        QCOMPARE(p.spiel.Brett, vorher);
        QTRY_VERIFY_WITH_TIMEOUT(!urteil.markierterTipp(), Urteilsanzeige::TippDauer + 2000);
        QCOMPARE(QApplication::focusWidget(), fokus);

        // The hinted move keeps it solvable, and the game goes on.
        Ziehen(p, 87, 85);
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);

        // Another mode: the line goes, "&Tipp" is off, the window keeps its size.
        p.soli.Delphi->trigger();
        QVERIFY(!urteil.sichtbar());
        QVERIFY(!p.soli.Tipp->isEnabled());
        QCOMPARE(p.soli.centralWidget()->size(), QSize(TSoli::ClientBreite, TSoli::ClientHoehe));
    }

    // The line lies in the strip below the board, inside the window, and takes no input.
    void DieZeileLiegtUnterDemBrett() {
        Programm p;
        auto* zeile = p.soli.findChild<QLabel*>(QStringLiteral("Urteil"));
        QVERIFY(zeile);
        const QRect brett = p.soli.Ausgabe->geometry();
        QCOMPARE(zeile->geometry().top(), brett.bottom() + 1);
        QVERIFY(zeile->geometry().bottom() < TSoli::ClientHoehe);
        QCOMPARE(zeile->focusPolicy(), Qt::NoFocus);
    }

    // A move made while a verdict runs is taken at once; it cancels that verdict, and the
    // take-back to a decided position is judged at once.
    void EinZugWaehrendDasUrteilLaeuft() {
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        Schreiben(p.Pfad("Stellungen/Englisch/Loch97.sol"), EnglischVollBisAuf(97));
        StellungLaden(p, p.Pfad("Stellungen/Englisch/Loch97.sol"));
        QCOMPARE(p.spiel.Ziel, 97);
        const Urteilsanzeige& urteil = p.soli.urteilsanzeige();
        p.soli.Mensch->trigger();
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);

        // From here the verdict takes seconds (the look ahead at the moves has only begun):
        // it says so after a moment.
        Ziehen(p, 123, 97);
        QCOMPARE(p.spiel.Brett[97], Stein);
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Pruefend);
        QVERIFY(urteil.prueftGerade());
        QVERIFY(!p.soli.Tipp->isEnabled());

        QElapsedTimer uhr;
        uhr.start();
        Ziehen(p, 84, 110);
        QVERIFY(uhr.elapsed() < 1000);
        QCOMPARE(p.spiel.Brett[110], Stein);
        QCOMPARE(p.spiel.Brett[84], Leer);
        QCOMPARE(p.soli.handspiel().ZugNummer, 2);

        p.soli.Back->trigger();
        p.soli.Back->trigger();
        QCOMPARE(p.spiel.Brett[97], Leer);
        uhr.restart();
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);
        QVERIFY2(uhr.elapsed() < 2000, "the verdicts of the positions left were not cancelled");
    }
};

QTEST_MAIN(TestUrteil)
#include "tst_urteil.moc"
