// The main menu of the window: its items named by role, with their object names, texts and
// access keys, and the marks they start with. The window inherits it, as a window inherits the
// form a designer drew, and wires each item to its handler.
#pragma once

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace einsiedler {

struct Hauptmenue {
    QMenu *Feldschablone = nullptr, *Stellungen = nullptr, *Feldeingabe = nullptr,
          *Variante = nullptr, *Zieleingabe = nullptr, *Hilfe = nullptr;
    QAction *SchabloneLaden = nullptr, *SchabloneSpeichern = nullptr, *SNeu = nullptr,
            *Fertig = nullptr;
    QAction *StellungLaden = nullptr, *StellungSpeichern = nullptr;
    QAction* Start = nullptr;
    QAction *Fuellen = nullptr, *Leeren = nullptr;
    QAction *AsmVersion = nullptr, *Delphi = nullptr, *Mensch = nullptr, *Schnell = nullptr;
    QAction* aktiv = nullptr;
    QAction *Demo = nullptr, *Back = nullptr;
    QAction *Regeln = nullptr, *Info = nullptr, *Tipp = nullptr;

    // Fills `leiste`; the groups of the radio items become children of `eltern`.
    void MenueAnlegen(QMenuBar* leiste, QObject* eltern);
};

}  // namespace einsiedler
