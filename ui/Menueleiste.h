// The main window's menu bar. An access key that several items of the bar share (Alt+S for
// "&Stellungen" and "&Start", Alt+Z for "&Zieleingabe" and "&Zurück") only moves the
// highlight from one of them to the next, as the platform the game comes from does; Enter
// then opens or runs the highlighted item. A key that names one item works as before.
#pragma once

#include <QMenuBar>

namespace einsiedler {

class Menueleiste : public QMenuBar {
    Q_OBJECT
  public:
    using QMenuBar::QMenuBar;

  protected:
    bool event(QEvent* ereignis) override;
};

}  // namespace einsiedler
