// Takes screenshots of the X display until the board of the game shows the expected cells:
// 9 x 9 cells of 50 x 50 pixels with 1-pixel silver lines between them, each red (no hole),
// olive (an empty hole) or olive with a black disc (a peg), a green disc marking the target.
// Without a position file every cell must be red, as right after the start; with one, the
// board must show that position. Saves the last screenshot to the file given first and prints
// the cells it saw and the screen position of the top-left one ("ursprung: X Y").
// Exit code 0 when the board was found within 20 seconds.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const QRgb Rot = qRgb(255, 0, 0);
const QRgb Oliv = qRgb(128, 128, 0);
const QRgb Schwarz = qRgb(0, 0, 0);
const QRgb Limone = qRgb(0, 255, 0);
const QRgb Silber = qRgb(192, 192, 192);

bool Zellfarbe(QRgb farbe) {
    return farbe == Rot || farbe == Oliv;
}

// Whether a cell of the grid starts at (x, y): a coloured square with silver lines right and
// below and nothing of its colour left of it or above it.
bool ZelleBei(const QImage& bild, int x, int y) {
    if (x + 51 >= bild.width() || y + 51 >= bild.height()) return false;
    const QRgb farbe = bild.pixel(x, y);
    if (!Zellfarbe(farbe) || bild.pixel(x + 49, y) != farbe || bild.pixel(x, y + 49) != farbe)
        return false;
    if (bild.pixel(x + 50, y + 1) != Silber || bild.pixel(x + 1, y + 50) != Silber) return false;
    return (x == 0 || !Zellfarbe(bild.pixel(x - 1, y))) &&
           (y == 0 || !Zellfarbe(bild.pixel(x, y - 1)));
}

// One character per cell: "#" red, "." empty hole, "O" peg, "z" empty target, "Z" peg on the
// target, "?" anything else.
char Zelle(const QImage& bild, int l, int t) {
    const QRgb ecke = bild.pixel(l + 1, t + 1);
    if (ecke == Rot) return bild.pixel(l + 25, t + 25) == Rot ? '#' : '?';
    if (ecke != Oliv) return '?';
    const QRgb aussen = bild.pixel(l + 5, t + 25);  // inside a peg's disc only
    const QRgb innen = bild.pixel(l + 12, t + 25);  // inside the target's disc as well
    const bool stein = aussen == Schwarz;
    if (!stein && aussen != Oliv) return '?';
    if (innen == Limone) return stein ? 'Z' : 'z';
    if (innen == (stein ? Schwarz : Oliv)) return stein ? 'O' : '.';
    return '?';
}

// The 81 cells of the first board on the screen, row by row; empty when there is none.
// `ursprung` receives the screen position of its top-left cell.
std::string Brett(const QImage& bild, QPoint& ursprung) {
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            if (!ZelleBei(bild, x, y)) continue;
            ursprung = QPoint(x, y);
            std::string zellen;
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 9; ++i) {
                    const int l = x + 51 * i, t = y + 51 * j;
                    zellen +=
                        l + 50 < bild.width() && t + 50 < bild.height() ? Zelle(bild, l, t) : '?';
                }
            return zellen;
        }
    return {};
}

// The inner 9 x 9 cells of a position file in the notation of Brett().
std::string Erwartet(const char* datei) {
    QFile f(QString::fromLocal8Bit(datei));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray text = f.readAll();
    text.replace('\r', "").replace('\n', "");
    std::string zellen;
    for (int z = 2; z <= 10; ++z)
        for (int k = 2; k <= 10; ++k) {
            const unsigned char c = z * 13 + k < text.size() ? text[z * 13 + k] : '?';
            zellen += c == 0xD6 ? 'Z' : c == 0xF6 ? 'z' : static_cast<char>(c);
        }
    return zellen;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QScreen* schirm = QGuiApplication::primaryScreen();
    if (!schirm) return 2;
    // --foto DATEI X Y B H: saves that part of the screen, for the picture in the README.
    if (argc == 7 && std::string(argv[1]) == "--foto") {
        const QRect teil(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                         std::atoi(argv[6]));
        const QImage bild = schirm->grabWindow(0).toImage().copy(teil);
        return bild.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    const std::string erwartet = argc > 2 ? Erwartet(argv[2]) : std::string(81, '#');
    QElapsedTimer uhr;
    uhr.start();
    std::string brett;
    QImage bild;
    QPoint ursprung;
    while (uhr.elapsed() < 20000) {
        bild = schirm->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        brett = Brett(bild, ursprung);
        if (brett == erwartet) break;
        QThread::msleep(200);
    }
    if (argc > 1) bild.save(QString::fromLocal8Bit(argv[1]));
    if (!brett.empty()) std::printf("ursprung: %d %d\n", ursprung.x(), ursprung.y());
    for (std::size_t z = 0; z < brett.size(); z += 9)
        std::printf("%s\n", brett.substr(z, 9).c_str());
    if (brett != erwartet) {
        std::printf("erwartet:\n");
        for (std::size_t z = 0; z < erwartet.size(); z += 9)
            std::printf("%s\n", erwartet.substr(z, 9).c_str());
    }
    return brett == erwartet ? 0 : 1;
}
