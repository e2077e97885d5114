// The searches beside the window: the menu item "&Schnell", its report against that of
// "&Assembler", the replay after it, presses on the grid in its mode, and a long run of the fast
// and of the register-level search ("&Assembler", and "&Start" in "&Mensch") on the worker
// thread with its progress lines, its abort by Esc and the close of the program.
#include <QtTest>

#include <QActionGroup>
#include <QMenu>
#include <QRegularExpression>
#include <deque>
#include <filesystem>
#include <functional>

#include "Berichtszeilen.h"
#include "Zugdemo/Drehfeld.h"
#include "solver/tabelle/Stellungstabelle.h"
#include "tst_einrichten.h"

using namespace einsiedler;

namespace {

constexpr QChar Esc(27);

// Every hole full but `leer`.
void VollBisAuf(Spielstand& s, const QList<int>& loecher, int leer) {
    Stellung(s, loecher, loecher);
    s.Brett[leer] = Leer;
}

QList<int> Englisch() {
    return Loecher("Englisch");
}

QList<int> Franzoesisch() {
    return Loecher("Franzoesisch");
}

QList<int> Quadrat5() {
    QList<int> felder;
    for (int r = -2; r <= 2; ++r)
        for (int c = -2; c <= 2; ++c)
            felder << Mittelfeld + r * 13 + c;
    return felder;
}

constexpr int ObenMitte = Mittelfeld - 13;

// The French board with only the hole above the centre empty and that hole as the target:
// there is no solution, and the searches need minutes to show it (the fast search counts its
// whole tree by layers).
void LangerLauf(TSoli& soli, QAction* variante) {
    variante->trigger();
    VollBisAuf(soli.Spiel, Franzoesisch(), ObenMitte);
    soli.Spiel.Ziel = ObenMitte;
    soli.aktiv->setChecked(true);
}

void EscSenden(QWidget* ziel) {
    QCoreApplication::postEvent(
        ziel, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(Esc)));
}

// The tries shown by the progress lines; -1 while the list holds anything else. Each line fits
// into the memo: it is read without scrolling sideways. A count by layers adds its stage, and
// where they are known its layers on the disk and its outlook.
qint64 VersucheBisher(const TZuganzeige& z) {
    static const QRegularExpression zahl(QStringLiteral("^  \\d{1,3}(\\D\\d{3})*$"));
    static const QRegularExpression stufe(
        QStringLiteral("^(Schicht \\d+ von \\d+|Lösungsweg|Rückwärts)$"));
    static const QRegularExpression mehr(QStringLiteral(
        "^(\\d+,\\d von \\d+,\\d GB auf der Platte|braucht etwa \\S+ [GMK]iB|noch etwa .+)$"));
    const QStringList erwartet{"Versuche bisher:", "", "gespeicherte Stellungen:", ""};
    const int n = z.zeilenAnzahl();
    if (n != 2 && n != 4 && !(n >= 5 && n <= 8 && stufe.match(z.zeile(4)).hasMatch())) return -1;
    const QFontMetrics masse(z.Anzeige->font());
    const int breite = z.Anzeige->viewport()->width() -
                       2 * static_cast<int>(z.Anzeige->document()->documentMargin());
    for (int k = 0; k < n; ++k) {
        const bool passt = k == 4 || (k > 4        ? mehr.match(z.zeile(k)).hasMatch()
                                      : k % 2 == 0 ? z.zeile(k) == erwartet[k]
                                                   : zahl.match(z.zeile(k)).hasMatch());
        if (!passt || masse.horizontalAdvance(z.zeile(k)) > breite) return -1;
    }
    return z.zeile(1).remove(QRegularExpression(QStringLiteral("\\D"))).toLongLong();
}

// Steps run from the event loop in which "&Start" waits for the fast search: each waits until
// its condition holds, then acts. A step that has not come after a minute aborts the search and
// is named in `haengt`, so that a fault fails the test instead of hanging it. The last step,
// `DannEnde`, waits for the loop itself to end: the search must stop well within that minute.
class Drehbuch : public QObject {
  public:
    Drehbuch(TSoli& soli, MeldungenAttrappe& meldungen) : m_soli(soli), m_meldungen(meldungen) {
        connect(&m_takt, &QTimer::timeout, this, &Drehbuch::Weiter);
        m_takt.start(5);
        m_frist.start();
    }
    Drehbuch& Dann(const char* name, std::function<bool()> bedingung, std::function<void()> tat) {
        m_schritte.push_back({name, std::move(bedingung), std::move(tat)});
        return *this;
    }
    void DannEnde() {
        Dann(
            "Ende der Suche", [] { return false; }, [] {});
    }
    bool fertig() const { return m_schritte.size() == 1 && haengt.isEmpty(); }
    QString haengt;

  private:
    struct Schritt {
        QString name;
        std::function<bool()> bedingung;
        std::function<void()> tat;
    };
    void Weiter() {
        if (m_schritte.empty()) return;
        if (m_schritte.front().bedingung()) {
            const auto tat = std::move(m_schritte.front().tat);
            m_schritte.pop_front();
            m_frist.restart();
            tat();
        } else if (m_frist.hasExpired(60000)) {
            haengt = m_schritte.front().name;
            m_schritte.clear();
            m_meldungen.antworten.clear();  // the defaults answer Yes and OK
            m_soli.FormKeyPress(Esc);
        }
    }
    TSoli& m_soli;
    MeldungenAttrappe& m_meldungen;
    QTimer m_takt;
    QElapsedTimer m_frist;
    std::deque<Schritt> m_schritte;
};

}  // namespace

class SchnellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Programm> p;
    TSoli* soli = nullptr;
    TZuganzeige* anzeige = nullptr;

    // The report of a solve with `variante`, from the tries line on.
    QStringList Bericht(QAction* variante) {
        const Brettfeld anfang = soli->Spiel.Brett;
        variante->trigger();
        soli->Start->trigger();
        const QStringList zeilen = p->Zeilen();
        [&] {
            QVERIFY(zeilen.value(0).startsWith("Rechenzeit=") && zeilen[0].endsWith(" Sek."));
            QVERIFY(soli->Spiel.Brett == anfang);
            QVERIFY(soli->Spiel.Startstellung == anfang);
            QVERIFY(!soli->nebenSucheLaeuft() && !soli->befehlLaeuft());
            QVERIFY(!soli->tastenVorschau());
            QCOMPARE(anzeige->markierterText(), soli->Spiel.Geloest ? zeilen[0] : QString());
            QCOMPARE(soli->Demo->isEnabled(), soli->Spiel.Geloest);
            QVERIFY(p->meldungen.gezeigt.isEmpty());
        }();
        return zeilen.mid(1);
    }

    // In the middle of a run: commands refused, the board the window's own, the busy cursor.
    void LaeuftGesperrt(const Brettfeld& anfang) {
        QVERIFY(soli->befehlLaeuft() && soli->nebenSucheLaeuft());
        for (QAction* a : {soli->Start, soli->Schnell, soli->Delphi, soli->Mensch,
                           soli->SchabloneLaden, soli->StellungLaden, soli->aktiv, soli->Demo})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(soli->Info->isEnabled() && soli->Regeln->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(anzeige->isVisible());
        // A press on the grid is refused, and the worker's copy leaves Brett alone.
        QTest::mouseClick(soli->Ausgabe, Qt::LeftButton, {}, Mitte(Mittelfeld));
        QVERIFY(soli->Spiel.Brett == anfang);
        QVERIFY(p->meldungen.gezeigt.isEmpty());
    }

    // The long runs: the fast search shows its tries and stored positions, the register-level
    // search its tries.
    void langerLauf_data() {
        QTest::addColumn<QString>("variante");
        QTest::addColumn<int>("fortschrittsZeilen");
        QTest::newRow("Schnell") << "Schnell" << 5;  // with the stage of the count by layers
        QTest::newRow("Assembler") << "AsmVersion" << 2;
        QTest::newRow("Start in Mensch") << "Mensch" << 2;
    }
    QAction* LangerLaufGewaehlt() {
        QFETCH(QString, variante);
        QAction* aktion = soli->findChild<QAction*>(variante);
        [&] { QVERIFY(aktion); }();
        if (aktion) LangerLauf(*soli, aktion);
        return aktion;
    }

  private slots:
    void initTestCase() { SchriftenEinrichten(); }
    void init() {
        p = std::make_unique<Programm>();
        soli = &p->soli;
        anzeige = &p->fenster.Zuganzeige;
    }
    void cleanup() {
        QVERIFY(!soli->nebenSucheLaeuft());
        p.reset();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void menuepunktInDerGruppeDerVarianten() {
        const QList<QAction*> eintraege = soli->Variante->actions();
        QCOMPARE(eintraege.last(), soli->Schnell);
        QCOMPARE(soli->Schnell->text(), QStringLiteral("&Schnell"));
        QCOMPARE(soli->Schnell->objectName(), QStringLiteral("Schnell"));
        QVERIFY(soli->Schnell->isCheckable() && !soli->Schnell->isChecked());
        QVERIFY(soli->Schnell->actionGroup() == soli->Delphi->actionGroup());

        anzeige->hoeheSetzen(TZuganzeige::HoeheOhneDelay);
        soli->Back->setEnabled(true);
        soli->Demo->setEnabled(true);
        soli->Schnell->trigger();
        QVERIFY(soli->Schnell->isChecked());
        QVERIFY(!soli->Delphi->isChecked() && !soli->AsmVersion->isChecked() &&
                !soli->Mensch->isChecked());
        QVERIFY(!soli->Back->isEnabled() && !soli->Demo->isEnabled());
        QCOMPARE(anzeige->hoehe(), TZuganzeige::HoeheGanz);
        QVERIFY(!anzeige->isVisible());

        for (QAction* andere : {soli->Delphi, soli->AsmVersion, soli->Mensch}) {
            soli->Schnell->trigger();
            andere->trigger();
            QVERIFY2(andere->isChecked() && !soli->Schnell->isChecked(),
                     qPrintable(andere->objectName()));
        }
    }

    void berichtWieAssembler_data() {
        QTest::addColumn<QList<int>>("loecher");
        QTest::addColumn<QList<int>>("steine");
        QTest::addColumn<int>("zeilen");
        const QList<int> englisch = Englisch();
        QList<int> ohneMitte = englisch;
        ohneMitte.removeOne(Mittelfeld);
        QTest::newRow("englische Mitte") << englisch << ohneMitte << 3 + 31;
        QTest::newRow("ohne Lösung")
            << Quadrat5() << QList<int>{56, 57, 58, 60, 69, 73, 84, 85, 86, 96, 98, 109, 112} << 2;
    }
    void berichtWieAssembler() {
        QFETCH(QList<int>, loecher);
        QFETCH(QList<int>, steine);
        QFETCH(int, zeilen);
        Stellung(soli->Spiel, loecher, steine);
        const QStringList asmBericht = Bericht(soli->AsmVersion);
        Stellung(soli->Spiel, loecher, steine);
        const QStringList schnellBericht = Bericht(soli->Schnell);
        QCOMPARE(schnellBericht.size(), zeilen);
        QCOMPARE(schnellBericht, asmBericht);
        QVERIFY(schnellBericht[0] != QStringLiteral("Versuche: 0"));
    }

    // Not even the smallest table can be had: an error box in German, no report, the board as
    // it was, and the next search runs again.
    void ohneSpeicherEinFehlerfenster() {
        const QList<int> englisch = Englisch();
        VollBisAuf(soli->Spiel, englisch, Mittelfeld);
        const Brettfeld anfang = soli->Spiel.Brett;
        soli->Schnell->trigger();
        TabellenSpeicherHoechstens = 0;
        soli->Start->trigger();
        TabellenSpeicherHoechstens = ~std::size_t{0};
        QCOMPARE(p->meldungen.gezeigt.size(), 1);
        QCOMPARE(p->meldungen.gezeigt[0].art, MeldungsArt::Fehler);
        QCOMPARE(p->meldungen.gezeigt[0].text,
                 QStringLiteral("Der Speicher reicht nicht für die Tabelle der schnellen Suche: "
                                "nicht einmal 1 MiB sind zu haben."));
        QCOMPARE(p->meldungen.gezeigt[0].knoepfe, Knoepfe(Knopf::OK));
        QVERIFY(p->Zeilen().isEmpty());
        QVERIFY(soli->Spiel.Brett == anfang);
        QVERIFY(!soli->Spiel.Geloest && !soli->Demo->isEnabled());
        QVERIFY(!soli->nebenSucheLaeuft() && !soli->befehlLaeuft());

        p->meldungen.gezeigt.clear();
        QCOMPARE(Bericht(soli->Schnell).size(), 3 + 31);
    }

    // A French position of 22 pegs whose whole tree is counted by layers (the target is ruled
    // out by the classes), with budgets far below its layers and the folder for the disk: the
    // layers go there, the progress lines say so, the report is that of a roomy count, and no
    // file stays behind.
    void dieSchichtenGehenAufDiePlatte() {
        const QList<int> steine{44, 45, 46, 56, 57, 58, 59, 68, 69,  73,  82,
                                83, 85, 86, 94, 95, 97, 98, 99, 108, 110, 111};
        auto aufstellen = [&] {
            Stellung(soli->Spiel, Franzoesisch(), steine);
            soli->Spiel.Ziel = 44;
            soli->aktiv->setChecked(true);
        };
        aufstellen();
        const QStringList weit = Bericht(soli->Schnell);
        QCOMPARE(weit.value(1), QStringLiteral("Es gibt keine Lösung!!"));

        QTemporaryDir cache;
        const std::filesystem::path ordner = cache.path().toStdString();
        soli->SchnellvorgabenSetzen(
            {.plattenOrdner = ordner, .tabellenBytes = 16 << 20, .schichtBytes = 24 << 20});
        aufstellen();
        bool platte = false;
        QTimer blick;
        connect(&blick, &QTimer::timeout, this, [&] {
            for (int k = 0; k < anzeige->zeilenAnzahl(); ++k)
                platte |= anzeige->zeile(k).endsWith(QStringLiteral("GB auf der Platte"));
            if (platte) QVERIFY(VersucheBisher(*anzeige) >= 0);
        });
        blick.start(2);
        const QStringList knapp = Bericht(soli->Schnell);
        blick.stop();
        QCOMPARE(knapp, weit);
        QVERIFY(platte);
        QVERIFY(std::filesystem::is_empty(ordner));

        // Where not even the parts of a layer fit, the error box says so in the window's words:
        // the terminal's options are not the user's here.
        soli->SchnellvorgabenSetzen(
            {.plattenOrdner = ordner, .tabellenBytes = 1 << 20, .schichtBytes = 3 << 20});
        aufstellen();
        soli->Start->trigger();
        QCOMPARE(p->meldungen.gezeigt.size(), 1);
        const QString text = p->meldungen.gezeigt[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Zu wenig Speicher: ")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("--")), qPrintable(text));
        QVERIFY(std::filesystem::is_empty(ordner));
        p->meldungen.gezeigt.clear();
    }

    void demoNachDerSchnellenSuche() {
        Stellung(soli->Spiel, Quadrat5(), {71, 72, 84, 85, 86});
        const Brettfeld anfang = soli->Spiel.Brett;
        QCOMPARE(Bericht(soli->Schnell).size(), 3 + 4);
        anzeige->VerZoe->setText(QStringLiteral("10"));
        soli->Demo->trigger();
        QCOMPARE(SteineZaehlen(soli->Spiel.Brett), 1);
        QCOMPARE(anzeige->markierterText(), anzeige->zeile(3 + 4));
        QVERIFY(soli->Spiel.Startstellung == anfang);
        QVERIFY(soli->Demo->isEnabled());
    }

    void mausImSchnellModus() {
        p->SchabloneLaden("Englisch.fld", EnglischFld());
        soli->Schnell->trigger();
        QCOMPARE(soli->Spiel.Brett[Mittelfeld], Leer);
        p->Klick(Mittelfeld);
        QCOMPARE(soli->Spiel.Brett[Mittelfeld], Stein);
        p->Klick(Mittelfeld);
        QCOMPARE(soli->Spiel.Brett[Mittelfeld], Leer);
        soli->aktiv->trigger();
        p->Klick(ObenMitte, Qt::RightButton);
        QCOMPARE(soli->Spiel.Ziel, ObenMitte);
        QCOMPARE(soli->Spiel.Brett[ObenMitte], Leer);
        QVERIFY(p->meldungen.gezeigt.isEmpty());
    }

    // Esc answered No lets the search go on; Esc and Yes end it, also from the move display.
    void escBrichtDenLangenLaufAb_data() { langerLauf_data(); }
    void escBrichtDenLangenLaufAb() {
        QFETCH(int, fortschrittsZeilen);
        if (!LangerLaufGewaehlt()) return;
        const Brettfeld anfang = soli->Spiel.Brett;
        auto& meldungen = p->meldungen;
        meldungen.antworten = {Knopf::Nein, Knopf::Ja, Knopf::OK};
        qint64 vorDemNein = -1;
        Drehbuch drehbuch(*soli, meldungen);
        drehbuch
            .Dann(
                "Fortschritt", [&] { return VersucheBisher(*anzeige) > 0; },
                [&] {
                    // the outlook of a count by layers may have come already
                    QVERIFY(anzeige->zeilenAnzahl() == fortschrittsZeilen ||
                            (fortschrittsZeilen == 5 && anzeige->zeilenAnzahl() > 5));
                    LaeuftGesperrt(anfang);
                    EscSenden(anzeige);
                })
            .Dann(
                "Nein", [&] { return meldungen.gezeigt.size() == 1; },
                [&] { vorDemNein = VersucheBisher(*anzeige); })
            .Dann(
                "weiter nach dem Nein", [&] { return VersucheBisher(*anzeige) > vorDemNein; },
                [&] {
                    QVERIFY(soli->nebenSucheLaeuft());
                    EscSenden(soli);
                })
            .DannEnde();
        soli->Start->trigger();

        QVERIFY2(drehbuch.fertig(), qPrintable(drehbuch.haengt));
        QCOMPARE(meldungen.texte(), QStringList({"Programmabbruch", "Programmabbruch",
                                                 "Die Suche wird abgebrochen!"}));
        QCOMPARE(meldungen.gezeigt[1].knoepfe, Knopf::Ja | Knopf::Nein);
        QCOMPARE(meldungen.gezeigt[2].art, MeldungsArt::Warnung);
        QVERIFY(!soli->nebenSucheLaeuft() && !soli->befehlLaeuft());
        QVERIFY(soli->abbruch());
        QVERIFY(soli->Spiel.Brett == anfang);
        const QStringList zeilen = p->Zeilen();
        QCOMPARE(zeilen.size(), 3);
        QVERIFY(zeilen[0].startsWith("Rechenzeit="));
        QVERIFY(zeilen[1].startsWith("Versuche: ") && zeilen[1] != "Versuche: 0");
        QCOMPARE(zeilen[2], QStringLiteral("Die Suche wurde abgebrochen!!"));
        QVERIFY(!soli->Demo->isEnabled());
        QVERIFY(soli->Start->isEnabled() && soli->Schnell->isEnabled() &&
                soli->SchabloneLaden->isEnabled());
        QVERIFY(!soli->tastenVorschau());
    }

    // While the abort question is open the search waits in its next report and its clock
    // stands still (an hour on the clock meanwhile does not reach "Rechenzeit"); after Yes it
    // has ended before the warning is shown.
    void dieSucheWartetAufDieFrage_data() {
        QTest::addColumn<QString>("variante");
        QTest::newRow("Schnell") << "Schnell";
        QTest::newRow("Assembler") << "AsmVersion";
    }
    void dieSucheWartetAufDieFrage() {
        QFETCH(QString, variante);
        QAction* aktion = soli->findChild<QAction*>(variante);
        QVERIFY(aktion);
        LangerLauf(*soli, aktion);
        qint64 verstellt = 0;
        QElapsedTimer echt;
        echt.start();
        soli->UhrSetzen([&] { return echt.nsecsElapsed() + verstellt; });
        auto& meldungen = p->meldungen;
        meldungen.antworten = {Knopf::Nein, Knopf::Ja, Knopf::OK};
        QList<bool> gehalten, laeuftBeimWarnen;
        meldungen.beimZeigen = [&](const MeldungenAttrappe::Eintrag& e) {
            if (e.text == "Programmabbruch") {
                // The box's own loop handles events meanwhile; the worker reaches its next
                // report within a quarter of a second.
                gehalten << QTest::qWaitFor([&] { return soli->sucheHaeltAn(); }, 30000);
                verstellt += 3600'000'000'000;
            } else {
                laeuftBeimWarnen << soli->nebenSucheLaeuft();
            }
        };
        qint64 vorDemNein = -1;
        Drehbuch drehbuch(*soli, meldungen);
        drehbuch
            .Dann(
                "Fortschritt", [&] { return VersucheBisher(*anzeige) > 0; },
                [&] { EscSenden(soli); })
            .Dann(
                "Nein", [&] { return meldungen.gezeigt.size() == 1; },
                [&] { vorDemNein = VersucheBisher(*anzeige); })
            .Dann(
                "weiter nach dem Nein", [&] { return VersucheBisher(*anzeige) > vorDemNein; },
                [&] {
                    QVERIFY(!soli->sucheHaeltAn());
                    EscSenden(soli);
                })
            .DannEnde();
        soli->Start->trigger();

        QVERIFY2(drehbuch.fertig(), qPrintable(drehbuch.haengt));
        QCOMPARE(meldungen.texte(), QStringList({"Programmabbruch", "Programmabbruch",
                                                 "Die Suche wird abgebrochen!"}));
        QCOMPARE(gehalten, QList<bool>({true, true}));
        QCOMPARE(laeuftBeimWarnen, QList<bool>{false});
        const QString zeit = p->Zeilen().value(0);
        QVERIFY(zeit.startsWith("Rechenzeit="));
        QVERIFY2(RechenzeitSekunden(zeit) < 3600, qPrintable(zeit));
    }

    void schliessenBeendetDenLangenLauf_data() { langerLauf_data(); }
    void schliessenBeendetDenLangenLauf() {
        if (!LangerLaufGewaehlt()) return;
        const Brettfeld anfang = soli->Spiel.Brett;
        QSignalSpy ende(soli, &TSoli::ProgrammEnde);
        p->meldungen.antworten = {Knopf::Ja, Knopf::OK};
        Drehbuch drehbuch(*soli, p->meldungen);
        drehbuch
            .Dann(
                "Fortschritt", [&] { return VersucheBisher(*anzeige) > 0; }, [&] { soli->close(); })
            .DannEnde();
        soli->Start->trigger();

        QVERIFY2(drehbuch.fertig(), qPrintable(drehbuch.haengt));
        QCOMPARE(p->meldungen.texte(), QStringList({"Willst du die Einsiedlei beenden?",
                                                    "Der Krebs zieht sich zurück!"}));
        QCOMPARE(ende.size(), 1);
        QVERIFY(!soli->isVisible());
        QVERIFY(!soli->nebenSucheLaeuft());
        QVERIFY(soli->Spiel.Brett == anfang);
        QCOMPARE(anzeige->zeilenAnzahl(), 0);
    }
};

QTEST_MAIN(SchnellTest)
#include "tst_schnell.moc"
