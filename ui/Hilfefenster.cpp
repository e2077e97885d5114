#include "Hilfefenster.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>

#include "Fensterplatz.h"
#include "Schriften.h"
#include "Symbol.h"

namespace einsiedler {

namespace {

void Hintergrund(QWidget* widget, const QColor& farbe) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, farbe);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

AdressOeffner SystemOeffner() {
    return [](const QUrl& adresse) { QDesktopServices::openUrl(adresse); };
}

void HilfefensterEinrichten(QDialog& fenster, const QString& titel, QSize flaeche) {
    fenster.setWindowTitle(titel);
    fenster.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    fenster.setFixedSize(flaeche);
    fenster.setModal(true);
    fenster.setFont(Schrift(QStringLiteral("MS Sans Serif"), 11));
    fenster.setWindowIcon(ProgrammSymbol());
    Hintergrund(&fenster, QColor(128, 128, 128));
    // Centred on the screen by its frame the first time; QDialog would centre the client area
    // on its parent, and again at every showing.
    fenster.setAttribute(Qt::WA_Moved);
    BeimErstenZeigenZentrieren(fenster);
}

QFrame* PanelAnlegen(QWidget* eltern, const QRect& platz) {
    auto* panel = new QFrame(eltern);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(platz);
    // A one-pixel box drawn sunken is a lowered outer line with a raised one inside it.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    Hintergrund(panel, QColor(160, 160, 164));
    // The bevels are drawn in the palette's light and dark colours; the style's dark grey is
    // about the panel's own and would hide them, the window's grey would hide the outer one.
    QPalette farben = panel->palette();
    farben.setColor(QPalette::Light, QColor(255, 255, 255));
    farben.setColor(QPalette::Dark, QColor(64, 64, 64));
    panel->setPalette(farben);
    return panel;
}

QLabel* BildAnlegen(QWidget* eltern, const QString& name, QPoint platz, const QString& pfad,
                    const QString& tipp) {
    auto* bild = new QLabel(eltern);
    bild->setObjectName(name);
    const QPixmap pixmap(pfad);
    bild->setPixmap(pixmap);
    bild->setGeometry(QRect(platz, pixmap.size()));
    if (!tipp.isEmpty()) bild->setToolTip(tipp);
    return bild;
}

void Faerben(QLabel* label, const QColor& farbe) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, farbe);
    label->setPalette(palette);
}

namespace {

void Beschriften(QLabel* label, const QString& name, QPoint platz, const QFont& schrift,
                 const QColor& farbe) {
    label->setObjectName(name);
    label->setFont(schrift);
    Faerben(label, farbe);
    label->move(platz);
    label->adjustSize();
}

}  // namespace

QLabel* TextAnlegen(QWidget* eltern, const QString& name, QPoint platz, const QString& text,
                    const QFont& schrift, const QColor& farbe) {
    auto* label = new QLabel(text, eltern);
    Beschriften(label, name, platz, schrift, farbe);
    return label;
}

Verweis::Verweis(QWidget* eltern, const QString& name, QPoint platz, const QString& text,
                 const QFont& schrift, const QColor& farbe)
    : QLabel(text, eltern) {
    Beschriften(this, name, platz, schrift, farbe);
    setCursor(Qt::PointingHandCursor);
}

void Verweis::mouseReleaseEvent(QMouseEvent* ereignis) {
    QLabel::mouseReleaseEvent(ereignis);
    if (ereignis->button() == Qt::LeftButton && rect().contains(ereignis->position().toPoint())) {
        emit geklickt();
    }
}

void Verweis::enterEvent(QEnterEvent* ereignis) {
    QLabel::enterEvent(ereignis);
    emit betreten();
}

void Verweis::leaveEvent(QEvent* ereignis) {
    QLabel::leaveEvent(ereignis);
    emit verlassen();
}

}  // namespace einsiedler
