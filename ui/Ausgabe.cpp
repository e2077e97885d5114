#include "Ausgabe.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "Schriften.h"

namespace einsiedler {

namespace {

const QColor Oliv(128, 128, 0);
const QColor Rot(255, 0, 0);
const QColor Schwarz(0, 0, 0);
const QColor Limone(0, 255, 0);
const QColor Weiss(255, 255, 255);
const QColor Silber(192, 192, 192);
const QColor Dunkelgrau(128, 128, 128);

// A filled disc in the cell's box inset `rand` pixels on every side, outlined in the silver of the
// grid lines.
void Scheibe(QPainter& maler, QRect zelle, int rand, const QColor& farbe) {
    maler.setPen(QPen(Silber, 1));
    maler.setBrush(farbe);
    // With a 1-pixel pen the outline covers width + 1 pixels: the disc ends at R - rand - 1.
    maler.drawEllipse(zelle.adjusted(rand, rand, -rand - 1, -rand - 1));
}

}  // namespace

AusgabeGitter::AusgabeGitter(const Spielstand& stand, const bool& editModus, QWidget* eltern)
    : QWidget(eltern),
      m_stand(stand),
      m_editModus(editModus),
      m_zahlSchrift(SchriftMitZellhoehe(QStringLiteral("MS Sans Serif"), 14, true)) {
    setFixedSize(Seite, Seite);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Keine Schablone geladen!"));
    setFocusPolicy(Qt::StrongFocus);
    setFont(Schrift(QStringLiteral("MS Sans Serif"), 11));
}

AusgabeGitter::~AusgabeGitter() {
    ZiehEingabeBeenden();
}

QRect AusgabeGitter::ZellRechteck(int x, int y) {
    return QRect(Rahmen + x * (Zellgroesse + Linie), Rahmen + y * (Zellgroesse + Linie),
                 Zellgroesse, Zellgroesse);
}

std::optional<QPoint> AusgabeGitter::ZelleBei(QPoint punkt) {
    const int px = punkt.x() - Rahmen;
    const int py = punkt.y() - Rahmen;
    const int schritt = Zellgroesse + Linie;
    if (px < 0 || py < 0) return std::nullopt;
    const int x = px / schritt;
    const int y = py / schritt;
    if (x >= GitterSeite || y >= GitterSeite) return std::nullopt;
    if (px % schritt >= Zellgroesse || py % schritt >= Zellgroesse) return std::nullopt;
    return QPoint(x, y);
}

void AusgabeGitter::neuZeichnen() {
    repaint();
}

void AusgabeGitter::setVersteckteZelle(int feld) {
    m_versteckt = feld;
}

void AusgabeGitter::setTastenZelle(QPoint zelle) {
    m_tastenZelle = QPoint(std::clamp(zelle.x(), 0, GitterSeite - 1),
                           std::clamp(zelle.y(), 0, GitterSeite - 1));
    update();
}

void AusgabeGitter::setAngehoben(int feld) {
    m_angehoben = feld;
    update();
}

void AusgabeGitter::keyPressEvent(QKeyEvent* e) {
    const bool vorher = m_tastenAktiv;
    int dx = 0, dy = 0;
    switch (e->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        case Qt::Key_Space:
            m_tastenAktiv = true;
            emit tasteHeben(GitterZelle(m_tastenZelle.x(), m_tastenZelle.y()));
            update();
            return;
        case Qt::Key_Escape:
            if (m_angehoben < 0) break;
            setAngehoben(-1);
            return;
        default: break;
    }
    if (dx == 0 && dy == 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The first arrow key only shows the frame where it stands.
    m_tastenAktiv = true;
    if (!vorher) {
        update();
        return;
    }
    if (m_angehoben >= 0) {
        emit tasteSpringen(m_angehoben, m_angehoben + 2 * (dx + dy * BrettBreite));
        return;
    }
    setTastenZelle(m_tastenZelle + QPoint(dx, dy));
}

void AusgabeGitter::paintEvent(QPaintEvent*) {
    QPainter maler(this);
    const int s = Seite;
    // Sunken border: dark outer and black inner edge at the top left, white outer and
    // silver inner edge at the bottom right.
    maler.fillRect(0, 0, s, 1, Dunkelgrau);
    maler.fillRect(0, 0, 1, s, Dunkelgrau);
    maler.fillRect(1, 1, s - 2, 1, Schwarz);
    maler.fillRect(1, 1, 1, s - 2, Schwarz);
    maler.fillRect(0, s - 1, s, 1, Weiss);
    maler.fillRect(s - 1, 0, 1, s, Weiss);
    maler.fillRect(1, s - 2, s - 2, 1, Silber);
    maler.fillRect(s - 2, 1, 1, s - 2, Silber);
    // The lines: the inside is silver, the cells cover all but the gaps between them.
    maler.fillRect(Rahmen, Rahmen, s - 2 * Rahmen, s - 2 * Rahmen, Silber);

    for (int y = 0; y < GitterSeite; ++y)
        for (int x = 0; x < GitterSeite; ++x)
            ZelleZeichnen(maler, x, y);

    // The keyboard's marks: a white frame round the peg lifted by key, a dashed one round the
    // focus cell, both only while the keys reach the grid and once a key has been used there.
    if (!hasFocus() || !m_tastenAktiv) return;
    maler.setBrush(Qt::NoBrush);
    if (m_angehoben >= 0) {
        maler.setPen(QPen(Weiss, 4));
        maler.drawRect(ZellRechteck(m_angehoben % BrettBreite - 2, m_angehoben / BrettBreite - 2)
                           .adjusted(3, 3, -3, -3));
    }
    maler.setPen(QPen(Weiss, 2, Qt::DashLine));
    maler.drawRect(ZellRechteck(m_tastenZelle.x(), m_tastenZelle.y()).adjusted(1, 1, -2, -2));
}

void AusgabeGitter::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void AusgabeGitter::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void AusgabeGitter::ZelleZeichnen(QPainter& maler, int x, int y) const {
    const QRect zelle = ZellRechteck(x, y);
    const int c = GitterZelle(x, y);
    const std::uint8_t v = c == m_versteckt ? Leer : m_stand.Brett[c];
    const bool istZiel = m_stand.Ziel != 0 && c == m_stand.Ziel;

    if (v == Leer) {
        maler.fillRect(zelle, Oliv);
        if (istZiel) Scheibe(maler, zelle, 8, Limone);
        return;
    }
    if (v == Rand) {
        maler.fillRect(zelle, Rot);
        return;
    }
    // A peg, or any other code.
    maler.fillRect(zelle, Oliv);
    if (m_editModus) return;
    Scheibe(maler, zelle, 2, Schwarz);
    if (istZiel) Scheibe(maler, zelle, 8, Limone);

    const QString zahl = QString::number(c);
    const QFontMetrics masse(m_zahlSchrift);
    const QPoint ecke = zelle.topLeft() + QPoint(c < 100 ? 18 : 14, 18);
    const QRect textFeld(ecke, QSize(masse.horizontalAdvance(zahl), masse.height()));
    maler.fillRect(textFeld, istZiel ? Limone : Schwarz);  // opaque text background
    maler.setFont(m_zahlSchrift);
    maler.setPen(Weiss);
    maler.drawText(textFeld, Qt::AlignLeft | Qt::AlignTop, zahl);
}

void AusgabeGitter::ZiehenBeginnen(int feld, Qt::MouseButton knopf) {
    ZiehEingabeBeenden();  // keeps the stack of override cursors balanced
    setVersteckteZelle(feld);
    neuZeichnen();
    m_ziehKnopf = knopf;
    // Esc reaches the grid: the press has given it the focus.
    setFocus(Qt::MouseFocusReason);
    // The start cell itself never takes the peg.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
}

void AusgabeGitter::ZiehEingabeBeenden() {
    if (!ziehtGerade()) return;
    m_ziehKnopf = Qt::NoButton;
    QGuiApplication::restoreOverrideCursor();
}

bool AusgabeGitter::event(QEvent* e) {
    // Esc cancels the drag; so does losing the window to another one, which would take the
    // button's release away from the grid.
    if (ziehtGerade()) {
        const bool esc =
            e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
        if (esc || e->type() == QEvent::WindowDeactivate) {
            ZiehEingabeBeenden();
            emit ziehenBeendet();
            if (esc) return true;
        }
    }
    return QWidget::event(e);
}

void AusgabeGitter::mousePressEvent(QMouseEvent* e) {
    if (m_tastenAktiv) {
        m_tastenAktiv = false;  // the mouse plays now: the frame goes until the next key
        update();
    }
    emit mausGedrueckt(e->position().toPoint(), e->button(), e->buttons(), e->modifiers(), false);
}

void AusgabeGitter::mouseDoubleClickEvent(QMouseEvent* e) {
    emit mausGedrueckt(e->position().toPoint(), e->button(), e->buttons(), e->modifiers(), true);
}

void AusgabeGitter::mouseMoveEvent(QMouseEvent* e) {
    if (!ziehtGerade()) return;
    const bool nimmt = m_ablagePruefung && m_ablagePruefung(e->position().toPoint());
    QGuiApplication::changeOverrideCursor(nimmt ? m_ziehcursor : QCursor(Qt::ForbiddenCursor));
}

void AusgabeGitter::mouseReleaseEvent(QMouseEvent* e) {
    if (!ziehtGerade() || e->button() != m_ziehKnopf) return;
    const QPoint punkt = e->position().toPoint();
    // The pointer is given back before the drop, which may show a message box.
    ZiehEingabeBeenden();
    if (m_ablagePruefung && m_ablagePruefung(punkt)) emit abgelegt(punkt);
    emit ziehenBeendet();
}

}  // namespace einsiedler
