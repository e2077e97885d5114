// The main window: the board grid, the main menu and the home of the game state. Each menu
// command and each event of the window and its grid is one handler, run to completion; only
// the portable search, the register-level and the fast search (which run on a worker thread
// while the window waits in an event loop) and the pauses of the replay let other handlers run
// in between. While one
// of those runs, every command that would change the board, the template, the move record, the
// mode or the report is refused.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "About/TAutor.h"
#include "Ausgabe.h"
#include "Hauptmenue.h"
#include "Info/TInfoBox.h"
#include "Meldungen.h"
#include "Regeln/TRegelnBox.h"
#include "Suchlaeufer.h"
#include "Urteilsanzeige.h"
#include "Zugdemo/TZuganzeige.h"
#include "board/Brett.h"
#include "files/Dateibefehle.h"
#include "solver/Zaehler.h"
#include "spiel/ZugStapel.h"
#include "ui/Dialoge.h"

class QEventLoop;

namespace einsiedler {

class TSoli : public QMainWindow, public Hauptmenue {
    Q_OBJECT
  public:
    static constexpr int ClientBreite = 498;
    static constexpr int ClientHoehe = 494;

    explicit TSoli(Meldungen& meldungen, QWidget* eltern = nullptr);
    ~TSoli() override;

    // The windows created after this one; FormCreate runs before they exist.
    void NebenfensterSetzen(TAutor* autor, TInfoBox* infoBox, TRegelnBox* regelnBox,
                            TZuganzeige* zuganzeige);

    Spielstand Spiel;

    AusgabeGitter* Ausgabe;

    // The window's private fields, read-only for tests.
    const QString& startVerzeichnis() const { return StartVerzeichnis; }
    const QString& schablonenName() const { return SchablonenName; }
    bool abbruch() const { return Abbruch; }
    bool editModus() const { return EditModus; }
    bool schabloneFertig() const { return SchabloneFertig; }
    qint32 verzoegerung() const { return Verzoegerung; }
    // A search that lets events through or a replay is running; commands are refused meanwhile.
    bool befehlLaeuft() const { return m_lauf != Lauf::Keiner; }
    // The worker thread of the register-level or the fast search exists (it is joined before
    // "&Start" returns).
    bool nebenSucheLaeuft() const { return m_suchlaeufer.laeuft(); }
    bool tastenVorschau() const { return m_tastenVorschau; }
    // The undo stack, the move counter and the drag of a game by hand.
    const Handspiel& handspiel() const { return Hand; }
    // The verdict of a game by hand beside the window, and its hint.
    const Urteilsanzeige& urteilsanzeige() const { return *m_urteil; }
    // The verdict of a game by hand reads and builds tables of solvable positions in `ordner`.
    void LoesungstabellenEinschalten(std::filesystem::path ordner) {
        m_urteil->TabellenEinschalten(std::move(ordner));
    }
    // What "&Schnell" takes beyond the machine's defaults: the folder for layers beyond its
    // memory (none until set), and for tests smaller budgets.
    void SchnellvorgabenSetzen(Schnellvorgaben vorgaben) {
        m_schnellvorgaben = std::move(vorgaben);
    }

    // Opens the files named on the command line (relative names count from `aufrufordner`)
    // through the steps of the two "&Laden" commands; the first refusal ends it.
    void StartdateienOeffnen(const QStringList& argumente, const QString& aufrufordner);

    // The file dialogs of the template and position commands; the window's own until then.
    void DialogeSetzen(Dialoge& dialoge) { m_dialoge = &dialoge; }

    // Waits more than `ms` milliseconds while handling window events; handles the pending
    // ones at least once. Returns early only when the program is being closed.
    void Warte(quint32 ms);
    // Time of day in seconds (with milliseconds).
    double Sekunden() const;
    // The monotonic clock in nanoseconds that times a search for its "Rechenzeit"; a test may
    // set its own.
    void UhrSetzen(std::function<qint64()> uhr) { m_uhr = std::move(uhr); }
    // The search beside the window waits for the answer to the abort question.
    bool sucheHaeltAn() const { return m_suchlaeufer.haeltAn(); }
    // The portable search runs ("&Start" with "&Delphi" is below on the stack).
    bool portableSucheLaeuft() const { return m_portabelLaeuft; }
    // Runs a command body; a failure of the file system (DateiFehler) or any other exception
    // ends it with an error box that names the reason in German (FehlerText). Returns whether
    // the body finished.
    bool Absichern(const std::function<void()>& rumpf);
    Knopf Meldung(MeldungsArt art, const QString& text, Knoepfe knoepfe);

  public slots:
    void SchabloneLadenClick();
    void SchabloneSpeichernClick();
    void SNeuClick();
    void FertigClick();
    void StellungLadenClick();
    void StellungSpeichernClick();
    void StartClick();
    void FuellenClick();
    void LeerenClick();
    void AsmVersionClick();
    void DelphiClick();
    void MenschClick();
    void SchnellClick();
    void aktivClick();
    void DemoClick();
    void BackClick();
    void RegelnClick();
    void InfoClick();
    // Esc while a search runs asks whether to abort it; Esc during a replay stops it.
    void FormKeyPress(QChar taste);

  signals:
    // The close question was answered Yes: the program ends.
    void ProgrammEnde();

  protected:
    void closeEvent(QCloseEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

  private slots:
    void AusgabeMouseDown(QPoint punkt, Qt::MouseButton knopf, Qt::MouseButtons knoepfe,
                          Qt::KeyboardModifiers tasten, bool doppelklick);

  private:
    enum class Lauf { Keiner, Suche, Demo };
    static qint64 Monoton();

    // Each menu item to its handler.
    void BefehleVerbinden();
    void FormCreate();
    bool FormCloseQuery();
    void SolverVarianteWaehlen(QAction* variante);
    void BefehleSperren(Lauf lauf);
    void BefehleFreigeben();
    // After a search or replay: closes the window when Yes was given to the close meanwhile.
    void LaufBeenden();
    void ProgrammBeenden();
    // Runs the register-level or the fast search (`schnell`) on a copy of Spiel in a worker
    // thread and waits for it in an event loop; copies the result back. Returns the exact count
    // of tries; `abgebrochen` says whether the search stopped early, `fehler` holds what the
    // search threw.
    Zaehler128 NebenherSuchen(bool schnell, bool& abgebrochen, std::exception_ptr& fehler);
    // The progress lines of the search beside the window; the stored positions only for the
    // fast search.
    void Fortschritt(Zaehler128 versuche, std::uint64_t gespeichert);
    // The stage of a count by layers and its note, for the progress lines.
    QString m_schnellStufe, m_schnellHinweis;
    void SanduhrAn();
    void SanduhrAus();
    // The warning after Yes to the abort question; the board goes back to the start position.
    void AbbruchWarnen();
    void TastenVorschauSetzen(bool an);

    // "&füllen" and "&leeren".
    void Belegen(bool fuellen);
    void Ablehnen(const Ablehnung& ablehnung);
    // "&Laden" of a template and of a position once the file is chosen; true when accepted.
    bool SchabloneDateiLaden(const std::filesystem::path& datei);
    bool StellungDateiLaden(const std::filesystem::path& datei);
    // A position while no template is loaded: with the template its folder names
    // (Stellungen/<name>/ gives Schablonen/<name>.fld), else with its own holes as the template.
    void StellungMitSchabloneLaden(const std::filesystem::path& datei);
    // What the window shows after a template or a position was taken.
    void SchabloneUebernommen(const QString& name, bool mitZiel);
    void StellungUebernommen(const std::filesystem::path& datei, bool mitZiel);
    // Shows the dialog; a cancel is refused with the error box `abbruch`.
    std::optional<std::filesystem::path> DateiWaehlen(bool speichern, const Dateiwahl& wahl,
                                                      const char* abbruch);

    // Play by hand: picks up the peg on grid cell `zelle`; the grid carries the drag.
    void ZiehenBeginnen(QPoint zelle, Qt::MouseButton knopf);
    // Whether the cell under `punkt` takes the dragged peg.
    bool AusgabeDragOver(QPoint punkt) const;
    void AusgabeDragDrop(QPoint punkt);
    void AusgabeEndDrag();
    // A move of the game by hand, by drag or by key: the jump, its line and the end of the game.
    void ZugAusfuehren(int von, int nach);
    // Play without a mouse: Space on the grid's focus cell lifts its peg, an arrow key jumps it.
    void TasteHeben(int feld);
    void TasteSpringen(int von, int nach);

    Meldungen& m_meldungen;
    TAutor* m_autor = nullptr;
    TInfoBox* m_infoBox = nullptr;
    TRegelnBox* m_regelnBox = nullptr;
    TZuganzeige* Zuganzeige = nullptr;

    QString StartVerzeichnis;
    QString SchablonenName;
    bool Abbruch = false;
    bool EditModus = false;
    bool SchabloneFertig = false;
    qint32 Verzoegerung = 0;

    Lauf m_lauf = Lauf::Keiner;
    QMap<QAction*, bool> m_gesperrt;  // enabled states from before the running command
    bool m_beenden = false;           // the close question was answered Yes
    bool m_sanduhr = false;
    bool m_tastenVorschau = false;
    QEventLoop* m_warteSchleife = nullptr;
    Suchlaeufer m_suchlaeufer;  // the register-level or the fast search beside the window
    bool m_schnellLaeuft = false;
    Schnellvorgaben m_schnellvorgaben;
    std::function<qint64()> m_uhr = [] { return Monoton(); };
    qint64 m_angehaltenNs = 0;     // the abort question of this search was open so long
    bool m_demoEnde = false;       // Esc during the replay
    bool m_abbruchWarnen = false;  // Yes to the abort question: warn once the search ended
    bool m_portabelLaeuft = false;
    Urteilsanzeige* m_urteil = nullptr;  // a child of the window

    QtDialoge m_dateidialoge{this, m_meldungen};
    Dialoge* m_dialoge = &m_dateidialoge;
    Handspiel Hand;
};

// The five windows of the program in the order of their creation; they live together.
struct Programmfenster {
    explicit Programmfenster(Meldungen& meldungen);

    TSoli Soli;
    TAutor Autor;
    TInfoBox InfoBox;
    TRegelnBox RegelnBox;
    TZuganzeige Zuganzeige;
};

}  // namespace einsiedler
