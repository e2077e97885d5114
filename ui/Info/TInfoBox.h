// The info window "Info": the game's name and picture, a copyright line that opens the author
// window, and the maker's web and mail links, which light up while the pointer is on them.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>

#include "About/TAutor.h"
#include "Hilfefenster.h"

namespace einsiedler {

class TInfoBox : public QDialog {
    Q_OBJECT
  public:
    // `autor` is the author window that the copyright line opens; it is not owned.
    explicit TInfoBox(TAutor* autor, QWidget* eltern = nullptr);

    void InternetClick();
    void MailToClick();
    void InternetMouseEnter();
    void InternetMouseLeave();
    void MailToMouseEnter();
    void MailToMouseLeave();
    // Shows the author window modally above this one.
    void LabelFClick();

    QFrame* Panel1;
    QLabel* RegelnIcon;
    QLabel* LabelProdukt;
    Verweis* LabelF;
    Verweis* Internet;
    Verweis* MailTo;

    // How addresses are opened; tests put a recorder here.
    AdressOeffner Oeffnen = SystemOeffner();

  private:
    TAutor* Autor;
};

}  // namespace einsiedler
