// The desktop program: chooses the folder it works in, creates the five windows, shows the main
// window, opens the files named on the command line and runs until the close question of the
// main window is answered Yes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <string>

#include "Meldungen.h"
#include "Schriften.h"
#include "TSoli.h"
#include "files/Datei.h"
#include "files/Datenordner.h"
#include "files/Tabellendatei.h"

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

    // Started from the menu, the program works in the user's data folder of the game; the
    // window records the current folder as its start folder.
    const QString aufrufordner = QDir::currentPath();
    std::string ordnerFehler;
    try {
        const auto start = einsiedler::StartordnerWaehlen(
            QFile::encodeName(aufrufordner).toStdString(),
            einsiedler::Datenordner(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
            einsiedler::Beispielordner(
                QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()));
        QDir::setCurrent(QFile::decodeName(start.c_str()));
    } catch (const einsiedler::DateiFehler& fehler) {
        ordnerFehler = fehler.what();  // the program works in the folder it was called in
    }

    einsiedler::QtMeldungen meldungen;
    einsiedler::Programmfenster fenster(meldungen);
    QObject::connect(&fenster.Soli, &einsiedler::TSoli::ProgrammEnde, &app,
                     &QCoreApplication::quit);
    // The cache folder holds the tables of solvable positions and the layers of a count by
    // layers that go beyond the memory.
    fenster.Soli.LoesungstabellenEinschalten(einsiedler::Cacheordner());
    fenster.Soli.SchnellvorgabenSetzen({.plattenOrdner = einsiedler::Cacheordner()});
    fenster.Soli.show();
    // Qt has taken its own options out of the arguments; the rest name files.
    QStringList dateien = app.arguments();
    dateien.removeFirst();
    QTimer::singleShot(0, &fenster.Soli, [&] {
        if (!ordnerFehler.empty())
            fenster.Soli.Meldung(einsiedler::MeldungsArt::Fehler,
                                 QString::fromStdString(ordnerFehler), einsiedler::Knopf::OK);
        fenster.Soli.StartdateienOeffnen(dateien, aufrufordner);
    });
    return app.exec();
}
