#include "Fensterplatz.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace einsiedler {

namespace {

// No window manager draws a frame side wider than this; a wider one is a reading taken while
// the frame was being built.
constexpr int BreitesteRahmenseite = 100;

bool Echt(const QMargins& m) {
    for (const int seite : {m.left(), m.top(), m.right(), m.bottom()})
        if (seite < 0 || seite > BreitesteRahmenseite) return false;
    return true;
}

}  // namespace

std::optional<QMargins> Rahmen(const QWidget& fenster) {
    const QWindow* fensterGriff = fenster.windowHandle();
    // Until the window is exposed the window manager may not have framed it yet.
    if (!fenster.isVisible() || !fensterGriff || !fensterGriff->isExposed()) return std::nullopt;
    const QMargins rand = fensterGriff->frameMargins();
    if (!Echt(rand)) return std::nullopt;
    return rand;
}

QMargins RahmenSchaetzen(const QWidget& fenster) {
    if (const auto eigener = Rahmen(fenster)) return *eigener;
    for (const QWidget* anderes : QApplication::topLevelWidgets())
        if (anderes != &fenster && anderes->windowType() != Qt::Popup &&
            anderes->windowType() != Qt::ToolTip)
            if (const auto rand = Rahmen(*anderes)) return *rand;
    return {};
}

QRect Aussenrechteck(const QWidget& fenster) {
    return fenster.geometry().marginsAdded(RahmenSchaetzen(fenster));
}

void AussenEckeSetzen(QWidget& fenster, QPoint ecke) {
    const QMargins rand = RahmenSchaetzen(fenster);
    const QPoint innen = ecke + QPoint(rand.left(), rand.top());
    // The client area is placed itself: a frame position would go through the frame Qt has
    // in mind for the window, which may be one of those readings.
    if (fenster.geometry().topLeft() != innen) fenster.setGeometry(QRect(innen, fenster.size()));
}

Platzierer::Platzierer(QWidget& fenster, std::function<void()> platzieren, bool jedesMal)
    : QObject(&fenster),
      m_fenster(fenster),
      m_platzieren(std::move(platzieren)),
      m_jedesMal(jedesMal) {
    fenster.installEventFilter(this);
}

bool Platzierer::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == &m_fenster && ereignis->type() == QEvent::Show && !ereignis->spontaneous()) {
        // Sent before the window goes onto the screen: the window manager finds it in place.
        if (m_jedesMal || !m_gezeigt) {
            m_platzieren();
            m_nachholen = true;
        }
        if (!m_gezeigt && m_fenster.windowHandle())
            m_fenster.windowHandle()->installEventFilter(this);
        m_gezeigt = true;
    } else if (objekt != &m_fenster && ereignis->type() == QEvent::Expose && m_nachholen &&
               Rahmen(m_fenster)) {
        m_nachholen = false;
        m_platzieren();
    }
    return false;
}

void BeimErstenZeigenZentrieren(QWidget& fenster) {
    new Platzierer(
        fenster,
        [&fenster] {
            const QScreen* schirm = fenster.screen();
            if (!schirm) return;
            const QRect flaeche = schirm->availableGeometry();
            const QSize aussen = fenster.size().grownBy(RahmenSchaetzen(fenster));
            AussenEckeSetzen(fenster,
                             flaeche.topLeft() + QPoint((flaeche.width() - aussen.width()) / 2,
                                                        (flaeche.height() - aussen.height()) / 2));
        },
        false);
}

}  // namespace einsiedler
