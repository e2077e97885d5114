// The board view `Ausgabe` of the main window: the 9 x 9 grid. It paints the inner cells of
// Brett from the game state alone (Brett, Ziel and the editor flag) and turns presses into a
// signal with the pressed point; what a press means is decided by the main window. It also
// carries the drag of a peg the window has picked up: the lifted peg hidden, the pointer, Esc,
// and the release, asking the window where the peg may land. For play without a mouse it keeps
// a focus frame on one cell: the arrow keys move it, Space asks the window to lift the peg
// under it, and an arrow key then asks to jump the lifted peg that way.
//
// Geometry (widget coordinates): a sunken border of 2 pixels on every side, then 9 cells of
// 50 x 50 pixels with a 1-pixel silver line between two neighbours: cell i starts at
// 2 + 51 * i, so 2 + 9 * 50 + 8 + 2 = 462 pixels in each direction.
#pragma once

#include <QCursor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "board/Brett.h"

namespace einsiedler {

class AusgabeGitter : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Rahmen = 2;
    static constexpr int Zellgroesse = 50;
    static constexpr int Linie = 1;
    static constexpr int Seite = 2 * Rahmen + GitterSeite * Zellgroesse + (GitterSeite - 1) * Linie;

    // The view reads `stand` and `editModus` at every paint; both must outlive it.
    AusgabeGitter(const Spielstand& stand, const bool& editModus, QWidget* eltern = nullptr);
    ~AusgabeGitter() override;

    // The rectangle of grid column x, row y (0 to 8) in widget coordinates.
    static QRect ZellRechteck(int x, int y);
    // Column and row of the cell under `punkt`; none on the border and on the lines.
    static std::optional<QPoint> ZelleBei(QPoint punkt);

    // Redraw of the whole grid, finished before it returns.
    void neuZeichnen();

    // Paints cell `feld` (a board cell number) as an empty hole, for a peg being dragged;
    // -1 for none.
    void setVersteckteZelle(int feld);
    int versteckteZelle() const { return m_versteckt; }

    // The drag of a peg. The pointer shows the drag cursor over a point the check accepts and
    // the forbidden pointer elsewhere; releasing `knopf` reports `abgelegt` for an accepted
    // point, then, as after Esc or the loss of the window, `ziehenBeendet`.
    using Ablagepruefung = std::function<bool(QPoint punkt)>;
    void setAblagePruefung(Ablagepruefung pruefung) { m_ablagePruefung = std::move(pruefung); }
    void setZiehcursor(const QCursor& zeiger) { m_ziehcursor = zeiger; }
    // Hides the peg on board cell `feld` and follows the pointer until `knopf` is released.
    void ZiehenBeginnen(int feld, Qt::MouseButton knopf);
    bool ziehtGerade() const { return m_ziehKnopf != Qt::NoButton; }

    // The cell of the focus frame (grid column and row) and the peg lifted by key (a board
    // cell, -1 for none). The frame shows while the grid has the focus, from the first arrow
    // key or Space on (the first arrow key only shows it) until the next press of the mouse.
    QPoint tastenZelle() const { return m_tastenZelle; }
    void setTastenZelle(QPoint zelle);
    int angehoben() const { return m_angehoben; }
    bool tastenRahmen() const { return m_tastenAktiv && hasFocus(); }
    void setAngehoben(int feld);

  signals:
    // Space on the focus frame's cell; an arrow key while a peg is lifted, with the board cell
    // two steps that way.
    void tasteHeben(int feld);
    void tasteSpringen(int von, int nach);
    void mausGedrueckt(QPoint punkt, Qt::MouseButton knopf, Qt::MouseButtons knoepfe,
                       Qt::KeyboardModifiers tasten, bool doppelklick);
    void abgelegt(QPoint punkt);
    void ziehenBeendet();

  protected:
    bool event(QEvent* ereignis) override;
    void paintEvent(QPaintEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseDoubleClickEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;
    void focusInEvent(QFocusEvent* ereignis) override;
    void focusOutEvent(QFocusEvent* ereignis) override;

  private:
    void ZelleZeichnen(class QPainter& maler, int x, int y) const;
    // Ends the pointer and key handling of a drag; the board is left as it is.
    void ZiehEingabeBeenden();

    const Spielstand& m_stand;
    const bool& m_editModus;
    int m_versteckt = -1;
    QFont m_zahlSchrift;  // the cell numbers: 14 pixels of full height, bold
    Ablagepruefung m_ablagePruefung;
    QCursor m_ziehcursor;
    Qt::MouseButton m_ziehKnopf = Qt::NoButton;  // the button that drags, none when idle
    QPoint m_tastenZelle{GitterSeite / 2, GitterSeite / 2};
    int m_angehoben = -1;
    bool m_tastenAktiv = false;  // the frame shows
};

}  // namespace einsiedler
