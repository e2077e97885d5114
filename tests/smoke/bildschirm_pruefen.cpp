// Takes screenshots of the X display until the board of the game shows: 9 x 9 red cells of
// 50 x 50 pixels with 1-pixel silver lines between them, as the program shows right after
// its start. Saves the last screenshot to the file given as the only argument.
// Exit code 0 when the board was found within 20 seconds.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

const QRgb Rot = qRgb(255, 0, 0);
const QRgb Silber = qRgb(192, 192, 192);

// The number of red cells of a 9 x 9 board whose top-left cell starts at the first red pixel.
int RoteZellen(const QImage& bild) {
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            if (bild.pixel(x, y) != Rot) continue;
            int zellen = 0;
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 9; ++i) {
                    const int l = x + 51 * i, t = y + 51 * j;
                    if (l + 50 > bild.width() || t + 50 > bild.height()) continue;
                    const bool rot = bild.pixel(l, t) == Rot && bild.pixel(l + 25, t + 25) == Rot &&
                                     bild.pixel(l + 49, t + 49) == Rot;
                    const bool linien = (i == 8 || bild.pixel(l + 50, t + 25) == Silber) &&
                                        (j == 8 || bild.pixel(l + 25, t + 50) == Silber);
                    zellen += rot && linien;
                }
            return zellen;
        }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QScreen* schirm = QGuiApplication::primaryScreen();
    if (!schirm) return 2;
    QElapsedTimer uhr;
    uhr.start();
    int zellen = 0;
    QImage bild;
    while (uhr.elapsed() < 20000) {
        bild = schirm->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        zellen = RoteZellen(bild);
        if (zellen == 81) break;
        QThread::msleep(200);
    }
    if (argc > 1) bild.save(QString::fromLocal8Bit(argv[1]));
    std::printf("rote Zellen: %d\n", zellen);
    return zellen == 81 ? 0 : 1;
}
