#include "Info/TInfoBox.h"

#include <QWindow>

#include "Schriften.h"

namespace einsiedler {

namespace {

// Each address serves as the caption of its link and as the base of what a click opens, so the two
// cannot drift apart.
const char* const webAdresse = "http://einsiedler.example.org";
const char* const mailAdresse = "einsiedler@example.org";

// Used when the links are created and again when the pointer leaves them, so that they return to
// their first colour.
const QColor aqua(0, 255, 255);
const QColor weiss(255, 255, 255);

// The links start at 12 points (16 pixels at 96 dots per inch).
QFont VerweisSchrift() {
    QFont schrift(QStringLiteral("MS Sans Serif"));
    // Zuruecksetzen() sets the same 12 points; a change here must be made there too, or a link
    // would change size after the first visit of the pointer.
    schrift.setPointSize(12);
    schrift.setBold(true);
    return schrift;
}

// Style, colour, size: in this order, each step applied on its own.
void Hervorheben(QLabel* label) {
    QFont schrift = label->font();
    schrift.setBold(true);
    schrift.setUnderline(true);
    label->setFont(schrift);
    Faerben(label, QColor(0, 255, 0));
    schrift.setPointSize(14);
    label->setFont(schrift);
    // No layout manages the label, so it must be resized by hand or the 14 point text would be cut
    // off. It grows from its top left corner, which stays in place.
    label->adjustSize();
}

// Undoes Hervorheben(). The colour is a parameter because the two links rest in different ones;
// bold stays on in both states.
void Zuruecksetzen(QLabel* label, const QColor& farbe) {
    QFont schrift = label->font();
    schrift.setBold(true);
    schrift.setUnderline(false);
    label->setFont(schrift);
    Faerben(label, farbe);
    schrift.setPointSize(12);
    label->setFont(schrift);
    label->adjustSize();
}

}  // namespace

TInfoBox::TInfoBox(TAutor* autor, QWidget* eltern) : QDialog(eltern), Autor(autor) {
    HilfefensterEinrichten(*this, QStringLiteral("Info"), QSize(344, 304));
    // The labels are children of the panel and the panel is a child of the window, so Qt deletes
    // them all. Label positions count from the panel's corner: (83, 42) on it is (99, 50) in the
    // window.
    Panel1 = PanelAnlegen(this, QRect(16, 8, 313, 281));

    RegelnIcon = BildAnlegen(Panel1, QStringLiteral("RegelnIcon"), QPoint(83, 42),
                             QStringLiteral(":/bilder/RegelnIcon.png"), QString());
    LabelProdukt = TextAnlegen(
        Panel1, QStringLiteral("LabelProdukt"), QPoint(93, 16), QStringLiteral("Einsiedlerspiel"),
        Schrift(QStringLiteral("MS Sans Serif"), 16, true), QColor(255, 0, 0));
    LabelF = new Verweis(Panel1, QStringLiteral("LabelF"), QPoint(108, 187),
                         QStringLiteral("© Einsiedlerspiel-Projekt"),
                         Schrift(QStringLiteral("MS Sans Serif"), 11, true), Qt::black);
    Internet = new Verweis(Panel1, QStringLiteral("Internet"), QPoint(48, 208),
                           QString::fromLatin1(webAdresse), VerweisSchrift(), aqua);
    MailTo = new Verweis(Panel1, QStringLiteral("MailTo"), QPoint(72, 240),
                         QString::fromLatin1(mailAdresse), VerweisSchrift(), weiss);

    connect(LabelF, &Verweis::geklickt, this, &TInfoBox::LabelFClick);
    connect(Internet, &Verweis::geklickt, this, &TInfoBox::InternetClick);
    connect(Internet, &Verweis::betreten, this, &TInfoBox::InternetMouseEnter);
    connect(Internet, &Verweis::verlassen, this, &TInfoBox::InternetMouseLeave);
    connect(MailTo, &Verweis::geklickt, this, &TInfoBox::MailToClick);
    connect(MailTo, &Verweis::betreten, this, &TInfoBox::MailToMouseEnter);
    connect(MailTo, &Verweis::verlassen, this, &TInfoBox::MailToMouseLeave);
}

void TInfoBox::InternetClick() {
    Oeffnen(QUrl(QString::fromLatin1(webAdresse)));
}

void TInfoBox::MailToClick() {
    Oeffnen(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(mailAdresse) +
                 QStringLiteral("?subject=Probieren")));
}

void TInfoBox::InternetMouseEnter() {
    Hervorheben(Internet);
}

void TInfoBox::InternetMouseLeave() {
    Zuruecksetzen(Internet, aqua);
}

void TInfoBox::MailToMouseEnter() {
    Hervorheben(MailTo);
}

void TInfoBox::MailToMouseLeave() {
    Zuruecksetzen(MailTo, weiss);
}

void TInfoBox::LabelFClick() {
    // Tie the author window to this one, so that it stays above it whoever its parent is.
    Autor->winId();
    // winId() is called for its side effect: it creates the native window. Before that
    // windowHandle() is null, so both calls must come before the transient parent is set.
    winId();
    Autor->windowHandle()->setTransientParent(windowHandle());
    Autor->exec();
}

}  // namespace einsiedler
