#pragma once

#include <QDialog>

namespace einsiedler {

// Placeholder until the help windows are built.
class TAutor : public QDialog {
    Q_OBJECT
public:
    explicit TAutor(QWidget* eltern = nullptr);
};

}  // namespace einsiedler
