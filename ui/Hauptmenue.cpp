/*
 * Builds the whole menu in one pass and leaves each item in a member pointer, which stays null
 * until MenueAnlegen() has run. The helpers create an item, give it its object name and hand it
 * back, so that one line per entry fixes name, text, access key and place in the menu. Nothing is
 * connected here; the window attaches its handlers afterwards. A second call would add a second
 * set of items and redirect the pointers to it.
 */
#include "Hauptmenue.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace einsiedler {

namespace {

// Titles are read as UTF-8 because some hold umlauts ("&füllen"); object names are plain ASCII.
QAction* Befehl(QMenu* menue, const char* name, const char* titel) {
    QAction* a = menue->addAction(QString::fromUtf8(titel));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// An item directly on the bar runs at once instead of opening a menu.
QAction* Befehl(QMenuBar* leiste, const char* name, const char* titel) {
    QAction* a = leiste->addAction(QString::fromUtf8(titel));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// With a group the item excludes the others in it, as QActionGroup is exclusive by default; with a
// null group it toggles on its own.
QAction* Auswahl(QMenu* menue, QActionGroup* gruppe, const char* name, const char* titel) {
    QAction* a = Befehl(menue, name, titel);
    a->setCheckable(true);
    if (gruppe) gruppe->addAction(a);
    return a;
}

QMenu* Untermenue(QMenuBar* leiste, const char* name, const char* titel) {
    QMenu* m = leiste->addMenu(QString::fromUtf8(titel));
    m->setObjectName(QString::fromLatin1(name));
    // The menu and its entry on the bar are two objects with one name, so a search by name must
    // also give the type.
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

}  // namespace

void Hauptmenue::MenueAnlegen(QMenuBar* leiste, QObject* eltern) {
    // Narrow items, so that the whole menu fits into one row of the fixed window width.
    leiste->setStyleSheet(
        QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: 2px 4px; }"));

    Feldschablone = Untermenue(leiste, "Feldschablone", "Sch&ablonen");
    SchabloneLaden = Befehl(Feldschablone, "SchabloneLaden", "&Laden");
    SchabloneSpeichern = Befehl(Feldschablone, "SchabloneSpeichern", "&Speichern");
    Feldschablone->addSeparator()->setObjectName(QStringLiteral("N3"));
    SNeu = Befehl(Feldschablone, "SNeu", "&Neu");
    Fertig = Befehl(Feldschablone, "Fertig", "&Fertig");

    Stellungen = Untermenue(leiste, "Stellungen", "&Stellungen");
    StellungLaden = Befehl(Stellungen, "StellungLaden", "&Laden");
    StellungSpeichern = Befehl(Stellungen, "StellungSpeichern", "&Speichern");

    Start = Befehl(leiste, "Start", "&Start");

    Feldeingabe = Untermenue(leiste, "Feldeingabe", "&Feld belegen");
    // Each set of radio items needs its own group; in a shared one, choosing a variant would clear
    // the mark of Fuellen or Leeren.
    auto* fuellGruppe = new QActionGroup(eltern);
    Fuellen = Auswahl(Feldeingabe, fuellGruppe, "Fuellen", "&füllen");
    Leeren = Auswahl(Feldeingabe, fuellGruppe, "Leeren", "&leeren");
    // A new group has no item checked, so the starting choice is set here.
    Leeren->setChecked(true);

    Variante = Untermenue(leiste, "Variante", "&Variante");
    auto* variantenGruppe = new QActionGroup(eltern);
    AsmVersion = Auswahl(Variante, variantenGruppe, "AsmVersion", "&Assembler");
    Delphi = Auswahl(Variante, variantenGruppe, "Delphi", "&Delphi");
    Mensch = Auswahl(Variante, variantenGruppe, "Mensch", "&Mensch");
    Schnell = Auswahl(Variante, variantenGruppe, "Schnell", "&Schnell");
    Delphi->setChecked(true);

    Zieleingabe = Untermenue(leiste, "Zieleingabe", "&Zieleingabe");
    aktiv = Auswahl(Zieleingabe, nullptr, "aktiv", "aktiv");

    Demo = Befehl(leiste, "Demo", "&Demo");
    Back = Befehl(leiste, "Back", "&Zurück");
    Back->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));

    Hilfe = Untermenue(leiste, "Hilfe", "&Hilfe");
    Regeln = Befehl(Hilfe, "Regeln", "&Regeln");
    Hilfe->addSeparator()->setObjectName(QStringLiteral("N2"));
    Info = Befehl(Hilfe, "Info", "&Info");
    // The hint of a game by hand: enabled while the position is known to be solvable.
    Hilfe->addSeparator()->setObjectName(QStringLiteral("N4"));
    Tipp = Befehl(Hilfe, "Tipp", "&Tipp");
    Tipp->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    // Disabling the action also switches off its Ctrl+T shortcut.
    Tipp->setEnabled(false);
}

}  // namespace einsiedler
