#pragma once

#include <QDialog>

namespace einsiedler {

// Placeholder until the help windows are built.
class TRegelnBox : public QDialog {
    Q_OBJECT
public:
    explicit TRegelnBox(QWidget* eltern = nullptr);
};

}  // namespace einsiedler
