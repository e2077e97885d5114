/*
 * Turns a message type and a set of buttons into a modal Qt box and translates the button clicked
 * back into a Knopf. StandardKnopf() picks the button for Enter, and its result also serves Esc
 * when the set has no Nein.
 */
#include "Meldungen.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace einsiedler {

// The order of the list is the precedence: Ja with Nein gives Ja. Nein is chosen only when none of
// the listed buttons is present, and an empty set gives Keiner.
Knopf StandardKnopf(Knoepfe knoepfe) {
    for (Knopf k : {Knopf::OK, Knopf::Ja, Knopf::Wiederholen})
        if (knoepfe.testFlag(k)) return k;
    return knoepfe.testFlag(Knopf::Nein) ? Knopf::Nein : Knopf::Keiner;
}

Knopf QtMeldungen::zeigen(MeldungsArt art, const QString& text, Knoepfe knoepfe) {
    QMessageBox box;
    switch (art) {
        case MeldungsArt::Fehler:
            box.setWindowTitle(QStringLiteral("Fehler"));
            box.setIcon(QMessageBox::Critical);
            break;
        case MeldungsArt::Warnung:
            box.setWindowTitle(QStringLiteral("Warnung"));
            box.setIcon(QMessageBox::Warning);
            break;
        case MeldungsArt::Information:
            box.setWindowTitle(QStringLiteral("Informationen"));
            box.setIcon(QMessageBox::Information);
            break;
        case MeldungsArt::Bestaetigung:
            box.setWindowTitle(QStringLiteral("Bestätigen"));
            box.setIcon(QMessageBox::Question);
            break;
    }
    box.setText(text);

    // The buttons carry their own texts, so they stay German whatever translation Qt has loaded.
    const struct {
        Knopf knopf;
        const char* text;
        QMessageBox::ButtonRole rolle;
    } arten[] = {
        {Knopf::OK, "OK", QMessageBox::AcceptRole},
        {Knopf::Ja, "&Ja", QMessageBox::YesRole},
        {Knopf::Nein, "&Nein", QMessageBox::NoRole},
        {Knopf::Wiederholen, "&Wiederholen", QMessageBox::AcceptRole},
    };
    const Knopf standard = StandardKnopf(knoepfe);
    // Remembers which Knopf each button stands for. The box owns the buttons, so the pointers hold
    // only as long as it lives.
    QList<QPair<QAbstractButton*, Knopf>> knoepfeDerBox;
    for (const auto& a : arten) {
        if (!knoepfe.testFlag(a.knopf)) continue;
        QPushButton* b = box.addButton(QString::fromUtf8(a.text), a.rolle);
        knoepfeDerBox.append({b, a.knopf});
        if (a.knopf == standard) box.setDefaultButton(b);
    }
    // Esc and the close box answer No in a question, else the only button.
    for (const auto& [b, k] : knoepfeDerBox)
        if (k == (knoepfe.testFlag(Knopf::Nein) ? Knopf::Nein : standard)) box.setEscapeButton(b);

    // The size must be settled first, since the centring below is computed from it.
    box.adjustSize();
    if (QScreen* schirm = QGuiApplication::primaryScreen())
        box.move(schirm->availableGeometry().center() - box.rect().center());
    box.exec();

    for (const auto& [b, k] : knoepfeDerBox)
        if (box.clickedButton() == b) return k;
    // Reached with an empty set: Qt then adds an OK button of its own, which is not in the list.
    return Knopf::Keiner;
}

}  // namespace einsiedler
