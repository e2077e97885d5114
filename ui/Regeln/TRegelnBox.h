// The rules window "Spielregeln": the rules text, pictures of the start, a jump and the end of
// a game, the English and French boards, and a link to the encyclopedia page on the game.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>

#include "Hilfefenster.h"

namespace einsiedler {

class TRegelnBox : public QDialog {
    Q_OBJECT
  public:
    explicit TRegelnBox(QWidget* eltern = nullptr);

    // Opens the encyclopedia page shown as the caption of `Internet`.
    void InternetClick();

    QFrame* Panel1;
    QPlainTextEdit* MemoRegeln;
    QLabel* RegelnIconLinks;
    QLabel* RegelIconMitte;
    Verweis* Internet;
    QLabel* RegelIconRechts;
    QLabel* LabelInfo;
    QLabel* ImageEnglisch;
    QLabel* Image2;

    // How addresses are opened; tests put a recorder here.
    AdressOeffner Oeffnen = SystemOeffner();
};

}  // namespace einsiedler
