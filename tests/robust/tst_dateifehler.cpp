// The window's file commands when the file system fails under them: no permission to read, a
// folder that cannot be written, a read-only file, a disk that is full, a file that vanishes or
// turns into a folder between the dialog and the read, a position folder that cannot be made.
// Each shows one error box with the file and the reason, changes nothing that the failed step
// may not change, and leaves an old file byte for byte with no temporary file beside it.
#include <sys/resource.h>
#include <QFile>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <functional>

#include "tests/robust/Pruefstand.h"
#include "tests/ui/tst_einrichten.h"

using namespace einsiedler;
namespace fs = std::filesystem;

namespace {

// Set in main: the process has a mount namespace of its own, so it may mount a small tmpfs.
bool EigeneMounts = false;
QString OhneEigeneMounts;

// Everything a failed file command must leave as it was.
struct Zustand {
    explicit Zustand(const Programm& p)
        : brett(p.spiel.Brett),
          schablone(p.spiel.Schablone),
          ziel(p.spiel.Ziel),
          erstes(p.spiel.ErstesFeld),
          letztes(p.spiel.LetztesFeld),
          aktiv(p.soli.aktiv->isChecked()),
          demo(p.soli.Demo->isEnabled()),
          fertig(p.soli.schabloneFertig()),
          edit(p.soli.editModus()),
          titel(p.soli.windowTitle()),
          name(p.soli.schablonenName()),
          zeilen(p.Zeilen()) {}
    bool operator==(const Zustand&) const = default;

    Brettfeld brett, schablone;
    std::uint8_t ziel, erstes, letztes;
    bool aktiv, demo, fertig, edit;
    QString titel, name;
    QStringList zeilen;
};

// A file dialog whose answer is the given file, after `vorher` has run: what happens between
// the user's choice and the command's read.
class DialogMitTat : public Dialoge {
  public:
    QString datei;
    std::function<void()> vorher;

    std::optional<QString> Oeffnen(const Dateiwahl&) override { return Antwort(); }
    std::optional<QString> Speichern(const Dateiwahl&) override { return Antwort(); }

  private:
    std::optional<QString> Antwort() {
        if (vorher) vorher();
        return datei;
    }
};

fs::path Nativ(const QString& pfad) {
    return QFile::encodeName(pfad).toStdString();
}

// One error box with OK that names the file and the system's reason.
void EinFehler(Programm& p, const QString& datei, int grund) {
    QCOMPARE(p.meldungen.gezeigt.size(), 1);
    const auto e = p.meldungen.gezeigt.takeFirst();
    QCOMPARE(e.art, MeldungsArt::Fehler);
    QCOMPARE(e.knoepfe, Knoepfe(Knopf::OK));
    QVERIFY2(e.text.contains(datei), qPrintable(e.text));
    QVERIFY2(e.text.contains(QString::fromStdString(FehlerGrund(grund))), qPrintable(e.text));
}

// Runs the command as the unprivileged user: one error box for `datei` with the reason, and the
// state just as before.
void ScheitertOhneFolgen(Programm& p, QAction* befehl, const QString& datei, int grund) {
    const Zustand vorher(p);
    {
        pruefstand::AlsNiemand niemand;
        befehl->trigger();
    }
    EinFehler(p, datei, grund);
    QVERIFY(Zustand(p) == vorher);
}

// The English start with the target, the report of a solve and "&Demo" enabled: a state in which
// every part a file command may touch differs from the state after start.
void Aufbauen(Programm& p) {
    // The unprivileged user must reach the files inside the start folder.
    QFile::setPermissions(p.ordner.path(), QFileDevice::Permissions(0x7755));
    QDir(p.ordner.path()).mkdir("Schablonen");
    QFile::setPermissions(p.Pfad("Schablonen"), QFileDevice::Permissions(0x7777));
    p.SchabloneLaden("Englisch.fld", EnglischFld());
    p.soli.Fuellen->trigger();
    p.Klick(Mittelfeld);
    p.soli.aktiv->trigger();
    p.soli.Fuellen->trigger();  // leaves the board; only what the next load lays out changes
    p.soli.Demo->setEnabled(true);
    p.fenster.Zuganzeige.zeileAnfuegen("Bericht bleibt");
    p.meldungen.gezeigt.clear();
}

// Mounts a tmpfs of 64 KiB on `ordner` and fills it; where this process may not mount, a limit
// on the file size makes the next write fail in the same place instead.
class VollePlatte {
  public:
    explicit VollePlatte(const fs::path& ordner) : m_ordner(ordner) {
        if (EigeneMounts)
            m_eingehaengt =
                ::mount("tmpfs", ordner.c_str(), "tmpfs", 0, "size=65536,mode=0777") == 0;
    }
    ~VollePlatte() {
        if (m_eingehaengt) ::umount2(m_ordner.c_str(), MNT_DETACH);
        if (m_begrenzt) {
            ::setrlimit(RLIMIT_FSIZE, &m_vorher);
            ::signal(SIGXFSZ, SIG_DFL);
        }
    }
    // The reason the next write will fail with.
    int fuellen() {
        if (m_eingehaengt) {
            pruefstand::Auffuellen(m_ordner / "fueller");
            return ENOSPC;
        }
        qWarning("volle Platte als Grenze der Dateigröße (%s)", qPrintable(OhneEigeneMounts));
        ::getrlimit(RLIMIT_FSIZE, &m_vorher);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit grenze = m_vorher;
        grenze.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &grenze);
        m_begrenzt = true;
        return EFBIG;
    }

  private:
    fs::path m_ordner;
    bool m_eingehaengt = false;
    bool m_begrenzt = false;
    rlimit m_vorher{};
};

}  // namespace

class TestDateifehler : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        SchriftenEinrichten();
        if (!EigeneMounts) qWarning("%s", qPrintable(OhneEigeneMounts));
    }

    // Loads whose read fails: nothing at all changes, not even the target.
    void LadenScheitert_data() {
        QTest::addColumn<QString>("fall");
        for (const char* fall : {"Schablone ohne Leserecht", "Stellung ohne Leserecht",
                                 "Schablone verschwindet", "Stellung wird ein Ordner"})
            QTest::newRow(fall) << QString(fall);
    }
    void LadenScheitert() {
        QFETCH(QString, fall);
        Programm p;
        Aufbauen(p);
        const bool schablone = fall.startsWith("Schablone");
        const QString datei = p.Pfad(schablone ? "Schablonen/Kreuz.fld" : "Schablonen/Mitte.sol");
        QByteArray inhalt = EnglischFld();
        if (!schablone) inhalt.replace('.', 'O');
        Schreiben(datei, inhalt);
        DialogMitTat dialog;
        dialog.datei = datei;
        int grund = EACCES;
        if (fall.contains("Leserecht")) {
            QFile::setPermissions(datei, {});
        } else if (fall.contains("verschwindet")) {
            dialog.vorher = [&] { QFile::remove(datei); };
            grund = ENOENT;
        } else {
            dialog.vorher = [&] {
                QFile::remove(datei);
                QDir().mkdir(datei);
            };
            grund = EISDIR;
        }
        p.soli.DialogeSetzen(dialog);
        ScheitertOhneFolgen(p, schablone ? p.soli.SchabloneLaden : p.soli.StellungLaden, datei,
                            grund);
    }

    // Saves whose write fails: the old file stays byte for byte, no temporary file is left,
    // and the template keeps its name and the window its caption.
    void SpeichernScheitert_data() {
        QTest::addColumn<QString>("fall");
        for (const char* fall : {"neue Schablone in Ordner ohne Schreibrecht",
                                 "neue Stellung in Ordner ohne Schreibrecht",
                                 "Schablone schreibgeschützt", "Stellung schreibgeschützt",
                                 "Schablone auf voller Platte", "Stellung auf voller Platte"})
            QTest::newRow(fall) << QString(fall);
    }
    void SpeichernScheitert() {
        QFETCH(QString, fall);
        Programm p;
        Aufbauen(p);
        const bool schablone = fall.contains("Schablone");
        const QString ordner = p.Pfad("Ablage");
        QDir().mkdir(ordner);
        QFile::setPermissions(ordner, QFileDevice::Permissions(0x7777));
        VollePlatte platte(Nativ(ordner));

        const QString datei = ordner + (schablone ? "/Kreuz.fld" : "/Mitte.sol");
        const QByteArray alt = "die alte Datei\r\n";
        Schreiben(datei, alt);
        QFile::setPermissions(datei, QFileDevice::Permissions(0x6666));
        int grund = EACCES;
        if (fall.contains("ohne Schreibrecht")) {
            QFile::setPermissions(ordner, QFileDevice::Permissions(0x5555));
        } else if (fall.contains("schreibgeschützt")) {
            QFile::setPermissions(datei, QFileDevice::Permissions(0x4444));
        } else {
            grund = platte.fuellen();
        }
        // A folder that may not be written stops only a file that is not there yet.
        const QString ziel = !fall.startsWith("neue") ? datei
                             : schablone              ? ordner + "/Neu.fld"
                                                      : ordner + "/Neu.sol";
        const QStringList namen = QDir(ordner).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        p.dialoge.Waehlen(ziel);
        ScheitertOhneFolgen(p, schablone ? p.soli.SchabloneSpeichern : p.soli.StellungSpeichern,
                            ziel, grund);
        QCOMPARE(Lesen(datei), alt);
        QCOMPARE(QDir(ordner).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), namen);
        // The folder step comes after the write: it never ran.
        QVERIFY(!QFileInfo::exists(p.Pfad("Stellungen/Kreuz")));
    }

    // A file that may be written in a folder that may not: it is written in place. When that
    // write stops part way (here at a limit of the file size), the box says that the file may
    // now be incomplete.
    void SpeichernAmOrtInOrdnerOhneSchreibrecht_data() {
        QTest::addColumn<bool>("schablone");
        QTest::newRow("Schablone") << true;
        QTest::newRow("Stellung") << false;
    }
    void SpeichernAmOrtInOrdnerOhneSchreibrecht() {
        QFETCH(bool, schablone);
        Programm p;
        Aufbauen(p);
        const QString ordner = p.Pfad("Ablage");
        QDir().mkdir(ordner);
        const QString datei = ordner + (schablone ? "/Kreuz.fld" : "/Mitte.sol");
        Schreiben(datei, "die alte Datei\r\n");
        QFile::setPermissions(datei, QFileDevice::Permissions(0x6666));
        QFile::setPermissions(ordner, QFileDevice::Permissions(0x5555));
        // The template's position folder is there already: only the save itself is tried.
        QDir(p.ordner.path()).mkpath("Stellungen/Kreuz");
        QAction* befehl = schablone ? p.soli.SchabloneSpeichern : p.soli.StellungSpeichern;
        p.dialoge.Waehlen(datei);
        {
            pruefstand::AlsNiemand niemand;
            befehl->trigger();
        }
        QCOMPARE(p.meldungen.gezeigt.size(), 0);
        QCOMPARE(Lesen(datei).size(), 195);
        if (schablone) QCOMPARE(Lesen(datei), EnglischFld());
        QCOMPARE(QDir(ordner).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList(QFileInfo(datei).fileName()));

        Schreiben(datei, "die alte Datei\r\n");
        rlimit vorher{};
        ::getrlimit(RLIMIT_FSIZE, &vorher);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit grenze = vorher;
        grenze.rlim_cur = 100;
        p.dialoge.Waehlen(datei);
        {
            pruefstand::AlsNiemand niemand;
            ::setrlimit(RLIMIT_FSIZE, &grenze);
            befehl->trigger();
            ::setrlimit(RLIMIT_FSIZE, &vorher);
        }
        ::signal(SIGXFSZ, SIG_DFL);
        QCOMPARE(p.meldungen.gezeigt.size(), 1);
        const QString text = p.meldungen.gezeigt.front().text;
        QVERIFY2(text.contains(QString::fromStdString(FehlerGrund(EFBIG))), qPrintable(text));
        QVERIFY2(text.contains("Die Datei ist jetzt vielleicht unvollständig."), qPrintable(text));
        QCOMPARE(Lesen(datei).size(), 100);
    }

    // The template is written and named before its position folder is made; a folder that
    // cannot be made is reported with its reason.
    void StellungsordnerOhneSchreibrecht() {
        Programm p;
        Aufbauen(p);
        QDir(p.ordner.path()).mkdir("Stellungen");
        QFile::setPermissions(p.Pfad("Stellungen"), QFileDevice::Permissions(0x5555));
        p.dialoge.Waehlen(p.Pfad("Schablonen/Kreuz.fld"));
        const Brettfeld brett = p.spiel.Brett;
        {
            pruefstand::AlsNiemand niemand;
            p.soli.SchabloneSpeichern->trigger();
        }
        EinFehler(p, p.Pfad("Stellungen/Kreuz"), EACCES);
        QCOMPARE(Lesen(p.Pfad("Schablonen/Kreuz.fld")), EnglischFld());
        QCOMPARE(p.soli.schablonenName(), QString("Kreuz"));
        QCOMPARE(p.soli.windowTitle(), QString("Solitär - Kreuz"));
        QCOMPARE(p.spiel.Brett, brett);
        QVERIFY(!QFileInfo::exists(p.Pfad("Stellungen/Kreuz")));
    }

    // A named pipe that nobody writes to reads as an empty file: refused as the wrong format,
    // with the target dropped as for every file that could be read.
    void StellungAusBenanntemRohr() {
        Programm p;
        Aufbauen(p);
        const QString rohr = p.Pfad("Schablonen/Rohr.sol");
        QCOMPARE(::mkfifo(Nativ(rohr).c_str(), 0666), 0);
        p.dialoge.Waehlen(rohr);
        Zustand erwartet(p);
        erwartet.ziel = 0;
        erwartet.aktiv = false;
        p.soli.StellungLaden->trigger();
        QCOMPARE(p.meldungen.gezeigt.size(), 1);
        QCOMPARE(p.meldungen.gezeigt.front().text, QString("Falsches Dateiformat!"));
        QVERIFY(Zustand(p) == erwartet);
    }
};

int main(int argc, char** argv) {
    // Before any thread exists: mounts made from here on stay within this process.
    if (::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        EigeneMounts = true;
    else
        OhneEigeneMounts = QString("kein eigener Mount-Namensraum: ") + std::strerror(errno);
    QApplication app(argc, argv);
    TestDateifehler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dateifehler.moc"
