// The main window with its four companions: the state after start, the menu, closing, the
// help windows, the solve command with its abort, and the replay. Positions are set up in
// code on the game state; the message boxes are scripted.
#include <QtTest>

#include <QMenuBar>
#include <QRegularExpression>
#include <functional>
#include <memory>

#include "Berichtszeilen.h"
#include "Schriften.h"
#include "TSoli.h"
#include "Zugdemo/Drehfeld.h"
#include "board/Zugliste.h"
#include "files/Datei.h"
#include "tst_einrichten.h"

using namespace einsiedler;

namespace {

// The 25 field numbers of a 5 by 5 square around field 84. The board counts 13 fields to a row, so
// one row down adds 13: r = -2, c = -2 gives 84 - 26 - 2 = 56, and r = 2, c = 2 gives 84 + 26 + 2
// = 112.
QList<int> Quadrat5() {
    QList<int> felder;
    for (int r = -2; r <= 2; ++r)
        for (int c = -2; c <= 2; ++c)
            felder << 84 + r * 13 + c;
    return felder;
}

// The English board of 33 holes with every hole but the centre full.
void EnglischesBrett(Spielstand& s) {
    const QList<int> loecher = Loecher("Englisch");
    // Stellung() takes the holes first and the pegs second, so the same list twice fills the whole
    // board. The centre has to be emptied afterwards, because a full board has no free hole to
    // jump into.
    Stellung(s, loecher, loecher);
    s.Brett[Mittelfeld] = Leer;
}

// Copies the lines out of the display, so that a test can still compare them after a later report
// has replaced them.
QStringList Zeilen(const TZuganzeige& z) {
    QStringList zeilen;
    for (int k = 0; k < z.zeilenAnzahl(); ++k)
        zeilen << z.zeile(k);
    return zeilen;
}

// Runs `tat` once from the window events that the portable search lets through, as soon as
// the search has applied at least `versuche` moves: an event that posts itself again until then.
class ImSuchlauf : public QObject {
  public:
    // Keeps a reference to the state, not a copy, so that event() sees the count grow while the
    // search runs. The first event waits in the queue until an event loop takes it, so the object
    // has to exist before the command that starts the search and must live until it returns.
    ImSuchlauf(const Spielstand& s, std::uint64_t versuche, std::function<void()> tat)
        : m_stand(s), m_versuche(versuche), m_tat(std::move(tat)) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        // Qt deletes a posted event after delivery, so each further wait needs a fresh one. Once
        // m_tat() has run nothing is posted any more, which keeps it from running twice.
        if (m_stand.Versuche >= m_versuche)
            m_tat();
        else
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

  private:
    const Spielstand& m_stand;
    std::uint64_t m_versuche;
    std::function<void()> m_tat;
};

// The key is posted, not sent: a sent one would be handled before the command starts, while this
// one lies in the queue until the search or a pause of the replay handles events. Qt takes
// ownership of the event, hence the plain new.
void EscSenden(QWidget* ziel) {
    QCoreApplication::postEvent(
        ziel, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))));
}

// Records, at every paint of the grid, the selected text of the move display and the pegs.
class Malprotokoll : public QObject {
  public:
    Malprotokoll(TSoli& soli, TZuganzeige& z) : m_soli(soli), m_z(z) {
        // Qt calls the filter before the grid's own paint handler, so the state recorded is the
        // one about to be drawn. The filter ends with this object, so a record holds the paints of
        // its own lifetime.
        soli.Ausgabe->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            const QPair<QString, int> bild{m_z.markierterText(), SteineZaehlen(m_soli.Spiel.Brett)};
            // A repaint without a change adds nothing; a new entry needs another selection or
            // another number of pegs than the last one.
            if (bilder.isEmpty() || bilder.last() != bild) bilder << bild;
            // One paint that finds a sampled command in the wrong state turns the flag false for
            // good. Regeln must stay enabled, because help remains available during the replay.
            // Without any paint the flag stays true, so it means something only together with a
            // filled list.
            gesperrt = gesperrt && !m_soli.Start->isEnabled() && !m_soli.Delphi->isEnabled() &&
                       !m_soli.Demo->isEnabled() && m_soli.Regeln->isEnabled();
        }
        // False hands the event on to the grid; true would swallow the paint and leave the grid
        // undrawn.
        return false;
    }
    QList<QPair<QString, int>> bilder;
    bool gesperrt = true;

  private:
    TSoli& m_soli;
    TZuganzeige& m_z;
};

}  // namespace

// Each test works on a fresh program window. trigger() returns only when the search or the replay
// it started has ended, so whatever has to happen in the middle is queued beforehand, as a posted
// event or a timer, and runs in the event handling inside the command.
class FensterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MeldungenAttrappe> meldungen;
    std::unique_ptr<Programmfenster> fenster;
    // Both pointers lead into *fenster. init() sets them anew for each test, and they dangle as
    // soon as cleanup() has reset the window.
    TSoli* soli = nullptr;
    TZuganzeige* anzeige = nullptr;

    // Waiting for the window runs the event loop, so anything posted earlier would be delivered
    // here instead of inside the search or the replay. Call this before posting keys or starting
    // timers.
    void Zeigen() {
        soli->show();
        QVERIFY(QTest::qWaitForWindowExposed(soli));
    }

    // Solves with the portable search; the report must have a solution.
    void Loesen() {
        soli->Start->trigger();
        // Demo is enabled after a search that found a solution and stays off after a failed or
        // aborted one, so this one check stands for success.
        QVERIFY(soli->Demo->isEnabled());
    }

  private slots:
    // Qt Test calls this once before the first test, and init() and cleanup() around each test and
    // data row. The fonts are therefore set up before the first window is built.
    void initTestCase() { SchriftenEinrichten(); }
    void init() {
        meldungen = std::make_unique<MeldungenAttrappe>();
        fenster = std::make_unique<Programmfenster>(*meldungen);
        soli = &fenster->Soli;
        anzeige = &fenster->Zuganzeige;
    }
    // The window goes first, because it shows its boxes through the object behind meldungen and
    // must not outlive it. The last check catches an override cursor that a command has set and
    // not taken back; it belongs to the whole application and would carry over into the next test.
    void cleanup() {
        fenster.reset();
        meldungen.reset();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void zustandNachDemStart() {
        Zeigen();
        QCOMPARE(soli->windowTitle(), QStringLiteral("Solitär"));
        QCOMPARE(soli->centralWidget()->size(), QSize(498, 494));
        QCOMPARE(soli->minimumSize(), soli->maximumSize());
        QVERIFY(!(soli->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(soli->centralWidget()->palette().color(QPalette::Window), QColor(128, 128, 128));
        // The grid ends at 16 + 462 = 478 in both directions, which leaves 20 pixels to the right
        // edge at 498 and 16 to the lower edge at 494.
        QCOMPARE(soli->Ausgabe->geometry(), QRect(16, 16, 462, 462));
        QCOMPARE(soli->Ausgabe->toolTip(), QStringLiteral("Keine Schablone geladen!"));
        QCOMPARE(soli->Ausgabe->cursor().shape(), Qt::PointingHandCursor);

        QVERIFY(soli->Delphi->isChecked());
        QVERIFY(soli->Leeren->isChecked());
        QVERIFY(!soli->AsmVersion->isChecked());
        QVERIFY(!soli->Mensch->isChecked());
        QVERIFY(!soli->Fuellen->isChecked());
        QVERIFY(soli->aktiv->isCheckable() && !soli->aktiv->isChecked());
        QVERIFY(!soli->Demo->isEnabled());
        QVERIFY(!soli->Back->isEnabled());
        QVERIFY(soli->Start->isEnabled());

        QVERIFY(!anzeige->isVisible());
        QVERIFY(!fenster->InfoBox.isVisible());
        QVERIFY(!fenster->RegelnBox.isVisible());
        QVERIFY(!fenster->Autor.isVisible());
        for (QWidget* w : std::initializer_list<QWidget*>{soli, anzeige, &fenster->InfoBox,
                                                          &fenster->RegelnBox, &fenster->Autor})
            QVERIFY2(!w->windowIcon().isNull(), qPrintable(w->windowTitle()));

        QCOMPARE(soli->startVerzeichnis(), QDir::currentPath());
        QCOMPARE(soli->schablonenName(), QString());
        QVERIFY(!soli->editModus() && !soli->schabloneFertig() && !soli->abbruch());
        QCOMPARE(soli->verzoegerung(), 0);

        const QImage bild = soli->Ausgabe->grab().toImage();
        int rot = 0;
        // Samples the centre of each of the 9 by 9 cells. The comparison adds 1 for a red one, so
        // 81 means that no cell shows a hole or a peg yet.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                rot += bild.pixel(AusgabeGitter::ZellRechteck(x, y).center()) == qRgb(255, 0, 0);
        QCOMPARE(rot, 81);
        QVERIFY(meldungen->gezeigt.isEmpty());
    }

    void menue() {
        // Top level from left to right, each submenu's entries below it ("-" a separator).
        const QList<QPair<QString, QStringList>> erwartet = {
            {"Sch&ablonen", {"&Laden", "&Speichern", "-", "&Neu", "&Fertig"}},
            {"&Stellungen", {"&Laden", "&Speichern"}},
            {"&Start", {}},
            {"&Feld belegen", {"&füllen", "&leeren"}},
            {"&Variante", {"&Assembler", "&Delphi", "&Mensch", "&Schnell"}},
            {"&Zieleingabe", {"aktiv"}},
            {"&Demo", {}},
            {"&Zurück", {}},
            {"&Hilfe", {"&Regeln", "-", "&Info", "-", "&Tipp"}},
        };
        const QList<QAction*> oben = soli->menuBar()->actions();
        // This check has to stand before the loop, which uses the positions of the real menu as
        // indexes into the expected list. An action without a submenu returns null from menu(), so
        // its list stays empty, as expected for "&Start" and "&Demo".
        QCOMPARE(oben.size(), erwartet.size());
        for (int i = 0; i < oben.size(); ++i) {
            QCOMPARE(oben[i]->text(), erwartet[i].first);
            QStringList eintraege;
            if (QMenu* m = oben[i]->menu())
                for (QAction* a : m->actions())
                    eintraege << (a->isSeparator() ? "-" : a->text());
            QCOMPARE(eintraege, erwartet[i].second);
        }
        // The whole menu fits into one row of the fixed width.
        Zeigen();
        QVERIFY(soli->menuBar()->actionGeometry(soli->Hilfe->menuAction()).right() < 498);
        QVERIFY(soli->menuBar()->height() < 30);
    }

    void varianten() {
        soli->AsmVersion->trigger();
        QVERIFY(soli->AsmVersion->isChecked() && !soli->Delphi->isChecked());
        // The height, Back and Demo are set by hand to what choosing a variant has to undo.
        // Without this the checks after trigger() would hold even if the command did nothing.
        anzeige->hoeheSetzen(TZuganzeige::HoeheOhneDelay);
        soli->Back->setEnabled(true);
        soli->Demo->setEnabled(true);
        soli->Delphi->trigger();
        QVERIFY(soli->Delphi->isChecked() && !soli->AsmVersion->isChecked());
        QVERIFY(!soli->Back->isEnabled() && !soli->Demo->isEnabled());
        QCOMPARE(anzeige->hoehe(), TZuganzeige::HoeheGanz);
        QVERIFY(!anzeige->isVisible());

        // Again with Delphi already checked: the same effects.
        soli->Demo->setEnabled(true);
        // The check mark does not change here, so effects bound to toggled() would be missed. They
        // have to depend on the command itself.
        soli->Delphi->trigger();
        QVERIFY(soli->Delphi->isChecked());
        QVERIFY(!soli->Demo->isEnabled());
    }

    void schliessen_data() {
        QTest::addColumn<Knopf>("antwort");
        QTest::newRow("Nein") << Knopf::Nein;
        QTest::newRow("Ja") << Knopf::Ja;
    }
    void schliessen() {
        QFETCH(Knopf, antwort);
        Zeigen();
        Stellung(soli->Spiel, {57, 58, 59}, {57, 58});
        const Spielstand vorher = soli->Spiel;
        QSignalSpy ende(soli, &TSoli::ProgrammEnde);
        meldungen->antworten = {antwort};
        // close() tells whether the window let itself be closed. Nein must leave window and board
        // as they were, with one box and no ProgrammEnde; Ja goes on to the farewell warning as a
        // second box and emits ProgrammEnde once.
        QCOMPARE(soli->close(), antwort == Knopf::Ja);

        QCOMPARE(meldungen->gezeigt.first().art, MeldungsArt::Bestaetigung);
        QCOMPARE(meldungen->gezeigt.first().text,
                 QStringLiteral("Willst du die Einsiedlei beenden?"));
        QCOMPARE(meldungen->gezeigt.first().knoepfe, Knopf::Ja | Knopf::Nein);
        if (antwort == Knopf::Ja) {
            QCOMPARE(meldungen->texte(), QStringList({"Willst du die Einsiedlei beenden?",
                                                      "Der Krebs zieht sich zurück!"}));
            QCOMPARE(meldungen->gezeigt.last().art, MeldungsArt::Warnung);
            QCOMPARE(ende.size(), 1);
            QVERIFY(!soli->isVisible());
        } else {
            QCOMPARE(meldungen->gezeigt.size(), 1);
            QCOMPARE(ende.size(), 0);
            QVERIFY(soli->isVisible());
            QVERIFY(soli->Spiel.Brett == vorher.Brett);
        }
    }

    void hilfeFensterSindModal() {
        Zeigen();
        QList<QWidget*> modal;
        for (QAction* befehl : {soli->Info, soli->Regeln}) {
            // trigger() does not return until the help window is closed, so the timer is started
            // first and fires inside the window's own loop. It notes the window and closes it,
            // which lets the command end. If no window were modal, null would be noted and the
            // comparison would fail.
            QTimer::singleShot(0, [&] {
                modal << QApplication::activeModalWidget();
                if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
            });
            befehl->trigger();
        }
        QCOMPARE(modal, (QList<QWidget*>{&fenster->InfoBox, &fenster->RegelnBox}));
    }

    void dateifehlerWirdGemeldet() {
        // Absichern() turns the exception into an error box and returns false. A function that
        // ends normally gives true and no box, so one box is left after both calls.
        QVERIFY(
            !soli->Absichern([] { throw DateiFehler("Die Datei kann nicht gelesen werden."); }));
        QVERIFY(soli->Absichern([] {}));
        QCOMPARE(meldungen->gezeigt.size(), 1);
        QCOMPARE(meldungen->gezeigt.first().art, MeldungsArt::Fehler);
        QCOMPARE(meldungen->gezeigt.first().text,
                 QStringLiteral("Die Datei kann nicht gelesen werden."));
        QCOMPARE(meldungen->gezeigt.first().knoepfe, Knoepfe(Knopf::OK));
    }

    void loesenUeberDasMenue() {
        Zeigen();
        // Two moves are possible here: 57 over 58 into 59, and 58 over 57 into 56. The search
        // takes the first of them and is done after one try.
        Stellung(soli->Spiel, {56, 57, 58, 59}, {57, 58});
        const Brettfeld anfang = soli->Spiel.Brett;
        soli->Start->trigger();

        const QStringList zeilen = Zeilen(*anzeige);
        QCOMPARE(zeilen.size(), 5);
        QVERIFY(zeilen[0].startsWith("Rechenzeit=") && zeilen[0].endsWith(" Sek."));
        QVERIFY(zeilen[0].contains(QLocale().decimalPoint()));
        QCOMPARE(zeilen[1], QStringLiteral("Versuche: 1"));
        QCOMPARE(zeilen[2], QString());
        QCOMPARE(zeilen[3], QString::fromStdString(KopfZeile()));
        QCOMPARE(zeilen[4], QString::fromStdString(ZugZeile(1, 57, 3, 59)));
        QCOMPARE(anzeige->markierterText(), zeilen[0]);
        QVERIFY(soli->Demo->isEnabled());
        // The search plays on Spiel.Brett itself, as escMitJaBrichtAb() sees in the middle of a
        // run, so it has to put the board back before it returns.
        QVERIFY(soli->Spiel.Brett == anfang);
        QVERIFY(soli->Spiel.Startstellung == anfang);
        QVERIFY(anzeige->isVisible());
        QCOMPARE(anzeige->hoehe(), TZuganzeige::HoeheGanz);
        QVERIFY(meldungen->gezeigt.isEmpty());
        QVERIFY(!soli->tastenVorschau());
    }

    void alleVariantenBerichtenGleich() {
        QStringList bericht[3];
        QAction* variante[] = {soli->Delphi, soli->AsmVersion, soli->Mensch};
        for (int i = 0; i < 3; ++i) {
            Stellung(soli->Spiel, Quadrat5(), {70, 71, 72, 84, 97});
            // setChecked() marks the variant without emitting triggered(), so the menu command
            // with its side effects does not run. The position is built anew in each round, so
            // that the three variants start from the same board.
            variante[i]->setChecked(true);
            soli->StartClick();
            // Drops the time line, which may differ from run to run. Five pegs need four jumps to
            // leave one, so the rest is tries, blank line, heading and four moves, 7 lines
            // together.
            bericht[i] = Zeilen(*anzeige).mid(1);
            QVERIFY(soli->Demo->isEnabled());
        }
        QCOMPARE(bericht[0].size(), 3 + 4);
        QCOMPARE(bericht[1], bericht[0]);
        QCOMPARE(bericht[2], bericht[0]);
    }

    void brettOhneSteine() {
        // The old line and the enabled Demo play the part of an earlier result: a refused search
        // has to clear them too.
        anzeige->zeileAnfuegen(QStringLiteral("alt"));
        soli->Demo->setEnabled(true);
        soli->Start->trigger();
        QCOMPARE(meldungen->gezeigt.size(), 1);
        QCOMPARE(meldungen->gezeigt.first().art, MeldungsArt::Fehler);
        QCOMPARE(meldungen->gezeigt.first().text,
                 QStringLiteral("Das Brett stammt aus Ostfriesland!"));
        QCOMPARE(meldungen->gezeigt.first().knoepfe, Knoepfe(Knopf::OK));
        QCOMPARE(anzeige->zeilenAnzahl(), 0);
        QVERIFY(!anzeige->isVisible());
        QVERIFY(!soli->Demo->isEnabled());
    }

    void keineLoesung() {
        // A lone peg has nothing to jump over, so the search makes 0 tries. The answer is "no
        // solution", although one peg is also what a solved board ends with. The report stops
        // after that message, without heading or moves, and nothing is selected.
        Stellung(soli->Spiel, {57, 58, 59}, {58});
        soli->Start->trigger();
        const QStringList zeilen = Zeilen(*anzeige);
        QCOMPARE(zeilen.size(), 3);
        QCOMPARE(zeilen[1], QStringLiteral("Versuche: 0"));
        QCOMPARE(zeilen[2], QStringLiteral("Es gibt keine Lösung!!"));
        QVERIFY(!soli->Demo->isEnabled());
        QCOMPARE(anzeige->markierterText(), QString());
    }

    void escMitNeinSuchtWeiter() {
        Zeigen();
        Stellung(soli->Spiel, {56, 57, 58, 59}, {57, 58});
        meldungen->antworten = {Knopf::Nein};
        // The key is queued before the search starts and waits for its first event handling. The
        // position is solved after a single try, so the search has to handle events even in so
        // short a run.
        EscSenden(soli);
        soli->Start->trigger();
        QCOMPARE(meldungen->texte(), QStringList{"Programmabbruch"});
        QCOMPARE(meldungen->gezeigt.first().art, MeldungsArt::Bestaetigung);
        QCOMPARE(meldungen->gezeigt.first().knoepfe, Knopf::Ja | Knopf::Nein);
        QCOMPARE(anzeige->zeile(4), QString::fromStdString(ZugZeile(1, 57, 3, 59)));
        QVERIFY(soli->Demo->isEnabled());
    }

    void escMitJaBrichtAb() {
        Zeigen();
        EnglischesBrett(soli->Spiel);
        const Brettfeld anfang = soli->Spiel.Brett;
        // Each flag starts with the value that fails its check, so a box that is not shown cannot
        // go unnoticed.
        bool mittenImSuchen = false;
        bool gesperrt = false;
        bool suchtBeimWarnen = true;
        meldungen->antworten = {Knopf::Ja, Knopf::OK};
        // Called while a box is open, that is, in the middle of trigger(). At the question the
        // search is still under way with a changed board, the sampled commands are off, Info stays
        // usable and an override cursor is set.
        meldungen->beimZeigen = [&](const MeldungenAttrappe::Eintrag& e) {
            if (e.art == MeldungsArt::Warnung) suchtBeimWarnen = soli->portableSucheLaeuft();
            if (e.text != "Programmabbruch") return;
            mittenImSuchen = soli->Spiel.Brett != anfang;
            gesperrt = !soli->Start->isEnabled() && !soli->SchabloneLaden->isEnabled() &&
                       !soli->Mensch->isEnabled() && soli->Info->isEnabled() &&
                       QApplication::overrideCursor() != nullptr;
        };
        // Waiting for 1000 tries puts the key well inside the search. A key queued at the start,
        // as in escMitNeinSuchtWeiter(), could arrive before the first move, while the board still
        // equals anfang.
        ImSuchlauf esc(soli->Spiel, 1000, [this] { EscSenden(soli); });
        soli->Start->trigger();

        QCOMPARE(meldungen->texte(),
                 QStringList({"Programmabbruch", "Die Suche wird abgebrochen!"}));
        QCOMPARE(meldungen->gezeigt.last().art, MeldungsArt::Warnung);
        QCOMPARE(meldungen->gezeigt.last().knoepfe, Knoepfe(Knopf::OK));
        QVERIFY(mittenImSuchen);
        QVERIFY(gesperrt);
        QVERIFY(!suchtBeimWarnen);  // the search has returned before the warning
        QVERIFY(soli->abbruch());
        QVERIFY(soli->Spiel.Brett == anfang);
        const QStringList zeilen = Zeilen(*anzeige);
        QCOMPARE(zeilen.size(), 3);
        QVERIFY(zeilen[1].startsWith("Versuche: "));
        QCOMPARE(zeilen[2], QStringLiteral("Die Suche wurde abgebrochen!!"));
        QVERIFY(!soli->Demo->isEnabled());
        QVERIFY(soli->Start->isEnabled() && soli->SchabloneLaden->isEnabled());
        QVERIFY(!soli->Back->isEnabled());
        QVERIFY(!soli->tastenVorschau());

        // Without a running search Esc asks nothing.
        EscSenden(soli);
        QCoreApplication::processEvents();
        QCOMPARE(meldungen->gezeigt.size(), 2);
    }

    // While the abort question is open the portable search waits (it runs inside the window's
    // loop) and its clock stands still: an hour on the clock while the box is open does not
    // reach "Rechenzeit". Its progress shows the tries so far, as the other variants do.
    void escHaeltDieUhrDerSucheAn() {
        Zeigen();
        EnglischesBrett(soli->Spiel);
        qint64 verstellt = 0;
        QElapsedTimer echt;
        echt.start();
        // The clock counts nanoseconds: real time plus an offset that the open box pushes forward.
        // 3600'000'000'000 ns are 3600 s, so a search that let its clock run on during the
        // question would report at least 3600 seconds and fail the last check.
        soli->UhrSetzen([&] { return echt.nsecsElapsed() + verstellt; });
        QStringList fortschritt;
        std::uint64_t versucheBeimFragen = 0;
        meldungen->antworten = {Knopf::Nein};
        meldungen->beimZeigen = [&](const MeldungenAttrappe::Eintrag&) {
            fortschritt = Zeilen(*anzeige);
            versucheBeimFragen = soli->Spiel.Versuche;
            verstellt += 3600'000'000'000;
        };
        ImSuchlauf esc(soli->Spiel, 5000, [this] { EscSenden(soli); });
        soli->Start->trigger();

        QCOMPARE(meldungen->texte(), QStringList{"Programmabbruch"});
        QVERIFY(soli->Demo->isEnabled());
        QCOMPARE(fortschritt.size(), 2);
        QCOMPARE(fortschritt[0], QStringLiteral("Versuche bisher:"));
        // Removing everything but digits also takes out group separators, so that "5.120" would
        // read as 5120. The display may lag behind the real count, hence the upper bound instead
        // of an exact value.
        const qint64 gezeigt = fortschritt[1].remove(QRegularExpression("\\D")).toLongLong();
        QVERIFY2(gezeigt > 0 && gezeigt <= qint64(versucheBeimFragen), qPrintable(fortschritt[1]));
        const QString zeit = anzeige->zeile(0);
        QVERIFY(zeit.startsWith("Rechenzeit="));
        QVERIFY2(RechenzeitSekunden(zeit) < 3600, qPrintable(zeit));
    }

    // Esc stops the replay in either window: the board stays at the move reached and the move
    // list shows it selected.
    void escBeendetDieDemo_data() {
        QTest::addColumn<bool>("imHauptfenster");
        QTest::addColumn<int>("zuege");  // made before Esc
        QTest::newRow("vor dem ersten Zug, Hauptfenster") << true << 0;
        QTest::newRow("nach zwei Zügen, Zuganzeige") << false << 2;
        QTest::newRow("nach drei Zügen, Hauptfenster") << true << 3;
    }
    void escBeendetDieDemo() {
        QFETCH(bool, imHauptfenster);
        QFETCH(int, zuege);
        Zeigen();
        Stellung(soli->Spiel, Quadrat5(), {71, 72, 84, 85, 86});
        Loesen();
        const int n = soli->Spiel.ZugAnzahl;
        // A pause of two seconds gives the 1 ms timer ample time to notice the paint and get the
        // key in before the next move.
        anzeige->VerZoe->setText(QStringLiteral("2000"));
        QWidget* ziel = imHauptfenster ? static_cast<QWidget*>(soli) : anzeige->Anzeige;
        // Esc goes out at the paint that shows the position after `zuege` moves.
        Malprotokoll protokoll(*soli, *anzeige);
        bool gesendet = false;
        QTimer takt;
        connect(&takt, &QTimer::timeout, [&] {
            // The number of pegs tells the position: each move removes one, so n + 1 - zuege are
            // left. With n = 4 and zuege = 2 the key goes out at 3 pegs. The flag keeps later
            // ticks of the same pause from posting it again.
            if (!gesendet && !protokoll.bilder.isEmpty() &&
                protokoll.bilder.last().second == n + 1 - zuege) {
                gesendet = true;
                EscSenden(ziel);
            }
        });
        takt.start(1);
        soli->Demo->trigger();

        QVERIFY(gesendet);
        QVERIFY(!soli->befehlLaeuft());
        QCOMPARE(SteineZaehlen(soli->Spiel.Brett), n + 1 - zuege);
        // After two moves the selected line is 3 + 2 = 5. Before the first move there is no move
        // line to select, so that row skips the check.
        if (zuege > 0) QCOMPARE(anzeige->markierterText(), anzeige->zeile(3 + zuege));
        QVERIFY(meldungen->gezeigt.isEmpty());
        QVERIFY(!soli->tastenVorschau());
        QVERIFY(soli->Demo->isEnabled() && soli->Start->isEnabled());

        // The next replay runs to the end again.
        anzeige->VerZoe->setText(QStringLiteral("10"));
        soli->Demo->trigger();
        QCOMPARE(SteineZaehlen(soli->Spiel.Brett), 1);
    }

    void escNachDerSucheWirkungslos() {
        Zeigen();
        Stellung(soli->Spiel, {56, 57, 58, 59}, {57, 58});
        soli->AsmVersion->setChecked(true);
        soli->Start->trigger();
        // trigger() has returned, so the search is over when the key is posted. processEvents()
        // has to deliver it, or the check below would prove nothing.
        EscSenden(soli);
        QCoreApplication::processEvents();
        QVERIFY(meldungen->gezeigt.isEmpty());
        QVERIFY(soli->Demo->isEnabled());
    }

    void schliessenWaehrendDerSuche() {
        Zeigen();
        EnglischesBrett(soli->Spiel);
        const Brettfeld anfang = soli->Spiel.Brett;
        QSignalSpy ende(soli, &TSoli::ProgrammEnde);
        meldungen->antworten = {Knopf::Ja, Knopf::OK};
        // close() runs here from inside the search, which still has to unwind afterwards. The
        // closing question takes the place of the abort question, the board is put back, and no
        // report is written.
        ImSuchlauf schliessen(soli->Spiel, 1000, [this] { soli->close(); });
        soli->Start->trigger();

        QCOMPARE(meldungen->texte(), QStringList({"Willst du die Einsiedlei beenden?",
                                                  "Der Krebs zieht sich zurück!"}));
        QCOMPARE(ende.size(), 1);
        QVERIFY(!soli->isVisible());
        QVERIFY(soli->Spiel.Brett == anfang);
        QCOMPARE(anzeige->zeilenAnzahl(), 0);
    }

    void demo() {
        Zeigen();
        Stellung(soli->Spiel, Quadrat5(), {71, 72, 84, 85, 86});
        const Brettfeld anfang = soli->Spiel.Brett;
        Loesen();
        const int n = soli->Spiel.ZugAnzahl;
        QCOMPARE(n, 4);
        anzeige->VerZoe->setText(QStringLiteral("10"));

        // The second run starts from the end of the first, with one peg left, so the replay has to
        // go back to the start position by itself. Each run has its own record.
        for (int lauf = 0; lauf < 2; ++lauf) {
            const QString vorher = anzeige->markierterText();
            Malprotokoll protokoll(*soli, *anzeige);
            QElapsedTimer uhr;
            uhr.start();
            soli->Demo->trigger();
            const qint64 dauer = uhr.elapsed();

            // The start position with the selection left as it was (the time line after the
            // solve), then each move with its own line selected.
            QCOMPARE(vorher, lauf == 0 ? anzeige->zeile(0) : anzeige->zeile(3 + n));
            QList<QPair<QString, int>> erwartet{{vorher, n + 1}};
            for (int i = 1; i <= n; ++i)
                erwartet.append({anzeige->zeile(3 + i), n + 1 - i});
            QCOMPARE(protokoll.bilder, erwartet);
            QVERIFY(protokoll.gesperrt);
            QVERIFY2(dauer > (n + 1) * 10, qPrintable(QString::number(dauer)));  // n + 1 pauses
            QCOMPARE(SteineZaehlen(soli->Spiel.Brett), 1);
            QCOMPARE(anzeige->markierterText(), anzeige->zeile(3 + n));
            QVERIFY(soli->Demo->isEnabled());
            QVERIFY(soli->Start->isEnabled() && soli->Delphi->isEnabled());
            QVERIFY(!soli->Back->isEnabled());
            QCOMPARE(soli->verzoegerung(), 10);
        }
        QVERIFY(soli->Spiel.Startstellung == anfang);
    }

    void demoZeigtVerborgeneAnzeigeWieder() {
        Zeigen();
        Stellung(soli->Spiel, Quadrat5(), {71, 72, 84, 85, 86});
        Loesen();
        anzeige->VerZoe->setText(QStringLiteral("10"));
        // The display is closed while moves are still to come, so a later step has to show it
        // again.
        QTimer::singleShot(0, anzeige, [this] { anzeige->close(); });  // in the first pause
        soli->Demo->trigger();
        QVERIFY(anzeige->isVisible());
        QCOMPARE(SteineZaehlen(soli->Spiel.Brett), 1);
        QCOMPARE(anzeige->markierterText(), anzeige->zeile(3 + 4));
    }

    void schliessenWaehrendDerDemo() {
        Zeigen();
        Stellung(soli->Spiel, Quadrat5(), {71, 72, 84, 85, 86});
        Loesen();
        // With Rand everywhere the board holds no pegs, so the comparison with Startstellung below
        // can hold only if the replay has copied the start position itself.
        soli->Spiel.Brett.fill(Rand);  // the replay starts from the start position
        QSignalSpy ende(soli, &TSoli::ProgrammEnde);
        meldungen->antworten = {Knopf::Ja, Knopf::OK};
        QTimer::singleShot(0, soli, [this] { soli->close(); });  // in the first pause of 2 s
        anzeige->VerZoe->setText(QStringLiteral("2000"));
        QElapsedTimer uhr;
        uhr.start();
        soli->Demo->trigger();
        // Less than one full pause: closing has to cut the wait short instead of letting it run
        // out.
        QVERIFY(uhr.elapsed() < 2000);
        QCOMPARE(ende.size(), 1);
        QVERIFY(soli->Spiel.Brett == soli->Spiel.Startstellung);  // no step after the close
        QVERIFY(!soli->isVisible());
    }

    void warte() {
        bool gelaufen = false;
        QTimer::singleShot(0, [&] { gelaufen = true; });
        soli->Warte(0);
        QVERIFY(gelaufen);  // pending events are handled also for 0

        QElapsedTimer uhr;
        uhr.start();
        // A change of the delay during a pause reaches the field at once.
        QTimer::singleShot(5, [this] { anzeige->VerZoe->setText(QStringLiteral("1500")); });
        soli->Warte(30);
        QVERIFY(uhr.elapsed() > 30);
        QCOMPARE(soli->verzoegerung(), 1500);
    }
};

// The class with Q_OBJECT stands in this .cpp, so the moc file has to be included after it;
// without it the program does not link.
QTEST_MAIN(FensterTest)
#include "tst_fenster.moc"
