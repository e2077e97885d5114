// The desktop program: creates the five windows, shows the main window and runs until the
// close question of the main window is answered Yes.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "Meldungen.h"
#include "Schriften.h"
#include "TSoli.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    einsiedler::SchriftenEinrichten();
    // The game speaks German whatever the desktop's language, Qt's own dialogs included.
    QTranslator qtTexte;
    if (qtTexte.load(QStringLiteral("qtbase_de"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexte);
    // The main window decides when the program ends, whatever other window is still open.
    app.setQuitOnLastWindowClosed(false);

    einsiedler::QtMeldungen meldungen;
    einsiedler::Programmfenster fenster(meldungen);
    QObject::connect(&fenster.Soli, &einsiedler::TSoli::ProgrammEnde, &app,
                     &QCoreApplication::quit);
    fenster.Soli.show();
    return app.exec();
}
