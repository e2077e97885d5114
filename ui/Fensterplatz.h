// Where a top-level window stands on the screen, its frame included. The window manager draws
// the frame; while it puts its frame around a window, Qt may report margins that no frame has
// (a frame of 1 x 1, margins reaching across the screen). Those are never used: a window whose
// frame is not known yet borrows that of another shown window of the program. The client area
// is always placed directly, so the frame Qt has in mind for the window plays no part.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

namespace einsiedler {

// The window's frame margins as the window manager draws them, read afresh; none while the
// window is not on the screen or the reading is no real frame.
std::optional<QMargins> Rahmen(const QWidget& fenster);

// Its own frame when known, else that of another shown top-level window of the program, else
// no frame.
QMargins RahmenSchaetzen(const QWidget& fenster);

// The frame rectangle around the client area, with the estimated margins.
QRect Aussenrechteck(const QWidget& fenster);

// Places the client area so that the frame's top-left corner comes to `ecke`.
void AussenEckeSetzen(QWidget& fenster, QPoint ecke);

// Runs `platzieren` just before the program shows `fenster` (every time, or only the first
// time), and once more when the window is first exposed after that, its own frame now known.
class Platzierer : public QObject {
  public:
    Platzierer(QWidget& fenster, std::function<void()> platzieren, bool jedesMal);

  protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

  private:
    QWidget& m_fenster;
    std::function<void()> m_platzieren;
    bool m_jedesMal;
    bool m_gezeigt = false;
    bool m_nachholen = false;
};

// Centres the frame of `fenster` on its screen when it is first shown; afterwards the window
// keeps whatever place it has.
void BeimErstenZeigenZentrieren(QWidget& fenster);

}  // namespace einsiedler
