// The author window "Der Autor": one picture, the hermit's hut, with a one-word tooltip.
#pragma once

#include <QDialog>
#include <QLabel>

namespace einsiedler {

class TAutor : public QDialog {
    Q_OBJECT
  public:
    explicit TAutor(QWidget* eltern = nullptr);

    QLabel* Image1;
};

}  // namespace einsiedler
