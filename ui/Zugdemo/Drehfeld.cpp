/*
 * The text of the line edit is the only state: the value is parsed from it on demand, and typing,
 * stepping and limiting all go through it, so each change of the text emits textGeaendert.
 */
#include "Zugdemo/Drehfeld.h"

#include <QLineEdit>
#include <QLocale>
#include <algorithm>

namespace einsiedler {

Drehfeld::Drehfeld(int kleinster, int groesster, int schritt, int anfang, int laenge,
                   QWidget* eltern)
    : QAbstractSpinBox(eltern), m_kleinster(kleinster), m_groesster(groesster), m_schritt(schritt) {
    lineEdit()->setMaxLength(laenge);
    lineEdit()->setText(QString::number(anfang));
    connect(lineEdit(), &QLineEdit::textChanged, this, &Drehfeld::textGeaendert);
}

int Drehfeld::wert() const {
    bool ganzzahl = false;
    const int w = text().toInt(&ganzzahl);
    return ganzzahl ? w : m_kleinster;
}

void Drehfeld::setText(const QString& text) {
    lineEdit()->setText(text);
}

void Drehfeld::begrenzen() {
    const int w = wert();
    const int begrenzt = std::clamp(w, m_kleinster, m_groesster);
    // Text that is no number stays as it is, since wert() then gives the lowest value, which is in
    // range.
    if (begrenzt != w) setText(QString::number(begrenzt));
}

void Drehfeld::stepBy(int schritte) {
    // Widened so that a large typed number cannot overflow; with step 50 and limit 2000, 1990 goes
    // up to 2040 and is written as 2000.
    const long long neu =
        static_cast<long long>(wert()) + static_cast<long long>(schritte) * m_schritt;
    setText(QString::number(std::clamp<long long>(neu, m_kleinster, m_groesster)));
}

QValidator::State Drehfeld::validate(QString& text, int&) const {
    if (text.size() > lineEdit()->maxLength()) return QValidator::Invalid;
    const QString dezimal = QLocale().decimalPoint();
    for (const QChar z : text) {
        // Order is not checked: "5-3" passes and reads as the lowest value.
        if ((z >= u'0' && z <= u'9') || z == u'+' || z == u'-' || dezimal.contains(z)) continue;
        return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled Drehfeld::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

void Drehfeld::focusOutEvent(QFocusEvent* ereignis) {
    // Limited first, so editingFinished from the base class finds the final text.
    begrenzen();
    QAbstractSpinBox::focusOutEvent(ereignis);
}

}  // namespace einsiedler
