// The verdict beside a game by hand: its line below the board after moves and take-backs, the
// hint of "&Tipp", and moves made while a verdict still runs, through the menu and QTest mouse
// events on the board as the player makes them.
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "tst_einrichten.h"

using namespace einsiedler;

namespace {

const QString Quellen = QStringLiteral(EINSIEDLER_QUELLEN);

// A position on the English board as written to a position file, from its 169 cells row by row
// ("#" no hole, "." empty, "O" peg, "\xD6" peg on the target), with the template's line ends.
QByteArray EnglischStellung(const char* zellen) {
    QByteArray text;
    int feld = 0;
    for (char c : EnglischFld()) {
        if (c == '\r' || c == '\n')
            text += c;
        else
            text += zellen[feld++];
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
    // take-back to a decided position is judged at once. The verdicts after 110 over 97 are a
    // job that waits until it is cancelled: the line says "Wird geprüft …" meanwhile.
    void EinZugWaehrendDasUrteilLaeuft() {
        // Solvable with the peg on the target 73.
        const char* zellen =
            "#############"
            "#############"
            "#############"
            "#####O.O#####"
            "#####OOO#####"
            "###OOO..\xD6O###"
            "###OOO.OOO###"
            "###OOOOOOO###"
            "#####OOO#####"
            "#####OOO#####"
            "#############"
            "#############"
            "#############";
        // Declared before the windows, whose verdicts use them until the windows are gone.
        Richter richter;
        std::atomic<int> wartend{0}, abgebrochen{0};
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        Schreiben(p.Pfad("Stellungen/Englisch/Ziel73.sol"), EnglischStellung(zellen));
        StellungLaden(p, p.Pfad("Stellungen/Englisch/Ziel73.sol"));
        QCOMPARE(p.spiel.Ziel, 73);
        Urteilsanzeige& urteil = const_cast<Urteilsanzeige&>(p.soli.urteilsanzeige());
        urteil.RichterspruchSetzen(
            [&](const Spielstand& kopie, bool mitTipp, const std::atomic<bool>& abbruch) {
                if (kopie.Brett[110] == Stein) return richter.Urteilen(kopie, mitTipp, &abbruch);
                ++wartend;
                while (!abbruch.load())
                    std::this_thread::yield();
                ++abgebrochen;
                return UrteilErgebnis{Urteil::Abgebrochen, std::nullopt};
            });
        p.soli.Mensch->trigger();
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);

        Ziehen(p, 110, 84);
        QCOMPARE(p.spiel.Brett[84], Stein);
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Pruefend);
        QVERIFY(urteil.prueftGerade());
        QVERIFY(!p.soli.Tipp->isEnabled());

        // The move is taken while the verdict runs, and cancels it.
        Ziehen(p, 95, 97);
        QCOMPARE(p.spiel.Brett[97], Stein);
        QCOMPARE(p.spiel.Brett[95], Leer);
        QCOMPARE(p.soli.handspiel().ZugNummer, 2);
        QTRY_COMPARE(abgebrochen.load(), 1);

        p.soli.Back->trigger();
        p.soli.Back->trigger();
        QCOMPARE(p.spiel.Brett[84], Leer);
        QCOMPARE(p.spiel.Brett[110], Stein);
        QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);
        // Every waiting verdict of the positions left was cancelled.
        QCOMPARE(abgebrochen.load(), wartend.load());
    }

    // The line reads at a glance: at least 4.5 : 1 against the grey behind it, and not smaller
    // than the cell numbers on the board.
    void DieZeileIstLesbar() {
        Programm p;
        auto* zeile = p.soli.findChild<QLabel*>(QStringLiteral("Urteil"));
        QVERIFY(zeile);
        const QColor schrift = zeile->palette().color(QPalette::WindowText);
        const QWidget* hinten = zeile->autoFillBackground() ? zeile : zeile->parentWidget();
        const QColor grund = hinten->palette().color(QPalette::Window);
        auto leuchtdichte = [](const QColor& f) {
            auto kanal = [](double c) {
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * kanal(f.redF()) + 0.7152 * kanal(f.greenF()) +
                   0.0722 * kanal(f.blueF());
        };
        const double a = leuchtdichte(schrift), b = leuchtdichte(grund);
        const double kontrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        QVERIFY2(kontrast >= 4.5, qPrintable(QString::number(kontrast)));
        QVERIFY(QFontInfo(zeile->font()).pixelSize() >= 14);
        // It still fits into the strip below the board.
        QVERIFY2(
            QFontMetrics(zeile->font()).height() <= zeile->height(),
            qPrintable(
                QString("%1 > %2").arg(QFontMetrics(zeile->font()).height()).arg(zeile->height())));
    }
};

QTEST_MAIN(TestUrteil)
#include "tst_urteil.moc"
