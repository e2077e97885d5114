#include "Zugdemo/TZuganzeige.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "Fensterplatz.h"
#include "Schriften.h"
#include "Symbol.h"
#include "Zugdemo/Drehfeld.h"

namespace einsiedler {

TZuganzeige::TZuganzeige(QWidget* hauptfenster)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_hauptfenster(hauptfenster) {
    setWindowTitle(QStringLiteral("Zuganzeige"));
    setWindowIcon(ProgrammSymbol());
    setFont(Schrift(QStringLiteral("Tahoma"), 11));
    QPalette farben = palette();
    farben.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(farben);
    setAutoFillBackground(true);

    Anzeige = new QPlainTextEdit(this);
    Anzeige->setObjectName(QStringLiteral("Anzeige"));
    Anzeige->setGeometry(16, 16, 260, 240);
    Anzeige->setFont(Schrift(QStringLiteral("Courier New"), 13, true));
    Anzeige->setReadOnly(true);
    Anzeige->setLineWrapMode(QPlainTextEdit::NoWrap);
    Anzeige->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Anzeige->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Anzeige->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A list to read, not a text to edit: no text cursor, and the selection shows only while
    // the memo has the focus (without it Qt paints it in the inactive highlight).
    Anzeige->setCursorWidth(0);
    QPalette memoFarben = Anzeige->palette();
    memoFarben.setBrush(QPalette::Inactive, QPalette::Highlight,
                        memoFarben.brush(QPalette::Inactive, QPalette::Base));
    memoFarben.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                        memoFarben.brush(QPalette::Inactive, QPalette::Text));
    Anzeige->setPalette(memoFarben);

    LabelV = new QLabel(QStringLiteral("Verzögerung"), this);
    LabelV->setObjectName(QStringLiteral("LabelV"));
    LabelV->setGeometry(16, 271, 72, 13);
    LabelV->setFont(Schrift(QStringLiteral("MS Sans Serif"), 11, true));

    VerZoe = new Drehfeld(10, 2000, 50, 500, 4, this);
    VerZoe->setObjectName(QStringLiteral("VerZoe"));
    VerZoe->setGeometry(95, 268, 72, 22);
    VerZoe->setFont(Schrift(QStringLiteral("MS Sans Serif"), 11, true));
    connect(VerZoe, &Drehfeld::textGeaendert, this, &TZuganzeige::VerZoeChange);

    setTabOrder(Anzeige, VerZoe);
    HoeheAnwenden();
    // In place before the window manager sees the window, and again once its frame is known.
    new Platzierer(
        *this, [this] { FormActivate(); }, true);
}

void TZuganzeige::zeigen() {
    show();
    raise();
    activateWindow();
    // Activation may never come (without a window manager, or when it keeps the focus
    // elsewhere); stand beside the main window anyway.
    FormActivate();
}

void TZuganzeige::verbergen() {
    hide();
}

void TZuganzeige::hoeheSetzen(Hoehe hoehe) {
    m_hoehe = hoehe;
    HoeheAnwenden();
}

void TZuganzeige::HoeheAnwenden() {
    // The frame is whatever the window manager draws; only the client area is set.
    const QWidget* unten = m_hoehe == HoeheGanz ? static_cast<QWidget*>(VerZoe) : Anzeige;
    const int innen = unten->geometry().bottom() + 1 + UntererRand;
    if (size() != QSize(Breite, innen)) setFixedSize(Breite, innen);
}

void TZuganzeige::leeren() {
    m_zeilen.clear();
    Anzeige->clear();
}

void TZuganzeige::zeileAnfuegen(const QString& text) {
    QTextCursor zeiger(Anzeige->document());
    zeiger.movePosition(QTextCursor::End);
    if (!m_zeilen.isEmpty()) zeiger.insertBlock();
    zeiger.insertText(text);
    m_zeilen.append(text);
}

void TZuganzeige::letzteZeileLoeschen() {
    if (m_zeilen.isEmpty()) return;
    m_zeilen.removeLast();
    if (m_zeilen.isEmpty()) {
        Anzeige->clear();
        return;
    }
    QTextCursor zeiger(Anzeige->document());
    zeiger.movePosition(QTextCursor::End);
    const QTextBlock letzter = Anzeige->document()->lastBlock();
    // From the end of the line before (its break included) to the end of the text.
    zeiger.setPosition(letzter.position() - 1, QTextCursor::KeepAnchor);
    zeiger.removeSelectedText();
}

QString TZuganzeige::zeile(int k) const {
    return k >= 0 && k < m_zeilen.size() ? m_zeilen.at(k) : QString();
}

int TZuganzeige::DokumentPosition(int position) const {
    // The memo separates lines by one character; a position inside a break maps to the end of
    // the line before it.
    int anfang = 0;
    int dokument = 0;
    for (const QString& z : m_zeilen) {
        if (position <= anfang + z.size()) return dokument + std::max(0, position - anfang);
        if (position < anfang + z.size() + 2) return dokument + static_cast<int>(z.size());
        anfang += static_cast<int>(z.size()) + 2;
        dokument += static_cast<int>(z.size()) + 1;
    }
    return std::max(0, Anzeige->document()->characterCount() - 1);
}

void TZuganzeige::markieren(int start, int laenge) {
    QTextCursor zeiger(Anzeige->document());
    zeiger.setPosition(DokumentPosition(start));
    zeiger.setPosition(DokumentPosition(start + std::max(0, laenge)), QTextCursor::KeepAnchor);
    Anzeige->setTextCursor(zeiger);
    Anzeige->ensureCursorVisible();
}

QString TZuganzeige::markierterText() const {
    return Anzeige->textCursor().selectedText();
}

void TZuganzeige::fokus() {
    if (isVisible() && !isActiveWindow()) activateWindow();
    Anzeige->setFocus();
}

void TZuganzeige::neuZeichnen() {
    Anzeige->viewport()->repaint();
}

int TZuganzeige::verzoegerungsWert() const {
    return VerZoe->wert();
}

bool TZuganzeige::event(QEvent* ereignis) {
    if (ereignis->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(ereignis);
}

void TZuganzeige::FormActivate() {
    if (!m_hauptfenster) return;
    const QRect haupt = Aussenrechteck(*m_hauptfenster);
    AussenEckeSetzen(*this, QPoint(haupt.right() + 1 + 16, haupt.top()));
}

void TZuganzeige::VerZoeChange() {
    if (VerZoe->text().isEmpty()) VerZoe->setText(QStringLiteral("500"));  // runs this again
    emit verzoegerungGeaendert(VerZoe->wert());
    Anzeige->setFocus();
    // Losing the focus limits the value; when this window is not active no focus change
    // happens, so limit it here as well.
    VerZoe->begrenzen();
}

}  // namespace einsiedler
