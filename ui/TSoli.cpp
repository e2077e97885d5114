#include "TSoli.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "Fensterplatz.h"
#include "Menueleiste.h"
#include "Schriften.h"
#include "Symbol.h"
#include "board/Zugliste.h"
#include "files/Fehlertext.h"
#include "setup/Schablonenbau.h"
#include "setup/Stellungsbau.h"
#include "solver/Bericht.h"
#include "solver/Suche.h"
#include "solver/Vorbereitung.h"
#include "spiel/Mausgeste.h"
#include "ui/Ziehcursor.h"

namespace einsiedler {

namespace {

constexpr QChar Esc(27);

}  // namespace

TSoli::TSoli(Meldungen& meldungen, QWidget* eltern)
    : QMainWindow(eltern, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_meldungen(meldungen) {
    setWindowTitle(QStringLiteral("Solitär"));
    setWindowIcon(ProgrammSymbol());
    setFont(Schrift(QStringLiteral("MS Sans Serif"), 11));

    auto* flaeche = new QWidget(this);
    flaeche->setObjectName(QStringLiteral("Client"));
    flaeche->setFixedSize(ClientBreite, ClientHoehe);
    QPalette farben = flaeche->palette();
    farben.setColor(QPalette::Window, QColor(128, 128, 128));
    flaeche->setPalette(farben);
    flaeche->setAutoFillBackground(true);
    setCentralWidget(flaeche);

    Ausgabe = new AusgabeGitter(Spiel, EditModus, flaeche);
    Ausgabe->setObjectName(QStringLiteral("Ausgabe"));
    Ausgabe->move(16, 16);
    connect(Ausgabe, &AusgabeGitter::mausGedrueckt, this, &TSoli::AusgabeMouseDown);
    Ausgabe->setAblagePruefung([this](QPoint punkt) { return AusgabeDragOver(punkt); });
    // A search or replay started from the keyboard during a drag owns the board: no move then.
    connect(Ausgabe, &AusgabeGitter::abgelegt, this, [this](QPoint punkt) {
        if (!befehlLaeuft()) AusgabeDragDrop(punkt);
    });
    connect(Ausgabe, &AusgabeGitter::ziehenBeendet, this, &TSoli::AusgabeEndDrag);
    connect(Ausgabe, &AusgabeGitter::tasteHeben, this, &TSoli::TasteHeben);
    connect(Ausgabe, &AusgabeGitter::tasteSpringen, this, &TSoli::TasteSpringen);
    connect(&m_suchlaeufer, &Suchlaeufer::fortschritt, this, &TSoli::Fortschritt);

    setMenuBar(new Menueleiste(this));
    MenueAnlegen(menuBar(), this);
    m_urteil = new Urteilsanzeige(Spiel, Ausgabe, flaeche, Mensch, Tipp, this);
    BefehleVerbinden();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    BeimErstenZeigenZentrieren(*this);
    FormCreate();
}

TSoli::~TSoli() {
    TastenVorschauSetzen(false);
}

void TSoli::BefehleVerbinden() {
    const std::pair<QAction*, void (TSoli::*)()> handler[] = {
        {SchabloneLaden, &TSoli::SchabloneLadenClick},
        {SchabloneSpeichern, &TSoli::SchabloneSpeichernClick},
        {SNeu, &TSoli::SNeuClick},
        {Fertig, &TSoli::FertigClick},
        {StellungLaden, &TSoli::StellungLadenClick},
        {StellungSpeichern, &TSoli::StellungSpeichernClick},
        {Start, &TSoli::StartClick},
        {Fuellen, &TSoli::FuellenClick},
        {Leeren, &TSoli::LeerenClick},
        {AsmVersion, &TSoli::AsmVersionClick},
        {Delphi, &TSoli::DelphiClick},
        {Mensch, &TSoli::MenschClick},
        {Schnell, &TSoli::SchnellClick},
        {aktiv, &TSoli::aktivClick},
        {Demo, &TSoli::DemoClick},
        {Back, &TSoli::BackClick},
        {Regeln, &TSoli::RegelnClick},
        {Info, &TSoli::InfoClick},
    };
    for (const auto& [aktion, methode] : handler)
        connect(aktion, &QAction::triggered, this, methode);
}

void TSoli::FormCreate() {
    Demo->setEnabled(false);
    Back->setEnabled(false);
    EditModus = false;
    SchabloneFertig = false;
    Spiel.StartZustand();
    StapelInit(Hand.Stapel);
    Ausgabe->setZiehcursor(Ziehcursor());
    StartVerzeichnis = QDir::currentPath();
}

void TSoli::NebenfensterSetzen(TAutor* autor, TInfoBox* infoBox, TRegelnBox* regelnBox,
                               TZuganzeige* zuganzeige) {
    m_autor = autor;
    m_infoBox = infoBox;
    m_regelnBox = regelnBox;
    Zuganzeige = zuganzeige;
    connect(Zuganzeige, &TZuganzeige::verzoegerungGeaendert, this,
            [this](int ms) { Verzoegerung = ms; });
}

Knopf TSoli::Meldung(MeldungsArt art, const QString& text, Knoepfe knoepfe) {
    return m_meldungen.zeigen(art, text, knoepfe);
}

bool TSoli::Absichern(const std::function<void()>& rumpf) {
    // Every failure, also one a worker thread threw, gets its German text in one place.
    try {
        rumpf();
        return true;
    } catch (...) {
        Meldung(MeldungsArt::Fehler, QString::fromStdString(FehlerText(std::current_exception())),
                Knopf::OK);
    }
    return false;
}

qint64 TSoli::Monoton() {
    static QElapsedTimer uhr = [] {
        QElapsedTimer u;
        u.start();
        return u;
    }();
    return uhr.nsecsElapsed();
}

double TSoli::Sekunden() const {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

// --- Closing ---

bool TSoli::FormCloseQuery() {
    if (Meldung(MeldungsArt::Bestaetigung, QStringLiteral("Willst du die Einsiedlei beenden?"),
                Knopf::Ja | Knopf::Nein) != Knopf::Ja)
        return false;
    Meldung(MeldungsArt::Warnung, QStringLiteral("Der Krebs zieht sich zurück!"), Knopf::OK);
    return true;
}

void TSoli::closeEvent(QCloseEvent* ereignis) {
    if (m_beenden) {
        // Asked and answered already, inside a search or replay that has ended since.
        if (befehlLaeuft()) {
            ereignis->ignore();
        } else {
            ereignis->accept();
            ProgrammBeenden();
        }
        return;
    }
    if (!FormCloseQuery()) {
        ereignis->ignore();
        return;
    }
    m_beenden = true;
    if (befehlLaeuft()) {
        // The running search or replay sits below this handler on the stack: end it first;
        // it closes the window when it returns.
        Abbruch = true;
        m_suchlaeufer.abbrechen();
        if (m_warteSchleife) m_warteSchleife->quit();
        ereignis->ignore();
        return;
    }
    ereignis->accept();
    ProgrammBeenden();
}

void TSoli::ProgrammBeenden() {
    for (QWidget* w : std::initializer_list<QWidget*>{Zuganzeige, m_regelnBox, m_infoBox, m_autor})
        if (w) w->hide();
    emit ProgrammEnde();
}

void TSoli::LaufBeenden() {
    if (m_beenden) close();
}

// --- Commands refused while a search or replay runs ---

void TSoli::BefehleSperren(Lauf lauf) {
    m_lauf = lauf;
    m_gesperrt.clear();
    // The help windows stay open to the user; everything else would change the game.
    for (QAction* a :
         {SchabloneLaden, SchabloneSpeichern, SNeu, Fertig, StellungLaden, StellungSpeichern, Start,
          Fuellen, Leeren, AsmVersion, Delphi, Mensch, Schnell, aktiv, Demo, Back}) {
        m_gesperrt.insert(a, a->isEnabled());
        a->setEnabled(false);
    }
}

void TSoli::BefehleFreigeben() {
    for (auto it = m_gesperrt.cbegin(); it != m_gesperrt.cend(); ++it)
        it.key()->setEnabled(it.value());
    m_gesperrt.clear();
    m_lauf = Lauf::Keiner;
}

// --- Solve ---

void TSoli::SanduhrAn() {
    if (m_sanduhr) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_sanduhr = true;
}

void TSoli::SanduhrAus() {
    if (!m_sanduhr) return;
    QApplication::restoreOverrideCursor();
    m_sanduhr = false;
}

void TSoli::TastenVorschauSetzen(bool an) {
    if (an == m_tastenVorschau) return;
    m_tastenVorschau = an;
    if (an)
        qApp->installEventFilter(this);
    else if (qApp)
        qApp->removeEventFilter(this);
}

bool TSoli::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (m_tastenVorschau && ereignis->type() == QEvent::KeyPress) {
        auto* ziel = qobject_cast<QWidget*>(objekt);
        // A search shows its progress and a replay its moves in the move display: Esc counts
        // there as well.
        const bool fenster =
            ziel && (ziel->window() == this || (befehlLaeuft() && ziel->window() == Zuganzeige));
        if (fenster) {
            const auto* taste = static_cast<QKeyEvent*>(ereignis);
            QChar zeichen = taste->text().isEmpty() ? QChar() : taste->text().front();
            if (taste->key() == Qt::Key_Escape) zeichen = Esc;
            FormKeyPress(zeichen);
            // A key event travels up through the parents; Esc is answered once.
            return zeichen == Esc;
        }
    }
    return QMainWindow::eventFilter(objekt, ereignis);
}

void TSoli::FormKeyPress(QChar taste) {
    if (taste != Esc) return;
    if (m_lauf == Lauf::Demo) {
        // The replay stops at the move it has reached; its line stays selected.
        m_demoEnde = true;
        if (m_warteSchleife) m_warteSchleife->quit();
        return;
    }
    // While the question is open the search waits and its clock stands still: the portable
    // search because this runs inside its message processing, the one beside the window in its
    // next report (see Suchlaeufer::anhalten for the threads that run on).
    m_suchlaeufer.anhalten();
    const qint64 gefragt = m_uhr();
    const Knopf antwort = Meldung(MeldungsArt::Bestaetigung, QStringLiteral("Programmabbruch"),
                                  Knopf::Ja | Knopf::Nein);
    m_angehaltenNs += m_uhr() - gefragt;
    if (antwort != Knopf::Ja) {
        m_suchlaeufer.freigeben();
        return;
    }
    Abbruch = true;
    m_suchlaeufer.abbrechen();
    m_suchlaeufer.warten();
    // The search has ended before the warning is shown: the portable one, below this handler
    // on the stack, returns first, and "&Start" shows the warning then.
    if (m_lauf == Lauf::Suche) {
        m_abbruchWarnen = true;
        return;
    }
    AbbruchWarnen();
}

void TSoli::AbbruchWarnen() {
    Meldung(MeldungsArt::Warnung, QStringLiteral("Die Suche wird abgebrochen!"), Knopf::OK);
    SanduhrAus();
    Spiel.Brett = Spiel.Startstellung;
    Ausgabe->neuZeichnen();
}

void TSoli::StartClick() {
    if (befehlLaeuft()) return;
    Demo->setEnabled(false);
    Zuganzeige->leeren();
    Zuganzeige->neuZeichnen();
    // Clears the record and cursors, counts the pegs, keeps the start position, zeroes the count.
    if (!SucheVorbereiten(Spiel)) {
        Meldung(MeldungsArt::Fehler, QStringLiteral("Das Brett stammt aus Ostfriesland!"),
                Knopf::OK);
        return;
    }
    SanduhrAn();
    // A monotonic clock: a search across midnight still reports its true duration.
    const qint64 anfang = m_uhr();
    m_angehaltenNs = 0;
    Abbruch = false;
    m_abbruchWarnen = false;
    bool abgebrochen = false;
    std::exception_ptr fehler;
    Zaehler128 versuche = 0;
    BefehleSperren(Lauf::Suche);
    TastenVorschauSetzen(true);
    if (Delphi->isChecked()) {
        Zuganzeige->hoeheSetzen(TZuganzeige::HoeheGanz);
        Zuganzeige->zeigen();
        m_schnellLaeuft = false;
        m_schnellStufe.clear();
        m_schnellHinweis.clear();
        Fortschritt(0, 0);
        activateWindow();  // Esc and the menu stay with the board
        // The tries so far, as the searches beside the window show them: from the first
        // thousand on, about ten times a second.
        QElapsedTimer gemeldet;
        m_portabelLaeuft = true;
        Suche(Spiel, Spiel.Geloest, Abbruch, [this, &gemeldet] {
            if (Spiel.Versuche > 0 && (!gemeldet.isValid() || gemeldet.elapsed() >= 100)) {
                gemeldet.start();
                Fortschritt(Spiel.Versuche, 0);
            }
            QCoreApplication::processEvents();
        });
        m_portabelLaeuft = false;
        Zuganzeige->leeren();  // the progress lines
        versuche = Spiel.Versuche;
        abgebrochen = Abbruch;
    } else {
        // "&Assembler", and "&Mensch" too, run the register-level search. The fast search
        // takes the memory of the machine: the build of a table of solvable positions waits.
        const bool schnell = Schnell->isChecked();
        if (schnell) m_urteil->Zurueckstellen();
        versuche = NebenherSuchen(schnell, abgebrochen, fehler);
        if (schnell && !m_beenden) m_urteil->Weitermachen();
    }
    if (std::exchange(m_abbruchWarnen, false) && !m_beenden) AbbruchWarnen();
    BefehleFreigeben();
    const double sekunden = static_cast<double>(m_uhr() - anfang - m_angehaltenNs) / 1e9;
    SanduhrAus();
    TastenVorschauSetzen(false);

    if (m_beenden) {
        // Ended by closing the program: no report, just leave the board as it started.
        Spiel.Brett = Spiel.Startstellung;
        LaufBeenden();
        return;
    }
    if (fehler) {
        // The board was never touched by the failed search; the box names the reason.
        Absichern([&] { std::rethrow_exception(fehler); });
        return;
    }

    Zuganzeige->hoeheSetzen(TZuganzeige::HoeheGanz);
    Zuganzeige->zeigen();
    if (Spiel.Geloest) Spiel.Brett = Spiel.Startstellung;  // shown at the next paint
    const std::string dezimal = QLocale().decimalPoint().toStdString();
    for (const std::string& zeile : BerichtZeilen(Spiel, sekunden, versuche, abgebrochen, dezimal))
        Zuganzeige->zeileAnfuegen(QString::fromStdString(zeile));
    if (Spiel.Geloest) {
        Zuganzeige->markieren(0, static_cast<int>(Zuganzeige->zeile(0).size()));
        Demo->setEnabled(true);
    }
    QApplication::beep();
}

Zaehler128 TSoli::NebenherSuchen(bool schnell, bool& abgebrochen, std::exception_ptr& fehler) {
    m_schnellLaeuft = schnell;
    Zuganzeige->hoeheSetzen(TZuganzeige::HoeheGanz);
    Zuganzeige->zeigen();
    m_schnellStufe.clear();
    m_schnellHinweis.clear();
    Fortschritt(0, 0);
    activateWindow();  // Esc and the menu stay with the board

    // Posted to the window, so they arrive on its thread; late ones of an ended run are dropped.
    const auto posten = [this](QString TSoli::*ziel) {
        return [this, ziel](const std::string& text) {
            QMetaObject::invokeMethod(
                this,
                [this, ziel, text = QString::fromStdString(text)] {
                    if (m_suchlaeufer.laeuft()) this->*ziel = text;
                },
                Qt::QueuedConnection);
        };
    };
    m_suchlaeufer.starten(
        Spiel, schnell ? SchnellAuftrag(&m_suchlaeufer, posten(&TSoli::m_schnellStufe),
                                        posten(&TSoli::m_schnellHinweis), m_schnellvorgaben)
                       : AsmAuftrag(&m_suchlaeufer));
    m_suchlaeufer.abwarten();
    Zuganzeige->leeren();  // the progress lines

    m_suchlaeufer.uebernehmen(Spiel);
    fehler = m_suchlaeufer.fehler();
    abgebrochen = m_suchlaeufer.ergebnis().abgebrochen;
    return m_suchlaeufer.ergebnis().versuche;
}

void TSoli::Fortschritt(Zaehler128 versuche, std::uint64_t gespeichert) {
    // Short lines with grouped digits: read at a glance in the narrow memo, without scrolling.
    const QString trenner = QLocale().groupSeparator();
    auto zahl = [&trenner](Zaehler128 wert) {
        return QStringLiteral("  ") +
               QString::fromStdString(Gruppiert(wert, trenner.toStdString()));
    };
    Zuganzeige->leeren();
    // the note why the count by layers gave way, in short lines
    for (const QString& teil :
         m_schnellHinweis.split(QRegularExpression(QStringLiteral("[,;] ")), Qt::SkipEmptyParts))
        Zuganzeige->zeileAnfuegen(teil);
    Zuganzeige->zeileAnfuegen(QStringLiteral("Versuche bisher:"));
    Zuganzeige->zeileAnfuegen(zahl(versuche));
    if (!m_schnellLaeuft) return;
    Zuganzeige->zeileAnfuegen(QStringLiteral("gespeicherte Stellungen:"));
    Zuganzeige->zeileAnfuegen(zahl(gespeichert));
    // a count by layers: its stage ("Schicht 3 von 35"), and where they are known the layers
    // on the disk and the outlook, each a short line; the tries are those of the layers done
    for (const QString& zeile : m_schnellStufe.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Zuganzeige->zeileAnfuegen(zeile);
}

// --- Replay ---

void TSoli::Warte(quint32 ms) {
    QElapsedTimer uhr;
    uhr.start();
    QCoreApplication::processEvents();
    // Sleep in an event loop until a timer rings just after the pause; events wake it early.
    while (!m_beenden && !m_demoEnde && uhr.elapsed() <= static_cast<qint64>(ms)) {
        QEventLoop schleife;
        QTimer wecker;
        wecker.setSingleShot(true);
        wecker.setTimerType(Qt::PreciseTimer);
        connect(&wecker, &QTimer::timeout, &schleife, &QEventLoop::quit);
        const qint64 rest = static_cast<qint64>(ms) - uhr.elapsed() + 1;
        wecker.start(static_cast<int>(std::clamp<qint64>(rest, 1, 1 << 30)));
        QEventLoop* vorher = std::exchange(m_warteSchleife, &schleife);
        schleife.exec();
        m_warteSchleife = vorher;
    }
}

void TSoli::DemoClick() {
    if (befehlLaeuft()) return;
    BefehleSperren(Lauf::Demo);
    m_demoEnde = false;
    TastenVorschauSetzen(true);  // Esc stops the replay
    Zuganzeige->hoeheSetzen(TZuganzeige::HoeheGanz);
    Zuganzeige->zeigen();
    Verzoegerung = Zuganzeige->verzoegerungsWert();
    Spiel.Brett = Spiel.Startstellung;
    Ausgabe->neuZeichnen();
    Warte(static_cast<quint32>(std::max(0, Verzoegerung)));

    if (!m_beenden && !m_demoEnde) {
        // Closed during the first pause: bring the list back so that its selection shows.
        if (!Zuganzeige->isVisible()) Zuganzeige->zeigen();
        Zuganzeige->fokus();
        int position = 0;
        for (int k = 0; k <= 3; ++k)
            position += static_cast<int>(Zuganzeige->zeile(k).size()) + 2;
        const int n = Spiel.ZugAnzahl;
        for (int i = 1; i <= n && !m_beenden && !m_demoEnde; ++i) {
            const int laenge = static_cast<int>(Zuganzeige->zeile(3 + i).size());
            Zuganzeige->markieren(position, laenge);
            position += laenge + 2;
            if (Spiel.Von[i] < BrettZellen && Spiel.Ueber[i] < BrettZellen &&
                Spiel.Nach[i] < BrettZellen)
                Springen(Spiel.Brett, Spiel.Von[i], Spiel.Ueber[i], Spiel.Nach[i]);
            Ausgabe->neuZeichnen();
            Warte(static_cast<quint32>(std::max(0, Verzoegerung)));
        }
    }
    TastenVorschauSetzen(false);
    m_demoEnde = false;
    BefehleFreigeben();
    LaufBeenden();
}

// --- Mode and help ---

void TSoli::DelphiClick() {
    SolverVarianteWaehlen(Delphi);
}

void TSoli::AsmVersionClick() {
    SolverVarianteWaehlen(AsmVersion);
}

void TSoli::SchnellClick() {
    SolverVarianteWaehlen(Schnell);
}

void TSoli::SolverVarianteWaehlen(QAction* variante) {
    variante->setChecked(true);  // the group takes the mark off the others
    Back->setEnabled(false);
    Demo->setEnabled(false);
    if (Zuganzeige) Zuganzeige->hoeheSetzen(TZuganzeige::HoeheGanz);
}

void TSoli::InfoClick() {
    if (m_infoBox) m_infoBox->exec();
}

void TSoli::RegelnClick() {
    if (m_regelnBox) m_regelnBox->exec();
}

// --- Drawing templates and laying out positions ---

void TSoli::SNeuClick() {
    if (befehlLaeuft()) return;
    Demo->setEnabled(false);
    Ausgabe->setToolTip(QStringLiteral("Keine Schablone geladen!"));
    Zuganzeige->verbergen();
    NeueZeichnung(Spiel);
    EditModus = true;
    SchabloneFertig = false;
    setWindowTitle(QString::fromStdString(FensterTitel("")));
    aktiv->setChecked(false);
    Ausgabe->neuZeichnen();
}

void TSoli::FertigClick() {
    if (befehlLaeuft()) return;
    EditModus = false;
    SchabloneFertig = true;
    Ausgabe->setToolTip(QStringLiteral("Einsiedler - Spiel"));
    ZeichnungFertigstellen(Spiel, Fuellen->isChecked());
    Ausgabe->neuZeichnen();
}

void TSoli::Belegen(bool fuellen) {
    (fuellen ? Fuellen : Leeren)->setChecked(true);
    Demo->setEnabled(false);
    Zuganzeige->leeren();
    aktiv->setChecked(false);
    setWindowTitle(QString::fromStdString(NonameTitel(SchablonenName.toStdString())));
    BrettBelegen(Spiel, fuellen);
    Ausgabe->neuZeichnen();
}

void TSoli::FuellenClick() {
    if (!befehlLaeuft()) Belegen(true);
}

void TSoli::LeerenClick() {
    if (!befehlLaeuft()) Belegen(false);
}

void TSoli::aktivClick() {
    if (befehlLaeuft()) return;
    // The item is checkable: choosing it has turned its mark over already.
    ZielNachAktiv(Spiel, aktiv->isChecked());
    Ausgabe->neuZeichnen();
}

// --- Presses on the grid ---

void TSoli::AusgabeMouseDown(QPoint punkt, Qt::MouseButton knopf, Qt::MouseButtons knoepfe,
                             Qt::KeyboardModifiers tasten, bool doppelklick) {
    if (befehlLaeuft()) return;
    Ausgabe->setAngehoben(-1);  // a peg lifted by key is put down
    // A further button pressed while a peg is dragged belongs to that drag.
    if (Hand.ZiehtGerade) return;

    Druckzustand druck;
    druck.Links = knoepfe.testFlag(Qt::LeftButton);
    druck.Rechts = knoepfe.testFlag(Qt::RightButton);
    druck.Mitte = knoepfe.testFlag(Qt::MiddleButton);
    druck.AndereTaste = (knoepfe & ~(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) != 0;
    druck.Umschalt = tasten.testFlag(Qt::ShiftModifier);
    druck.Strg = tasten.testFlag(Qt::ControlModifier);
    druck.Alt = tasten.testFlag(Qt::AltModifier);
    druck.Doppelklick = doppelklick;

    // A press on the frame or a line between two cells hits no cell; it is still refused
    // while there is no template.
    const auto zelle = AusgabeGitter::ZelleBei(punkt);
    const int feld = zelle ? GitterZelle(zelle->x(), zelle->y()) : 0;
    const Mauslage lage{SchabloneFertig, EditModus, Mensch->isChecked(), aktiv->isChecked()};
    const Mausgeste geste = MausgesteBestimmen(lage, zelle ? Spiel.Brett[feld] : Rand, druck);
    if (geste == Mausgeste::Verweigern) {
        Meldung(MeldungsArt::Fehler, QStringLiteral("Es wurde keine Schablone geladen!"),
                Knopf::OK);
        return;
    }
    if (!zelle) return;
    switch (geste) {
        case Mausgeste::SchablonenZelle: SchablonenZelleUmschalten(Spiel, feld); break;
        case Mausgeste::ZielSetzen: ZielSetzen(Spiel, feld); break;
        case Mausgeste::SteinUmschalten: SteinUmschalten(Spiel, feld); break;
        case Mausgeste::ZiehenBeginnen: ZiehenBeginnen(*zelle, knopf); return;
        case Mausgeste::Nichts:
        case Mausgeste::Verweigern: return;
    }
    Ausgabe->neuZeichnen();
}

// --- Play by hand ---

void TSoli::MenschClick() {
    if (befehlLaeuft()) return;
    SpielBeginnen(Hand);
    Ausgabe->setAngehoben(-1);
    Zuganzeige->hoeheSetzen(TZuganzeige::HoeheOhneDelay);
    Zuganzeige->zeigen();
    Zuganzeige->leeren();
    Zuganzeige->zeileAnfuegen(QString::fromStdString(KopfZeile()));
    Mensch->setChecked(true);
    Back->setEnabled(true);
    Demo->setEnabled(false);
}

// The grid carries the drag (pointer, Esc); the window decides where the peg may land.
void TSoli::ZiehenBeginnen(QPoint zelle, Qt::MouseButton knopf) {
    Hand.ZiehSpalte = zelle.x();
    Hand.ZiehZeile = zelle.y();
    Hand.ZiehtGerade = true;
    Ausgabe->ZiehenBeginnen(Ziehfeld(Hand), knopf);
}

bool TSoli::AusgabeDragOver(QPoint punkt) const {
    // Outside the grid and on its lines no cell takes the peg.
    const auto zelle = AusgabeGitter::ZelleBei(punkt);
    if (!Hand.ZiehtGerade || !zelle) return false;
    return SprungErlaubt(Spiel.Brett, Ziehfeld(Hand), GitterZelle(zelle->x(), zelle->y()));
}

void TSoli::AusgabeDragDrop(QPoint punkt) {
    const auto zelle = AusgabeGitter::ZelleBei(punkt);
    if (!zelle) return;
    ZugAusfuehren(Ziehfeld(Hand), GitterZelle(zelle->x(), zelle->y()));
}

void TSoli::ZugAusfuehren(int von, int nach) {
    const Handzug zug = ZugMachen(Hand, Spiel.Brett, von, nach);
    Ausgabe->neuZeichnen();
    Zuganzeige->zeileAnfuegen(
        QString::fromStdString(ZugZeile(zug.Nummer, zug.Von, zug.Richtung, zug.Nach)));

    const Spielende ende = SpielendeBeurteilen(Spiel.Brett, aktiv->isChecked(), Spiel.Ziel);
    if (ende == Spielende::Offen) return;
    const QString text = QString::fromStdString(SpielendeText(ende, Hand.ZugNummer));
    if (ende == Spielende::ZielVerfehlt)
        Meldung(MeldungsArt::Fehler, text, Knopf::Wiederholen);
    else
        Meldung(MeldungsArt::Information, text, Knopf::OK);
}

void TSoli::TasteHeben(int feld) {
    // Space again puts the lifted peg down; only a peg of a game by hand can be lifted.
    if (Ausgabe->angehoben() >= 0 || befehlLaeuft() || Hand.ZiehtGerade || EditModus ||
        !SchabloneFertig || !Mensch->isChecked() || Spiel.Brett[feld] != Stein) {
        Ausgabe->setAngehoben(-1);
        return;
    }
    Ausgabe->setAngehoben(feld);
}

void TSoli::TasteSpringen(int von, int nach) {
    if (befehlLaeuft() || !Mensch->isChecked() || nach < 0 || nach >= BrettZellen ||
        !SprungErlaubt(Spiel.Brett, von, nach)) {
        QApplication::beep();
        return;
    }
    // The frame follows the peg to where it lands.
    Ausgabe->setAngehoben(-1);
    Ausgabe->setTastenZelle(QPoint(nach % BrettBreite - 2, nach / BrettBreite - 2));
    ZugAusfuehren(von, nach);
}

void TSoli::AusgabeEndDrag() {
    if (!Hand.ZiehtGerade) return;
    Ausgabe->setVersteckteZelle(-1);
    Ausgabe->neuZeichnen();
    Hand.ZiehtGerade = false;
}

void TSoli::BackClick() {
    if (befehlLaeuft() || !Mensch->isChecked()) return;
    if (!ZugZuruecknehmen(Hand, Spiel.Brett)) return;
    Ausgabe->setAngehoben(-1);
    Ausgabe->neuZeichnen();
    Zuganzeige->letzteZeileLoeschen();
}

// --- The five windows ---

Programmfenster::Programmfenster(Meldungen& meldungen)
    : Soli(meldungen), Autor(), InfoBox(&Autor), RegelnBox(), Zuganzeige(&Soli) {
    Soli.NebenfensterSetzen(&Autor, &InfoBox, &RegelnBox, &Zuganzeige);
}

}  // namespace einsiedler
