// What the three help windows (rules, info, author) share: their frame and colours, the grey
// panel, pictures that take the size of their image, and link labels that report clicks and
// the pointer entering or leaving them.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

namespace einsiedler {

// Hands an address to the desktop's default handler; the windows keep one so that tests can
// see the address without a browser opening.
using AdressOeffner = std::function<void(const QUrl&)>;

// QDesktopServices::openUrl; its result is not looked at, a failure passes silently.
AdressOeffner SystemOeffner();

// Fixed client size, caption, grey background, window font, program icon, only a close box.
// Closing (close box or Esc) hides the window; it keeps its place for the next showing.
void HilfefensterEinrichten(QDialog& fenster, const QString& titel, QSize flaeche);

// The medium grey panel with a lowered outer and a raised inner bevel.
QFrame* PanelAnlegen(QWidget* eltern, const QRect& platz);

// A picture at `platz` that takes the size of the image at `pfad`.
QLabel* BildAnlegen(QWidget* eltern, const QString& name, QPoint platz, const QString& pfad,
                    const QString& tipp);

// A label at `platz` that takes the size of its caption.
QLabel* TextAnlegen(QWidget* eltern, const QString& name, QPoint platz, const QString& text,
                    const QFont& schrift, const QColor& farbe);

// Sets the text colour of a label.
void Faerben(QLabel* label, const QColor& farbe);

// A label that can be clicked, with a hand pointer.
class Verweis : public QLabel {
    Q_OBJECT
  public:
    Verweis(QWidget* eltern, const QString& name, QPoint platz, const QString& text,
            const QFont& schrift, const QColor& farbe);

  signals:
    void geklickt();
    void betreten();
    void verlassen();

  protected:
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void enterEvent(QEnterEvent* ereignis) override;
    void leaveEvent(QEvent* ereignis) override;
};

}  // namespace einsiedler
