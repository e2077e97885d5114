// Shared frame of the set-up and play tests: the five windows with scripted messages and
// dialogs, started in a fresh temporary folder, and helpers for presses on grid cells.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string_view>

#include "Schriften.h"
#include "TSoli.h"
#include "bench/Stellungsliste.h"
#include "tests/ui/Attrappen.h"
#include "ui/Dialoge.h"

namespace einsiedler {

inline QByteArray Lesen(const QString& datei) {
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The English board of 33 holes as written to a template file: the sample template's bytes.
inline QByteArray EnglischFld() {
    return Lesen(QString::fromStdString(stellungen::VorlagenDatei("Englisch")));
}

// The holes of the sample template Schablonen/<name>.fld, in the order of their cells.
inline QList<int> Loecher(std::string_view name) {
    const Spielstand vorlage = stellungen::Vorlage(name, false);
    QList<int> loecher;
    for (int feld = 0; feld < BrettZellen; ++feld)
        if (vorlage.Schablone[feld] == Stein) loecher << feld;
    return loecher;
}

inline void Schreiben(const QString& datei, const QByteArray& inhalt) {
    QDir().mkpath(QFileInfo(datei).path());
    QFile f(datei);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(inhalt);
}

// A shape of the holes `loecher`, laid out empty, with pegs on `steine`; set in code on the
// game state, without a template file.
inline void Stellung(Spielstand& s, const QList<int>& loecher, const QList<int>& steine) {
    s.Schablone.fill(Rand);
    for (int f : loecher)
        s.Schablone[f] = Stein;
    GrenzenBestimmen(s);
    SchabloneAufBrett(s, false);
    for (int f : steine)
        s.Brett[f] = Stein;
}

// The centre of board cell `feld` in the grid's coordinates.
inline QPoint Mitte(int feld) {
    return AusgabeGitter::ZellRechteck(feld % BrettBreite - 2, feld / BrettBreite - 2).center();
}

// The program as the user meets it, started in an empty folder of its own.
class Programm {
    // Declared first: the start folder is the current folder when the windows are built.
    QString m_vorher = QDir::currentPath();

  public:
    QTemporaryDir ordner;

  private:
    bool m_gewechselt = QDir::setCurrent(ordner.path());

  public:
    MeldungenAttrappe meldungen;
    DialogeAttrappe dialoge;
    Programmfenster fenster{meldungen};
    TSoli& soli = fenster.Soli;
    Spielstand& spiel = soli.Spiel;

    Programm() {
        soli.DialogeSetzen(dialoge);
        soli.show();
        (void)QTest::qWaitForWindowExposed(&soli);
    }
    ~Programm() { QDir::setCurrent(m_vorher); }

    QString Pfad(const QString& name) const { return ordner.filePath(name); }

    // Loads a template file written with `inhalt` as Schablonen/`name`.
    void SchabloneLaden(const QString& name, const QByteArray& inhalt) {
        Schreiben(Pfad("Schablonen/" + name), inhalt);
        dialoge.Waehlen(Pfad("Schablonen/" + name));
        soli.SchabloneLaden->trigger();
    }

    void Klick(int feld, Qt::MouseButton knopf = Qt::LeftButton,
               Qt::KeyboardModifiers tasten = Qt::NoModifier) {
        QTest::mouseClick(soli.Ausgabe, knopf, tasten, Mitte(feld));
    }

    QStringList Zeilen() const {
        QStringList zeilen;
        for (int k = 0; k < fenster.Zuganzeige.zeilenAnzahl(); ++k)
            zeilen << fenster.Zuganzeige.zeile(k);
        return zeilen;
    }
};

}  // namespace einsiedler
