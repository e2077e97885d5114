// The verdict beside a game by hand: its line below the board after moves and take-backs, the
// hint of "&Tipp", and moves made while a verdict still runs, through the menu and QTest mouse
// events on the board as the player makes them.
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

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

    // With the tables switched on, loading a position starts the build of its table beside the
    // game, its share shown beside the verdict in "&Mensch"; moves go on meanwhile and the
    // search judges them. Once the table is there, every verdict and hint is there when the
    // move's events are handled, without a worker; a losing move and its take-back too.
    void DieTabelleWirdBeimSpielGebautUndGenutzt() {
        QTemporaryDir cache;
        const std::filesystem::path ordner =
            std::filesystem::path(cache.path().toStdString()) / "einsiedlerspiel";
        std::vector<std::filesystem::path> dateien;
        {
            Programm p;
            p.soli.LoesungstabellenEinschalten(ordner);
            p.SchabloneLaden("Englisch.fld", EnglischFld());
            StellungLaden(p, Quellen + "/Stellungen/Englisch/Mitte.sol");
            const Urteilsanzeige& urteil = p.soli.urteilsanzeige();
            p.soli.Mensch->trigger();
            QTRY_VERIFY(urteil.baut());
            QVERIFY(urteil.tabellenText().startsWith(Urteilsanzeige::TabelleImBau));
            QVERIFY(urteil.tabellenText().endsWith(QStringLiteral(" %")));
            QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);  // from the search
            Ziehen(p, 58, 84);                                     // not held up by the build
            QCOMPARE(p.spiel.Brett[84], Stein);
            QVERIFY(urteil.baut());

            QTRY_VERIFY_WITH_TIMEOUT(urteil.tabelleBereit(), 120000);
            QCOMPARE(urteil.tabellenText(), QString());
            QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);
            for (const auto& e : std::filesystem::directory_iterator(ordner))
                dateien.push_back(e.path());
            QCOMPARE(dateien.size(), std::size_t{1});

            // Each move of the position in turn: the verdict is on the line as soon as the
            // events of the move are handled, and agrees with the search; the hint too. Then
            // the hint's move, until a position with a losing move has been met.
            bool verloren = false;
            for (int tiefe = 0; tiefe < 8 && !verloren; ++tiefe) {
                const Spielstand vorher = p.spiel;
                for (int von = vorher.ErstesFeld; von <= vorher.LetztesFeld; ++von) {
                    for (int d = 1; d <= 4; ++d) {
                        const int ueber = von + Richtung[d], nach = ueber + Richtung[d];
                        if (vorher.Brett[von] != Stein || vorher.Brett[ueber] != Stein ||
                            vorher.Brett[nach] != Leer)
                            continue;
                        Ziehen(p, von, nach);
                        QCOMPARE(p.spiel.Brett[nach], Stein);
                        QCoreApplication::processEvents();
                        QCoreApplication::processEvents();
                        QVERIFY(!urteil.prueftGerade());
                        const UrteilErgebnis erwartet = UrteilFaellen(p.spiel, true);
                        QCOMPARE(urteil.text(), erwartet.urteil == Urteil::Loesbar
                                                    ? Urteilsanzeige::Loesbar
                                                    : Urteilsanzeige::NichtLoesbar);
                        if (erwartet.urteil == Urteil::Loesbar) {
                            p.soli.Tipp->trigger();
                            const auto tipp = urteil.markierterTipp();
                            QVERIFY(tipp);
                            QCOMPARE(tipp->von, erwartet.tipp->von);
                            QCOMPARE(tipp->nach, erwartet.tipp->nach);
                        } else {
                            verloren = true;
                        }
                        p.soli.Back->trigger();
                        QCoreApplication::processEvents();
                        QCoreApplication::processEvents();
                        QVERIFY(!urteil.prueftGerade());
                        QCOMPARE(urteil.text(), Urteilsanzeige::Loesbar);
                    }
                }
                p.soli.Tipp->trigger();
                const auto tipp = urteil.markierterTipp();
                QVERIFY(tipp);
                Ziehen(p, tipp->von, tipp->nach);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                QCOMPARE(urteil.text(), Urteilsanzeige::Loesbar);
            }
            QVERIFY(verloren);  // the position has moves that lose
        }

        // The next game from the same start reads the table from the folder.
        {
            Programm p;
            p.soli.LoesungstabellenEinschalten(ordner);
            p.SchabloneLaden("Englisch.fld", EnglischFld());
            StellungLaden(p, Quellen + "/Stellungen/Englisch/Mitte.sol");
            p.soli.Mensch->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(p.soli.urteilsanzeige().tabelleBereit(), 10000);
        }
        // A damaged file is rebuilt, not believed.
        QFile datei(QString::fromStdString(dateien[0].string()));
        const qint64 groesse = datei.size();
        QVERIFY(datei.open(QIODevice::ReadWrite));
        datei.seek(groesse / 2);
        datei.write(QByteArray(64, '\0'));
        datei.close();
        {
            Programm p;
            p.soli.LoesungstabellenEinschalten(ordner);
            p.SchabloneLaden("Englisch.fld", EnglischFld());
            StellungLaden(p, Quellen + "/Stellungen/Englisch/Mitte.sol");
            const Urteilsanzeige& urteil = p.soli.urteilsanzeige();
            p.soli.Mensch->trigger();
            QTRY_VERIFY(!urteil.tabellenText().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(urteil.tabelleBereit(), 120000);
            QTRY_COMPARE(urteil.text(), Urteilsanzeige::Loesbar);
        }
        QCOMPARE(QFileInfo(QString::fromStdString(dateien[0].string())).size(), groesse);
    }

    // The build begins when the position is loaded, in any mode; a fast search, which takes
    // the machine's memory, stops it, and it begins again when the search has ended. Once
    // built, "&Mensch" has its verdict at once.
    void DieTabelleEntstehtBeimLadenUndWeichtDerSchnellenSuche() {
        QTemporaryDir cache;
        const std::filesystem::path ordner =
            std::filesystem::path(cache.path().toStdString()) / "einsiedlerspiel";
        Programm p;
        p.soli.LoesungstabellenEinschalten(ordner);
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        p.soli.Schnell->trigger();
        StellungLaden(p, Quellen + "/Stellungen/Englisch/Mitte.sol");
        const Urteilsanzeige& urteil = p.soli.urteilsanzeige();
        QVERIFY(urteil.baut());
        QCOMPARE(urteil.tabellenText(), QString());  // the line shows only in "&Mensch"

        bool bauteNeben = false, suchte = false;
        QTimer blick;
        connect(&blick, &QTimer::timeout, this, [&] {
            if (!p.soli.nebenSucheLaeuft()) return;
            suchte = true;
            bauteNeben |= urteil.baut();
        });
        blick.start(1);
        p.soli.Start->trigger();
        blick.stop();
        QVERIFY(suchte);
        QVERIFY(!bauteNeben);
        QVERIFY(p.spiel.Geloest);
        QVERIFY(urteil.baut() || urteil.tabelleBereit());  // begun again

        QTRY_VERIFY_WITH_TIMEOUT(urteil.tabelleBereit(), 120000);
        p.soli.Mensch->trigger();
        QVERIFY(!urteil.prueftGerade());
        QCOMPARE(urteil.text(), Urteilsanzeige::Loesbar);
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
