#include "ui/Ziehcursor.h"

#include <QPainter>
#include <QPolygon>

namespace einsiedler {

QPixmap ZiehcursorBild() {
    QPixmap bild(32, 32);
    bild.fill(Qt::transparent);
    QPainter maler(&bild);
    // The arrow: black with a white outline, tip on the hot spot.
    const QPolygon pfeil({{0, 0}, {0, 11}, {3, 8}, {6, 13}, {8, 12}, {5, 7}, {9, 7}});
    maler.setPen(Qt::white);
    maler.setBrush(Qt::black);
    maler.drawPolygon(pfeil);
    // The peg: a black disc of about 20 pixels with a white rim, below and right of the arrow.
    maler.setRenderHint(QPainter::Antialiasing, false);
    maler.setPen(QPen(Qt::white, 2));
    maler.drawEllipse(QRect(10, 10, 20, 20));
    return bild;
}

QCursor Ziehcursor() {
    QPixmap bild(QStringLiteral(":/bilder/DragCursor.png"));
    if (bild.isNull()) bild = ZiehcursorBild();
    return QCursor(bild, 0, 0);
}

}  // namespace einsiedler
