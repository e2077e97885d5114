// Draws every picture the program shows (help windows, program icon, drag cursor) and writes
// them as PNG files into the folder given as the only argument. The build runs it, so all
// pictures are the project's own and can be changed here.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// What a hole of a drawn board holds.
enum class Loch { Frei, Rot, Braun, Gold };

// The 7 x 7 boards: the English one of 33 holes, the French one of 37.
bool ImBrett(int zeile, int spalte, bool franzoesisch) {
    const bool mittelBalken = (zeile >= 2 && zeile <= 4) || (spalte >= 2 && spalte <= 4);
    if (mittelBalken) return true;
    return franzoesisch && (zeile == 1 || zeile == 5) && (spalte == 1 || spalte == 5);
}

QColor Farbe(Loch loch) {
    switch (loch) {
        case Loch::Rot: return QColor(220, 20, 20);
        case Loch::Braun: return QColor(120, 66, 24);
        case Loch::Gold: return QColor(235, 190, 40);
        case Loch::Frei: break;
    }
    return QColor(40, 28, 16);
}

// A peg as a shaded ball, lit from the top left.
void SteinMalen(QPainter& p, QPointF mitte, double radius, QColor farbe) {
    QRadialGradient licht(mitte - QPointF(radius * 0.35, radius * 0.4), radius * 1.3);
    licht.setColorAt(0.0, farbe.lighter(190));
    licht.setColorAt(0.45, farbe);
    licht.setColorAt(1.0, farbe.darker(220));
    p.setPen(Qt::NoPen);
    p.setBrush(licht);
    p.drawEllipse(mitte, radius, radius);
}

// An empty hole: a dark dimple with a light lower rim.
void LochMalen(QPainter& p, QPointF mitte, double radius) {
    p.setPen(QPen(QColor(255, 235, 190, 150), std::max(0.8, radius * 0.18)));
    p.setBrush(QColor(45, 30, 15));
    p.drawEllipse(mitte, radius * 0.62, radius * 0.62);
}

// A 7 x 7 board in `flaeche`: a wooden cross (or the French cross with its four corner holes)
// on a transparent ground, every hole filled by `belegung`.
void BrettMalen(QPainter& p, const QRectF& flaeche, bool franzoesisch,
                const std::function<Loch(int, int)>& belegung) {
    const double zelleB = flaeche.width() / 7.0;
    const double zelleH = flaeche.height() / 7.0;
    const double zelle = std::min(zelleB, zelleH);
    auto mitte = [&](int zeile, int spalte) {
        return QPointF(flaeche.left() + (spalte + 0.5) * zelleB,
                       flaeche.top() + (zeile + 0.5) * zelleH);
    };

    QPainterPath holz;
    holz.setFillRule(Qt::WindingFill);
    for (int zeile = 0; zeile < 7; ++zeile) {
        for (int spalte = 0; spalte < 7; ++spalte) {
            if (!ImBrett(zeile, spalte, franzoesisch)) continue;
            const QPointF m = mitte(zeile, spalte);
            holz.addRoundedRect(
                QRectF(m.x() - zelleB * 0.52, m.y() - zelleH * 0.52, zelleB * 1.04, zelleH * 1.04),
                zelle * 0.2, zelle * 0.2);
        }
    }
    QLinearGradient maserung(flaeche.topLeft(), flaeche.bottomRight());
    maserung.setColorAt(0.0, QColor(222, 178, 112));
    maserung.setColorAt(1.0, QColor(176, 122, 62));
    p.setPen(Qt::NoPen);
    p.setBrush(maserung);
    p.drawPath(holz.simplified());

    const double radius = zelle * 0.38;
    for (int zeile = 0; zeile < 7; ++zeile) {
        for (int spalte = 0; spalte < 7; ++spalte) {
            if (!ImBrett(zeile, spalte, franzoesisch)) continue;
            const QPointF m = mitte(zeile, spalte);
            const Loch loch = belegung(zeile, spalte);
            if (loch == Loch::Frei) {
                LochMalen(p, m, radius);
            } else {
                SteinMalen(p, m, radius, Farbe(loch));
            }
        }
    }
}

QImage Leer(int breite, int hoehe) {
    QImage bild(breite, hoehe, QImage::Format_ARGB32);
    bild.fill(Qt::transparent);
    return bild;
}

bool Mitte(int zeile, int spalte) {
    return zeile == 3 && spalte == 3;
}

// A picture of a board alone on a transparent ground.
QImage BrettBild(int breite, int hoehe, const QRectF& flaeche, bool franzoesisch,
                 const std::function<Loch(int, int)>& belegung) {
    QImage bild = Leer(breite, hoehe);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    BrettMalen(p, flaeche, franzoesisch, belegung);
    return bild;
}

// The start of a game: red pegs everywhere but in the centre.
QImage SpielAnfang() {
    return BrettBild(78, 80, QRectF(0, 1, 78, 78), false,
                     [](int z, int s) { return Mitte(z, s) ? Loch::Frei : Loch::Rot; });
}

// The end of a game: one red peg left in the centre.
QImage SpielEnde() {
    return BrettBild(78, 81, QRectF(0, 1.5, 78, 78), false,
                     [](int z, int s) { return Mitte(z, s) ? Loch::Rot : Loch::Frei; });
}

// One jump: two pegs and an empty hole, an arrow arcing from the first over the second.
QImage Sprung() {
    QImage bild(31, 20, QImage::Format_RGB32);
    bild.fill(QColor(160, 160, 164));
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = 14.5;
    SteinMalen(p, QPointF(5, y), 4.2, Farbe(Loch::Rot));
    SteinMalen(p, QPointF(15.5, y), 4.2, Farbe(Loch::Rot));
    LochMalen(p, QPointF(26, y), 4.2);

    QPainterPath bogen(QPointF(5, 9.5));
    bogen.cubicTo(QPointF(9, 0.5), QPointF(21, 0.5), QPointF(25, 8));
    p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bogen);
    const QPolygonF spitze{QPointF(26.5, 10.5), QPointF(22.2, 7.6), QPointF(27.0, 5.6)};
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(spitze);
    return bild;
}

QImage Englisch() {
    return BrettBild(96, 110, QRectF(0, 7, 96, 96), false,
                     [](int z, int s) { return Mitte(z, s) ? Loch::Frei : Loch::Braun; });
}

// The French board starts with the hole above the centre empty.
QImage Franzoesisch() {
    return BrettBild(104, 109, QRectF(0, 2.5, 104, 104), true,
                     [](int z, int s) { return (z == 2 && s == 3) ? Loch::Frei : Loch::Braun; });
}

// The info window's picture: a round wooden board in the middle of a game, on a dark ground,
// with the last peg's goal in gold.
QImage InfoBild() {
    QImage bild(146, 140, QImage::Format_RGB32);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grund(0, 0, 0, 140);
    grund.setColorAt(0.0, QColor(20, 40, 90));
    grund.setColorAt(1.0, QColor(10, 90, 110));
    p.fillRect(bild.rect(), grund);

    const QPointF mitte(73, 70);
    QRadialGradient teller(mitte - QPointF(20, 20), 90);
    teller.setColorAt(0.0, QColor(230, 190, 125));
    teller.setColorAt(1.0, QColor(150, 95, 45));
    p.setPen(QPen(QColor(90, 55, 25), 2));
    p.setBrush(teller);
    p.drawEllipse(mitte, 66, 66);
    p.setPen(QPen(QColor(110, 70, 35, 160), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mitte, 58, 58);

    // A position on the way: a few holes emptied around the centre.
    auto belegung = [](int z, int s) {
        if (Mitte(z, s)) return Loch::Gold;
        const bool leer = (z == 3 && (s == 1 || s == 4)) || (z == 2 && s == 2) ||
                          (z == 4 && s == 3) || (z == 0 && s == 4) || (z == 5 && s == 2);
        return leer ? Loch::Frei : Loch::Rot;
    };
    BrettMalen(p, QRectF(31, 28, 84, 84), false, belegung);
    return bild;
}

// The author window's picture: a hermit's hut under a tree, smoke rising from the chimney.
QImage Einsiedelei() {
    QImage bild(150, 156, QImage::Format_RGB32);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient himmel(0, 0, 0, 110);
    himmel.setColorAt(0.0, QColor(120, 170, 230));
    himmel.setColorAt(1.0, QColor(225, 235, 245));
    p.fillRect(bild.rect(), himmel);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 90));
    p.drawEllipse(QPointF(122, 24), 12, 12);

    QPainterPath huegel(QPointF(0, 112));
    huegel.cubicTo(QPointF(40, 98), QPointF(100, 100), QPointF(150, 110));
    huegel.lineTo(150, 156);
    huegel.lineTo(0, 156);
    huegel.closeSubpath();
    p.setBrush(QColor(80, 140, 60));
    p.drawPath(huegel);

    // The tree behind the hut.
    p.setBrush(QColor(95, 60, 30));
    p.drawRect(QRectF(22, 70, 8, 40));
    p.setBrush(QColor(40, 105, 45));
    p.drawEllipse(QPointF(26, 62), 20, 24);

    // Walls, roof, door, window and chimney.
    p.setBrush(QColor(150, 100, 55));
    p.drawRect(QRectF(55, 78, 62, 38));
    p.setPen(QPen(QColor(110, 70, 35), 1));
    for (double y = 84; y < 116; y += 6)
        p.drawLine(QPointF(55, y), QPointF(117, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 70, 40));
    p.drawRect(QRectF(98, 46, 8, 22));
    p.setBrush(QColor(200, 165, 70));
    p.drawPolygon(QPolygonF{QPointF(47, 80), QPointF(86, 46), QPointF(125, 80)});
    p.setPen(QPen(QColor(165, 130, 50), 1));
    for (int i = 1; i < 6; ++i) {
        const double x = 47 + i * 13;
        p.drawLine(QPointF(86, 48), QPointF(x, 79));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 40, 20));
    p.drawRoundedRect(QRectF(66, 92, 15, 24), 6, 6);
    p.setBrush(QColor(255, 215, 110));
    p.drawRect(QRectF(92, 88, 14, 12));
    p.setPen(QPen(QColor(70, 40, 20), 1.5));
    p.drawLine(QPointF(99, 88), QPointF(99, 100));
    p.drawLine(QPointF(92, 94), QPointF(106, 94));

    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(235, 235, 235, 200 - i * 40));
        p.drawEllipse(QPointF(103 + i * 5, 38 - i * 9), 4 + i * 1.5, 3 + i);
    }

    // A path from the door down the hill.
    QPainterPath weg(QPointF(67, 116));
    weg.cubicTo(QPointF(60, 130), QPointF(40, 140), QPointF(35, 156));
    weg.lineTo(QPointF(55, 156));
    weg.cubicTo(QPointF(62, 140), QPointF(76, 130), QPointF(80, 116));
    weg.closeSubpath();
    p.setBrush(QColor(195, 170, 120));
    p.drawPath(weg);
    return bild;
}

// The program icon: the 33-hole board, red pegs, the centre empty, on a rounded wooden tile.
QImage Symbol(int kante) {
    QImage bild = Leer(kante, kante);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    const double rand = kante / 32.0;
    const QRectF kachel(rand, rand, kante - 2 * rand, kante - 2 * rand);
    QLinearGradient holz(kachel.topLeft(), kachel.bottomRight());
    holz.setColorAt(0.0, QColor(120, 75, 35));
    holz.setColorAt(1.0, QColor(70, 40, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(holz);
    p.drawRoundedRect(kachel, kante / 6.0, kante / 6.0);
    const double innen = kante / 14.0;
    BrettMalen(p, kachel.adjusted(innen, innen, -innen, -innen), false,
               [](int z, int s) { return Mitte(z, s) ? Loch::Frei : Loch::Rot; });
    return bild;
}

// The drag cursor: black and white only on a transparent ground, hot spot at (0, 0). A small
// arrow at the top left and, below right of it, a black disc with a white rim for the peg.
QImage ZiehZeiger() {
    QImage bild = Leer(32, 32);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(10, 10, 20, 20));
    const QPolygon pfeil{QPoint(0, 0),  QPoint(0, 10), QPoint(3, 7), QPoint(5, 11),
                         QPoint(7, 10), QPoint(5, 6),  QPoint(9, 6)};
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(pfeil);
    return bild;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s ZIELORDNER\n", argv[0]);
        return 2;
    }
    const QDir ziel(QString::fromLocal8Bit(argv[1]));
    if (!ziel.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "Kann den Ordner %s nicht anlegen\n", argv[1]);
        return 1;
    }
    const struct {
        const char* name;
        QImage bild;
    } bilder[] = {
        {"RegelnIconLinks.png", SpielAnfang()},
        {"RegelIconMitte.png", Sprung()},
        {"RegelIconRechts.png", SpielEnde()},
        {"ImageEnglisch.png", Englisch()},
        {"ImageFranzoesisch.png", Franzoesisch()},
        {"RegelnIcon.png", InfoBild()},
        {"Autor.png", Einsiedelei()},
        {"symbol.png", Symbol(64)},
        {"symbol256.png", Symbol(256)},
        {"DragCursor.png", ZiehZeiger()},
    };
    for (const auto& b : bilder) {
        const QString pfad = ziel.filePath(QString::fromLatin1(b.name));
        if (!b.bild.save(pfad, "PNG")) {
            std::fprintf(stderr, "Kann %s nicht schreiben\n", qPrintable(pfad));
            return 1;
        }
    }
    return 0;
}
