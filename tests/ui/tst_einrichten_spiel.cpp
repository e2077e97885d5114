// Drawing a template, laying out a position, the presses on the grid and a game by hand,
// all driven through the menu and QTest mouse and key events on the board widget.
#include <QtTest>

#include "board/Zugliste.h"
#include "tst_einrichten.h"
#include "ui/Ziehcursor.h"

using namespace einsiedler;

namespace {

// A template of one row of five holes, cells 54 to 58.
QByteArray ReiheFld() {
    QByteArray text;
    for (int z = 0; z < 13; ++z)
        text += (z == 4 ? QByteArray("##.....######") : QByteArray(13, '#')) + "\r\n";
    return text;
}

const QString KeineSchablone = QStringLiteral("Es wurde keine Schablone geladen!");

Qt::CursorShape Zeiger() {
    return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                             : Qt::ArrowCursor;
}

}  // namespace

class TestEinrichtenSpiel : public QObject {
    Q_OBJECT

    // The row template with pegs on 54, 55 and 57, in human mode.
    static void Reihenspiel(Programm& p) {
        p.SchabloneLaden("Reihe.fld", ReiheFld());
        for (int feld : {54, 55, 57})
            p.Klick(feld);
        p.soli.Mensch->trigger();
        p.meldungen.gezeigt.clear();
    }

    // Drags the peg on `von` to `nach` and releases it at `los` (default: on `nach`).
    static void Ziehen(Programm& p, int von, int nach, std::optional<QPoint> los = {}) {
        QTest::mousePress(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(von));
        QCOMPARE(p.soli.Ausgabe->versteckteZelle(), von);
        QCOMPARE(p.spiel.Brett[von], Stein);
        QTest::mouseMove(p.soli.Ausgabe, Mitte(nach));
        QTest::mouseRelease(p.soli.Ausgabe, Qt::LeftButton, {}, los.value_or(Mitte(nach)));
        QCOMPARE(p.soli.Ausgabe->versteckteZelle(), -1);
        QVERIFY(!p.soli.handspiel().ZiehtGerade);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

  private slots:
    void initTestCase() { SchriftenEinrichten(); }

    void NeuUndFertig() {
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        p.soli.aktiv->trigger();
        p.soli.Demo->setEnabled(true);
        p.fenster.Zuganzeige.zeigen();
        p.fenster.Zuganzeige.zeileAnfuegen("bleibt");

        p.soli.SNeu->trigger();
        QVERIFY(!p.soli.Demo->isEnabled());
        QCOMPARE(p.soli.Ausgabe->toolTip(), KeineSchablone.left(0) + "Keine Schablone geladen!");
        QVERIFY(!p.fenster.Zuganzeige.isVisible());
        QCOMPARE(p.Zeilen(), QStringList{"bleibt"});
        QCOMPARE(SteineZaehlen(p.spiel.Schablone), 0);
        QCOMPARE(std::count(p.spiel.Brett.begin(), p.spiel.Brett.end(), Rand), BrettZellen);
        QVERIFY(p.soli.editModus());
        QVERIFY(!p.soli.schabloneFertig());
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - "));
        QVERIFY(!p.soli.aktiv->isChecked());
        QCOMPARE(p.spiel.Ziel, 0);
        QCOMPARE(p.soli.schablonenName(), QString("Englisch"));
        QCOMPARE(p.spiel.ErstesFeld, 44);

        // Only a plain left press draws; a second one takes the cell out again.
        p.Klick(54);
        p.Klick(55);
        p.Klick(56);
        p.Klick(56);
        p.Klick(57, Qt::RightButton);
        p.Klick(58, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(p.spiel.Brett[54], Leer);
        QCOMPARE(p.spiel.Schablone[54], Stein);
        for (int feld : {56, 57, 58})
            QCOMPARE(p.spiel.Schablone[feld], Rand);
        QVERIFY(p.meldungen.gezeigt.isEmpty());

        p.soli.Fuellen->trigger();
        p.soli.Fertig->trigger();
        QVERIFY(!p.soli.editModus());
        QVERIFY(p.soli.schabloneFertig());
        QCOMPARE(p.soli.Ausgabe->toolTip(), QString("Einsiedler - Spiel"));
        QCOMPARE(SteineZaehlen(p.spiel.Schablone), 2);
        QCOMPARE(p.spiel.Brett[54], Stein);
        QCOMPARE(p.spiel.Brett[55], Stein);
        QCOMPARE(p.spiel.ErstesFeld, 54);
        QCOMPARE(p.spiel.LetztesFeld, 55);
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Englisch - Noname.sol"));

        // Nothing drawn: an empty template, the bounds of the last one, presses take nothing.
        p.soli.SNeu->trigger();
        p.soli.Fertig->trigger();
        QVERIFY(p.soli.schabloneFertig());
        QCOMPARE(std::count(p.spiel.Brett.begin(), p.spiel.Brett.end(), Rand), BrettZellen);
        QCOMPARE(p.spiel.ErstesFeld, 54);
        QCOMPARE(p.spiel.LetztesFeld, 55);
        p.Klick(54);
        QCOMPARE(p.spiel.Brett[54], Rand);
        QVERIFY(p.meldungen.gezeigt.isEmpty());
    }

    void SchabloneLadenWaehrendDesZeichnens() {
        Programm p;
        p.soli.SNeu->trigger();
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        QVERIFY(p.soli.editModus());
        QVERIFY(p.soli.schabloneFertig());
        p.Klick(44);
        QCOMPARE(p.spiel.Schablone[44], Rand);
        p.Klick(28);
        QCOMPARE(p.spiel.Schablone[28], Stein);
    }

    void FuellenLeerenUndAktiv() {
        Programm p;
        p.soli.Fuellen->trigger();
        QCOMPARE(p.soli.windowTitle(), QString("Solitär -  - Noname.sol"));
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 0);

        p.SchabloneLaden("Englisch.fld", EnglischFld());
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 33);
        p.soli.aktiv->trigger();
        QCOMPARE(p.spiel.Ziel, Mittelfeld);
        p.soli.Demo->setEnabled(true);
        p.fenster.Zuganzeige.zeileAnfuegen("weg");
        p.soli.Leeren->trigger();
        QVERIFY(p.soli.Leeren->isChecked());
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 0);
        QCOMPARE(p.spiel.Ziel, 0);
        QVERIFY(!p.soli.aktiv->isChecked());
        QVERIFY(!p.soli.Demo->isEnabled());
        QCOMPARE(p.Zeilen(), QStringList());
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Englisch - Noname.sol"));
        // Chosen again, the checked item lays the board out afresh.
        p.Klick(44);
        p.soli.Leeren->trigger();
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 0);

        // Off takes the target away; on again sets the centre, not the target chosen since.
        p.soli.aktiv->trigger();
        p.Klick(44, Qt::RightButton);
        QCOMPARE(p.spiel.Ziel, 44);
        p.soli.aktiv->trigger();
        QCOMPARE(p.spiel.Ziel, 0);
        p.soli.aktiv->trigger();
        QCOMPARE(p.spiel.Ziel, Mittelfeld);

        // Without a hole in the centre nothing is marked.
        p.soli.aktiv->trigger();
        p.SchabloneLaden("Reihe.fld", ReiheFld());
        p.soli.aktiv->trigger();
        QVERIFY(p.soli.aktiv->isChecked());
        QCOMPARE(p.spiel.Ziel, 0);
    }

    void KeineSchabloneVerweigertJedenDruck() {
        Programm p;
        for (Qt::MouseButton knopf : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            p.Klick(Mittelfeld, knopf);
        QTest::mouseClick(p.soli.Ausgabe, Qt::LeftButton, {}, QPoint(52, 30));  // on a line
        QCOMPARE(p.meldungen.texte(), QStringList(4, KeineSchablone));
        for (const auto& e : p.meldungen.gezeigt) {
            QCOMPARE(e.art, MeldungsArt::Fehler);
            QCOMPARE(e.knoepfe, Knoepfe(Knopf::OK));
        }
        QCOMPARE(std::count(p.spiel.Brett.begin(), p.spiel.Brett.end(), Rand), BrettZellen);
    }

    // Solver mode: exactly left toggles a peg, exactly right (with "aktiv") sets the target;
    // keys, other buttons and the second press of a double click do nothing.
    void KlicksImLoesermodus() {
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        QWidget* g = p.soli.Ausgabe;
        const int feld = 45;
        struct Fall {
            const char* name;
            std::function<void()> tat;
            std::uint8_t wert;
            std::uint8_t ziel;
        };
        const std::vector<Fall> faelle{
            {"links", [&] { p.Klick(feld); }, Stein, 0},
            {"links wieder", [&] { p.Klick(feld); }, Leer, 0},
            {"rechts ohne aktiv", [&] { p.Klick(feld, Qt::RightButton); }, Leer, 0},
            {"Umschalt", [&] { p.Klick(feld, Qt::LeftButton, Qt::ShiftModifier); }, Leer, 0},
            {"Strg", [&] { p.Klick(feld, Qt::LeftButton, Qt::ControlModifier); }, Leer, 0},
            {"Alt", [&] { p.Klick(feld, Qt::LeftButton, Qt::AltModifier); }, Leer, 0},
            {"Mitte", [&] { p.Klick(feld, Qt::MiddleButton); }, Leer, 0},
            {"aktiv an", [&] { p.soli.aktiv->trigger(); }, Leer, Mittelfeld},
            {"rechts", [&] { p.Klick(feld, Qt::RightButton); }, Leer, feld},
            {"Strg rechts", [&] { p.Klick(46, Qt::RightButton, Qt::ControlModifier); }, Leer, feld},
            {"links, dann rechts dazu",
             [&] {
                 QTest::mousePress(g, Qt::LeftButton, {}, Mitte(feld));
                 QTest::mousePress(g, Qt::RightButton, {}, Mitte(46));
                 QTest::mouseRelease(g, Qt::RightButton, {}, Mitte(46));
                 QTest::mouseRelease(g, Qt::LeftButton, {}, Mitte(feld));
             },
             Stein, feld},
            {"Doppelklick",
             [&] {
                 QTest::mouseDClick(p.soli.windowHandle(), Qt::LeftButton, {},
                                    g->mapTo(&p.soli, Mitte(feld)));
             },
             Leer, feld},
            {"auf den Rand", [&] { p.Klick(28); }, Leer, feld},
        };
        for (const Fall& f : faelle) {
            f.tat();
            QVERIFY2(p.spiel.Brett[feld] == f.wert, f.name);
            QVERIFY2(p.spiel.Ziel == f.ziel, f.name);
            QVERIFY2(p.spiel.Brett[46] == Leer, f.name);
        }
        QCOMPARE(p.spiel.Brett[28], Rand);
        QVERIFY(p.meldungen.gezeigt.isEmpty());
    }

    void SpielVonHand() {
        Programm p;
        Reihenspiel(p);
        const Brettfeld start = p.spiel.Brett;
        QVERIFY(p.soli.Mensch->isChecked());
        QVERIFY(p.soli.Back->isEnabled());
        QVERIFY(!p.soli.Demo->isEnabled());
        QVERIFY(p.fenster.Zuganzeige.isVisible());
        QCOMPARE(p.fenster.Zuganzeige.hoehe(), TZuganzeige::HoeheOhneDelay);
        QCOMPARE(p.Zeilen(), QStringList{QString::fromStdString(KopfZeile())});

        // The pointer: forbidden on the start cell and elsewhere, the drag cursor where the
        // peg may land.
        const QPoint ring = AusgabeGitter::ZellRechteck(0, 2).topLeft() + QPoint(5, 25);  // cell 54
        QCOMPARE(p.soli.Ausgabe->grab().toImage().pixel(ring), qRgb(0, 0, 0));
        QTest::mousePress(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(54));
        // The peg is shown as an empty hole while the board still holds it.
        QCOMPARE(p.soli.Ausgabe->grab().toImage().pixel(ring), qRgb(128, 128, 0));
        QCOMPARE(p.spiel.Brett[54], Stein);
        QCOMPARE(Zeiger(), Qt::ForbiddenCursor);
        QTest::mouseMove(p.soli.Ausgabe, Mitte(56));
        QCOMPARE(Zeiger(), Qt::BitmapCursor);
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(0, 0));
        QTest::mouseMove(p.soli.Ausgabe, Mitte(57));
        QCOMPARE(Zeiger(), Qt::ForbiddenCursor);
        // Esc cancels: the release afterwards makes no move.
        QTest::mouseMove(p.soli.Ausgabe, Mitte(56));
        QCOMPARE(QApplication::focusWidget(), p.soli.Ausgabe);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(p.soli.Ausgabe->versteckteZelle(), -1);
        QTest::mouseRelease(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(56));
        QCOMPARE(p.spiel.Brett, start);
        // So does another window taking over in the middle of a drag.
        QTest::mousePress(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(54));
        QEvent weg(QEvent::WindowDeactivate);
        QApplication::sendEvent(p.soli.Ausgabe, &weg);
        QVERIFY(!p.soli.handspiel().ZiehtGerade);
        QVERIFY(!QGuiApplication::overrideCursor());
        QTest::mouseRelease(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(56));
        QCOMPARE(p.spiel.Brett, start);

        // Refused drops: own cell, onto a peg, one cell, onto Rand, outside the grid.
        Ziehen(p, 54, 54);
        Ziehen(p, 54, 55);
        Ziehen(p, 55, 56);
        Ziehen(p, 57, 59);
        Ziehen(p, 54, 56, QPoint(-20, Mitte(56).y()));
        Ziehen(p, 54, 56, QPoint(Mitte(56).x(), 470));
        QCOMPARE(p.spiel.Brett, start);
        QCOMPARE(p.soli.handspiel().ZugNummer, 0);
        QCOMPARE(p.Zeilen().size(), 1);

        Ziehen(p, 54, 56);
        QCOMPARE(p.spiel.Brett[54], Leer);
        QCOMPARE(p.spiel.Brett[55], Leer);
        QCOMPARE(p.spiel.Brett[56], Stein);
        QCOMPARE(p.Zeilen().last(), QString::fromStdString(ZugZeile(1, 54, 3, 56)));
        QVERIFY(p.meldungen.gezeigt.isEmpty());
        Ziehen(p, 57, 55);
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 1);
        QCOMPARE(p.Zeilen().last(), QString::fromStdString(ZugZeile(2, 57, 1, 55)));
        QCOMPARE(p.meldungen.gezeigt.size(), 1);
        QCOMPARE(p.meldungen.gezeigt[0].art, MeldungsArt::Information);
        QCOMPARE(p.meldungen.gezeigt[0].text, QString("Du hast alle Steine in 2 Zügen abgeräumt!"));
        QCOMPARE(p.meldungen.gezeigt[0].knoepfe, Knoepfe(Knopf::OK));

        // Back to the start, one step at a time; one more does nothing.
        p.soli.Back->trigger();
        QCOMPARE(p.soli.handspiel().ZugNummer, 1);
        QCOMPARE(p.Zeilen().size(), 2);
        p.soli.Back->trigger();
        p.soli.Back->trigger();
        QCOMPARE(p.spiel.Brett, start);
        QCOMPARE(p.soli.handspiel().ZugNummer, 0);
        QCOMPARE(p.Zeilen(), QStringList{QString::fromStdString(KopfZeile())});

        // With "aktiv" but no hole in the centre, the single peg misses the target.
        p.soli.aktiv->trigger();
        QCOMPARE(p.spiel.Ziel, 0);
        Ziehen(p, 54, 56);
        Ziehen(p, 57, 55);
        QCOMPARE(p.meldungen.gezeigt.last().text,
                 QString("Es ist zwar nur ein Stein übrig, aber du hast das Ziel verfehlt!"));
        QCOMPARE(p.meldungen.gezeigt.last().art, MeldungsArt::Fehler);
        QCOMPARE(p.meldungen.gezeigt.last().knoepfe, Knoepfe(Knopf::Wiederholen));
        p.soli.Back->trigger();
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 2);

        // The target on 55, set in solver mode, where "&Zurück" does nothing.
        p.soli.Delphi->trigger();
        p.Klick(55, Qt::RightButton);
        QCOMPARE(p.spiel.Ziel, 55);
        p.soli.BackClick();
        QCOMPARE(SteineZaehlen(p.spiel.Brett), 2);
        // "&Mensch" again: a new game from the board as it is.
        const Brettfeld mitte = p.spiel.Brett;
        p.soli.Mensch->trigger();
        QCOMPARE(p.spiel.Brett, mitte);
        QCOMPARE(p.soli.handspiel().ZugNummer, 0);
        QVERIFY(StapelLeer(p.soli.handspiel().Stapel));
        QCOMPARE(p.Zeilen(), QStringList{QString::fromStdString(KopfZeile())});
        Ziehen(p, 57, 55);
        QCOMPARE(p.meldungen.gezeigt.last().text, QString("Du hast das Ziel in 1 Zügen erreicht!"));
        QCOMPARE(p.meldungen.gezeigt.last().art, MeldungsArt::Information);
        p.soli.Back->trigger();
        QCOMPARE(p.spiel.Brett, mitte);
        p.soli.Back->trigger();
        QCOMPARE(p.spiel.Brett, mitte);
    }

    // Any button picks a peg up in human mode; a press on an empty hole does nothing.
    void MenschDrueckeMitAnderenKnoepfen() {
        Programm p;
        Reihenspiel(p);
        QTest::mousePress(p.soli.Ausgabe, Qt::RightButton, {}, Mitte(54));
        QVERIFY(p.soli.handspiel().ZiehtGerade);
        // A further button during the drag changes nothing.
        QTest::mouseClick(p.soli.Ausgabe, Qt::LeftButton, {}, Mitte(57));
        QVERIFY(p.soli.handspiel().ZiehtGerade);
        QTest::mouseMove(p.soli.Ausgabe, Mitte(56));
        QTest::mouseRelease(p.soli.Ausgabe, Qt::RightButton, {}, Mitte(56));
        QCOMPARE(p.spiel.Brett[56], Stein);
        QCOMPARE(p.soli.handspiel().ZugNummer, 1);

        p.Klick(54);
        QVERIFY(!p.soli.handspiel().ZiehtGerade);
        QCOMPARE(p.soli.Ausgabe->versteckteZelle(), -1);
    }

    void ZiehcursorBild() {
        const QCursor zeiger = Ziehcursor();
        QCOMPARE(zeiger.hotSpot(), QPoint(0, 0));
        const QImage bild = zeiger.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(bild.size(), QSize(32, 32));
        // Transparent at the corner away from the arrow, a black peg with white pixels around.
        QCOMPARE(qAlpha(bild.pixel(31, 0)), 0);
        bool schwarz = false, weiss = false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                schwarz |= bild.pixel(x, y) == qRgb(0, 0, 0);
                weiss |= bild.pixel(x, y) == qRgb(255, 255, 255);
            }
        QVERIFY(schwarz && weiss);
        QCOMPARE(bild.pixel(20, 20), qRgb(0, 0, 0));
    }

    // While the portable search runs, the set-up and play commands change nothing.
    void WaehrendDerSucheGesperrt() {
        Programm p;
        p.SchabloneLaden("Englisch.fld", EnglischFld());
        p.soli.Fuellen->trigger();
        p.Klick(Mittelfeld);
        const Brettfeld start = p.spiel.Brett;
        bool geprueft = false;
        QTimer::singleShot(0, [&] {
            QVERIFY(p.soli.befehlLaeuft());
            const Brettfeld jetzt = p.spiel.Brett;
            const QString titel = p.soli.windowTitle();
            p.soli.SNeuClick();
            p.soli.FertigClick();
            p.soli.LeerenClick();
            p.soli.aktivClick();
            p.soli.MenschClick();
            p.soli.SchabloneLadenClick();
            p.soli.StellungLadenClick();
            p.Klick(44);
            QCOMPARE(p.spiel.Brett, jetzt);
            QCOMPARE(p.soli.windowTitle(), titel);
            QVERIFY(!p.soli.editModus());
            QVERIFY(!p.soli.Mensch->isChecked());
            QVERIFY(p.dialoge.Fragen.size() == 1);
            geprueft = true;
            p.soli.FormKeyPress(QChar(27));
        });
        p.soli.Start->trigger();
        QVERIFY(geprueft);
        QCOMPARE(p.spiel.Brett, start);
    }
};

QTEST_MAIN(TestEinrichtenSpiel)
#include "tst_einrichten_spiel.moc"
