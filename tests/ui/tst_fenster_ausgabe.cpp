// The board view paints each cell from Brett, Ziel and the editor flag alone: these tests grab
// the grid and look at pixels of known places in a cell.
#include <QtTest>

#include "Ausgabe.h"
#include "Schriften.h"

using namespace einsiedler;

// addColumn() and QFETCH pass the values through Qt's meta-type system, which has to know this
// type. An empty optional stands for a point that lies in no cell.
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

// qRgb() sets the alpha part to 255, so even Schwarz differs from a plain 0. That leaves 0 free as
// the mark for "do not check" in zellArten().
const QRgb Oliv = qRgb(128, 128, 0);
const QRgb Rot = qRgb(255, 0, 0);
const QRgb Schwarz = qRgb(0, 0, 0);
const QRgb Limone = qRgb(0, 255, 0);
const QRgb Weiss = qRgb(255, 255, 255);
const QRgb Silber = qRgb(192, 192, 192);

// The view shows 9 by 9 cells of a board with 13 fields to a row, shifted by 2 both ways. Field 60
// is 4 * 13 + 8 and lies in cell (6, 2); 28 is cell (0, 0) and 140 is cell (8, 8).
QRect Zelle(int feld) {
    return AusgabeGitter::ZellRechteck(feld % 13 - 2, feld / 13 - 2);
}

QRgb Punkt(const QImage& bild, int feld, int dx, int dy) {
    return bild.pixel(Zelle(feld).topLeft() + QPoint(dx, dy));
}

// The bounding box of the white pixels of a cell, relative to its top-left corner.
QRect WeisseFlaeche(const QImage& bild, int feld) {
    const QRect z = Zelle(feld);
    // Starts as a null rectangle, which the union ignores, so a cell without pure white pixels
    // returns null. Smoothed edge pixels of a digit do not count.
    QRect flaeche;
    for (int y = z.top(); y <= z.bottom(); ++y)
        for (int x = z.left(); x <= z.right(); ++x)
            if (bild.pixel(x, y) == Weiss) flaeche |= QRect(x - z.left(), y - z.top(), 1, 1);
    return flaeche;
}

}  // namespace

class AusgabeTest : public QObject {
    Q_OBJECT

    Spielstand stand;
    bool editModus = false;

    // grab() renders the grid without showing it. The fixed format gives each pixel the alpha 255
    // that the colour constants carry.
    QImage Bild(AusgabeGitter& gitter) {
        return gitter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

  private slots:
    void initTestCase() { SchriftenEinrichten(); }
    // One test object serves all tests and data rows, so pegs, target and editor flag of the
    // previous one have to be cleared here.
    void init() {
        stand = Spielstand();
        editModus = false;
    }

    void startZustandZeigtNurRoteFelder() {
        AusgabeGitter gitter(stand, editModus);
        QCOMPARE(gitter.size(), QSize(462, 462));
        const QImage bild = Bild(gitter);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                // A cell is 50 pixels wide with a line of 1 after it, and the border takes 2. Cell
                // 0 covers 2 to 51, the line is at 52, and cell 8 starts at 2 + 8 * 51 = 410. The
                // total is 2 + 9 * 50 + 8 + 2 = 462.
                const QRect z = AusgabeGitter::ZellRechteck(x, y);
                for (QPoint p : {z.topLeft(), z.center(), z.bottomRight()})
                    QCOMPARE(bild.pixel(p), Rot);
            }
        // Silver lines between the cells, the sunken border around them.
        QCOMPARE(bild.pixel(52, 30), Silber);
        QCOMPARE(bild.pixel(30, 52), Silber);
        QCOMPARE(bild.pixel(409, 409), Silber);
        QCOMPARE(bild.pixel(410, 410), Rot);
        QCOMPARE(bild.pixel(0, 0), qRgb(128, 128, 128));
        QCOMPARE(bild.pixel(1, 1), Schwarz);
        QCOMPARE(bild.pixel(461, 461), Weiss);
    }

    // Colours at the corner, in the outer ring of a peg (x 5), inside the target disc (x 12)
    // and at the centre of the cell; 0 where the number may cover the point.
    void zellArten_data() {
        QTest::addColumn<int>("wert");
        QTest::addColumn<bool>("istZiel");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QList<QRgb>>("farben");

        QTest::newRow("leeres Loch")
            << int(Leer) << false << false << QList<QRgb>{Oliv, Oliv, Oliv, Oliv};
        QTest::newRow("leeres Ziel")
            << int(Leer) << true << false << QList<QRgb>{Oliv, Oliv, Limone, Limone};
        QTest::newRow("Stein") << int(Stein) << false << false
                               << QList<QRgb>{Oliv, Schwarz, Schwarz, 0};
        QTest::newRow("Stein auf Ziel")
            << int(Stein) << true << false << QList<QRgb>{Oliv, Schwarz, Limone, 0};
        QTest::newRow("Rand") << int(Rand) << false << false << QList<QRgb>{Rot, Rot, Rot, Rot};
        // In the editor a peg is painted as an empty hole, and its target disc is left out as
        // well, while an empty target keeps its disc.
        QTest::newRow("Stein im Editor")
            << int(Stein) << true << true << QList<QRgb>{Oliv, Oliv, Oliv, Oliv};
        QTest::newRow("leeres Ziel im Editor")
            << int(Leer) << true << true << QList<QRgb>{Oliv, Oliv, Limone, Limone};
        QTest::newRow("Rand im Editor")
            << int(Rand) << false << true << QList<QRgb>{Rot, Rot, Rot, Rot};
        // A value that is neither Leer nor Rand is painted as a peg, number included.
        QTest::newRow("fremder Wert wie Stein")
            << 7 << false << false << QList<QRgb>{Oliv, Schwarz, Schwarz, 0};
    }
    void zellArten() {
        QFETCH(int, wert);
        QFETCH(bool, istZiel);
        QFETCH(bool, edit);
        QFETCH(QList<QRgb>, farben);
        const int feld = 60;
        stand.Brett[feld] = static_cast<std::uint8_t>(wert);
        // 0 means no target here: field 0 is in row 0, column 0 of the board, outside the visible
        // part that begins at row and column 2.
        stand.Ziel = istZiel ? feld : 0;
        editModus = edit;
        AusgabeGitter gitter(stand, editModus);
        const QImage bild = Bild(gitter);
        const QPoint orte[] = {{1, 1}, {5, 25}, {12, 25}, {25, 25}};
        for (int i = 0; i < 4; ++i)
            if (farben[i] != 0) QCOMPARE(Punkt(bild, feld, orte[i].x(), orte[i].y()), farben[i]);
        // Only a shown peg carries its number.
        const bool mitZahl = wert != Leer && wert != Rand && !edit;
        QCOMPARE(!WeisseFlaeche(bild, feld).isNull(), mitZahl);
        // The neighbours stay as they were.
        QCOMPARE(Punkt(bild, feld + 1, 25, 25), Rot);
    }

    // 28 and 140 are the first and last visible fields, and 99 and 100 the step from two digits to
    // three. The longer number starts 4 pixels further left, at 14 instead of 18.
    void zahlenStehenAnIhremPlatz_data() {
        QTest::addColumn<int>("feld");
        QTest::addColumn<int>("links");
        QTest::newRow("28") << 28 << 18;
        QTest::newRow("99") << 99 << 18;
        QTest::newRow("100") << 100 << 14;
        QTest::newRow("140") << 140 << 14;
    }
    void zahlenStehenAnIhremPlatz() {
        QFETCH(int, feld);
        QFETCH(int, links);
        stand.Brett[feld] = Stein;
        AusgabeGitter gitter(stand, editModus);
        const QRect weiss = WeisseFlaeche(Bild(gitter), feld);
        QVERIFY(!weiss.isNull());
        // The glyphs begin at most a few pixels right of and below the text's corner.
        QVERIFY2(weiss.left() >= links && weiss.left() <= links + 3,
                 qPrintable(QString::number(weiss.left())));
        QVERIFY2(weiss.top() >= 18 && weiss.top() <= 18 + 5,
                 qPrintable(QString::number(weiss.top())));
        QVERIFY(weiss.bottom() < 18 + 14);
    }

    void versteckterSteinWirdAlsLochGemalt() {
        stand.Brett[60] = Stein;
        stand.Brett[61] = Stein;
        AusgabeGitter gitter(stand, editModus);
        // Hiding affects the painting alone: field 60 looks like an empty hole, its neighbour
        // stays a peg, and the board keeps its value.
        gitter.setVersteckteZelle(60);
        const QImage bild = Bild(gitter);
        QCOMPARE(Punkt(bild, 60, 5, 25), Oliv);
        QCOMPARE(Punkt(bild, 61, 5, 25), Schwarz);
        QCOMPARE(stand.Brett[60], Stein);
    }

    // The rows follow from the cell step: (p - 2) / 51 is the cell if the remainder is below 50.
    // For 459 that is 457 / 51 = 8, remainder 49, a hit; 460 leaves 50 and falls on the border, as
    // 52 falls on the line.
    void zelleBeiPunkt_data() {
        QTest::addColumn<QPoint>("punkt");
        QTest::addColumn<std::optional<QPoint>>("zelle");
        QTest::newRow("erste Zelle oben links") << QPoint(2, 2) << std::optional(QPoint(0, 0));
        QTest::newRow("erste Zelle unten rechts") << QPoint(51, 51) << std::optional(QPoint(0, 0));
        QTest::newRow("Linie") << QPoint(52, 20) << std::optional<QPoint>();
        QTest::newRow("zweite Spalte") << QPoint(53, 20) << std::optional(QPoint(1, 0));
        QTest::newRow("Rahmen") << QPoint(1, 20) << std::optional<QPoint>();
        QTest::newRow("letzte Zelle") << QPoint(459, 459) << std::optional(QPoint(8, 8));
        QTest::newRow("Rahmen unten") << QPoint(460, 200) << std::optional<QPoint>();
        QTest::newRow("Mitte") << QPoint(230, 230) << std::optional(QPoint(4, 4));
    }
    void zelleBeiPunkt() {
        QFETCH(QPoint, punkt);
        QFETCH(std::optional<QPoint>, zelle);
        QCOMPARE(AusgabeGitter::ZelleBei(punkt), zelle);
    }

    void mausDruckWirdGemeldet() {
        AusgabeGitter gitter(stand, editModus);
        QSignalSpy gedrueckt(&gitter, &AusgabeGitter::mausGedrueckt);
        QTest::mouseClick(&gitter, Qt::RightButton, Qt::ShiftModifier, QPoint(60, 70));
        QTest::mouseDClick(&gitter, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // A simulated double click may bring plain presses along, so the count is only a lower
        // bound, and the checks look at the first and the last signal.
        QVERIFY(gedrueckt.size() >= 2);
        QCOMPARE(gedrueckt.first().at(0).toPoint(), QPoint(60, 70));
        QCOMPARE(gedrueckt.first().at(1).value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(gedrueckt.first().at(3).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
        QCOMPARE(gedrueckt.first().at(4).toBool(), false);
        QCOMPARE(gedrueckt.last().at(4).toBool(), true);
    }

    // The drag alone: the press that picks a peg up starts it, every move asks the check,
    // the release of the dragging button reports the drop where the check accepts and then
    // the end; Esc ends it without a drop, and a further button changes nothing.
    void ziehenFragtDiePruefung() {
        AusgabeGitter gitter(stand, editModus);
        const QPoint start = AusgabeGitter::ZellRechteck(0, 0).center();
        const QPoint nimmt = AusgabeGitter::ZellRechteck(2, 0).center();
        const QPoint nimmtNicht = AusgabeGitter::ZellRechteck(1, 0).center();
        QStringList ablauf;
        // Accepts exactly one point, so pointer shape and drop depend on the position passed in.
        // The start point itself is refused, which is why the drag begins with the forbidden
        // cursor.
        gitter.setAblagePruefung([&](QPoint p) { return p == nimmt; });
        gitter.setZiehcursor(QCursor(Qt::OpenHandCursor));
        connect(&gitter, &AusgabeGitter::mausGedrueckt, &gitter,
                [&](QPoint, Qt::MouseButton knopf) {
                    // Without this guard the left click in the middle of the right-button drag
                    // would begin a second one.
                    if (!gitter.ziehtGerade()) gitter.ZiehenBeginnen(GitterZelle(0, 0), knopf);
                });
        connect(&gitter, &AusgabeGitter::abgelegt, &gitter,
                [&](QPoint p) { ablauf << QString("abgelegt %1,%2").arg(p.x()).arg(p.y()); });
        connect(&gitter, &AusgabeGitter::ziehenBeendet, &gitter, [&] {
            // The pointer is given back before the window hears of the end.
            QVERIFY(!QGuiApplication::overrideCursor());
            ablauf << "beendet";
        });
        const auto zeiger = [] {
            return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                                     : Qt::ArrowCursor;
        };

        QTest::mousePress(&gitter, Qt::RightButton, {}, start);
        QVERIFY(gitter.ziehtGerade());
        QCOMPARE(gitter.versteckteZelle(), GitterZelle(0, 0));
        QCOMPARE(zeiger(), Qt::ForbiddenCursor);
        QTest::mouseMove(&gitter, nimmt);
        QCOMPARE(zeiger(), Qt::OpenHandCursor);
        QTest::mouseMove(&gitter, nimmtNicht);
        QCOMPARE(zeiger(), Qt::ForbiddenCursor);
        // The click falls on an accepted point, but with the other button: it must neither drop
        // the peg nor end the drag.
        QTest::mouseClick(&gitter, Qt::LeftButton, {}, nimmt);
        QVERIFY(ablauf.isEmpty());
        // The dragging button is released over a refused point, so the end is reported without a
        // drop.
        QTest::mouseRelease(&gitter, Qt::RightButton, {}, nimmtNicht);
        QCOMPARE(ablauf, QStringList{"beendet"});
        QVERIFY(!gitter.ziehtGerade());

        ablauf.clear();
        QTest::mousePress(&gitter, Qt::LeftButton, {}, start);
        QTest::mouseMove(&gitter, nimmt);
        QTest::mouseRelease(&gitter, Qt::LeftButton, {}, nimmt);
        QCOMPARE(ablauf,
                 (QStringList{QString("abgelegt %1,%2").arg(nimmt.x()).arg(nimmt.y()), "beendet"}));

        ablauf.clear();
        QTest::mousePress(&gitter, Qt::LeftButton, {}, start);
        QTest::keyClick(&gitter, Qt::Key_Escape);
        QCOMPARE(ablauf, QStringList{"beendet"});
        QVERIFY(!QGuiApplication::overrideCursor());
        // The button is still down when Esc ends the drag. Its later release, even over the
        // accepted point, must add neither a drop nor a second end.
        QTest::mouseRelease(&gitter, Qt::LeftButton, {}, nimmt);
        QCOMPARE(ablauf, QStringList{"beendet"});
    }
};

// QTEST_MAIN supplies a main() of its own, so these tests form a separate program.
QTEST_MAIN(AusgabeTest)
#include "tst_fenster_ausgabe.moc"
