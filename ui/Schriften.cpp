#include "Schriften.h"

#include <QFontMetrics>
#include <QStringList>

namespace einsiedler {

void SchriftenEinrichten() {
    // Liberation Sans, Mono and Serif share the metrics of Arial, Courier New and Times New
    // Roman; DejaVu follows where Liberation is not installed.
    const struct {
        const char* familie;
        const char* ersatz1;
        const char* ersatz2;
    } ersatz[] = {
        {"MS Sans Serif", "Liberation Sans", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans", "Liberation Sans"},
        {"Courier New", "Liberation Mono", "DejaVu Sans Mono"},
        {"Times New Roman", "Liberation Serif", "DejaVu Serif"},
    };
    for (const auto& e : ersatz) {
        QStringList liste;
        liste << QString::fromLatin1(e.ersatz1) << QString::fromLatin1(e.ersatz2);
        QFont::insertSubstitutions(QString::fromLatin1(e.familie), liste);
    }
}

QFont Schrift(const QString& familie, int pixel, bool fett) {
    QFont schrift(familie);
    schrift.setPixelSize(pixel);
    schrift.setBold(fett);
    return schrift;
}

QFont SchriftMitZellhoehe(const QString& familie, int zellhoehe, bool fett) {
    QFont schrift = Schrift(familie, zellhoehe, fett);
    for (int pixel = zellhoehe; pixel > 1; --pixel) {
        schrift.setPixelSize(pixel);
        if (QFontMetrics(schrift).height() <= zellhoehe) break;
    }
    return schrift;
}

}  // namespace einsiedler
