#include "Menueleiste.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QShortcutEvent>

namespace einsiedler {

bool Menueleiste::event(QEvent* ereignis) {
    if (ereignis->type() != QEvent::Shortcut) return QMenuBar::event(ereignis);
    const auto* kurz = static_cast<QShortcutEvent*>(ereignis);
    QList<QAction*> gleiche;
    for (QAction* a : actions())
        if (a->isVisible() && a->isEnabled() && QKeySequence::mnemonic(a->text()) == kurz->key())
            gleiche << a;
    if (gleiche.size() < 2) return QMenuBar::event(ereignis);

    // Qt would run each of them in turn; the bar's keyboard mode (entered as by a press and
    // release of Alt) highlights without opening, and Right walks the highlight along the bar.
    QAction* naechste = gleiche[(gleiche.indexOf(activeAction()) + 1) % gleiche.size()];
    if (!activeAction()) {
        QKeyEvent druck(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QKeyEvent los(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &druck);
        QCoreApplication::sendEvent(window(), &los);
    }
    for (qsizetype n = 0; activeAction() && activeAction() != naechste && n < actions().size();
         ++n) {
        QKeyEvent rechts(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &rechts);
    }
    return true;
}

}  // namespace einsiedler
