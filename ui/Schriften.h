// The windows name the typefaces of their original look ("MS Sans Serif", "Tahoma",
// "Courier New", "Times New Roman"). Where these are missing, metric-compatible free fonts
// stand in for them.
#pragma once

#include <QFont>
#include <QString>

namespace einsiedler {

// Registers the stand-ins with Qt's font substitution; call once after the application object
// exists (the program and every window test do).
void SchriftenEinrichten();

// A font of the given family with a character height of `pixel` pixels.
QFont Schrift(const QString& familie, int pixel, bool fett = false);

}  // namespace einsiedler

namespace einsiedler {

// A font of the given family whose full line height (ascent + descent, the "cell height")
// is at most `zellhoehe` pixels, as large as possible.
QFont SchriftMitZellhoehe(const QString& familie, int zellhoehe, bool fett = false);

}  // namespace einsiedler
