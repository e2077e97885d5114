// A number field with up and down arrows whose value is simply its text read as a whole
// number (the lowest value when the text is none), not limited while it is typed. The arrows
// step from that value and write the limited result; the field limits an out-of-range value
// when it loses the focus, or when asked to.
#pragma once

#include <QAbstractSpinBox>

namespace einsiedler {

class Drehfeld : public QAbstractSpinBox {
    Q_OBJECT
  public:
    Drehfeld(int kleinster, int groesster, int schritt, int anfang, int laenge,
             QWidget* eltern = nullptr);

    int wert() const;
    int kleinster() const { return m_kleinster; }
    int groesster() const { return m_groesster; }
    void setText(const QString& text);
    // Writes the limited value back as text when the value lies outside the range.
    void begrenzen();

    void stepBy(int schritte) override;
    QValidator::State validate(QString& text, int& position) const override;

  signals:
    void textGeaendert();

  protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* ereignis) override;

  private:
    int m_kleinster, m_groesster, m_schritt;
};

}  // namespace einsiedler
