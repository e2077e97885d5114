#pragma once

#include <QDialog>

namespace einsiedler {

// Placeholder until the help windows are built.
class TInfoBox : public QDialog {
    Q_OBJECT
public:
    explicit TInfoBox(QWidget* eltern = nullptr);
};

}  // namespace einsiedler
