// The verdict beside a game by hand: while "&Mensch" is checked, every change of the position
// (a move, a take-back, a loaded position, a target) is judged on a worker thread, and one line
// in the free strip below the board says whether the goal can still be reached. A change made
// meanwhile cancels the running verdict and starts the next, so no move ever waits for it.
// After a solvable verdict the hint is looked for; "&Tipp" marks its peg and landing hole on
// the board for a moment and moves nothing. The judge keeps what it learnt, so the verdict after
// a move or a take-back mostly finds its answer known.
//
// It learns of changes from the board view's paints: every command that changes the position
// redraws the board, so the window needs no call of its own.
//
// With the tables of solvable positions switched on, a position that does not arise by moves
// from the start of the table at hand is the start of a new game: its table is read from the
// cache folder or, when there is none, built there on a worker of its own beside the game, its
// progress in small type at the right of the verdict's line. Once the table is there, the
// verdict and the hint of every position of that game are lookups, made at once on the window's
// thread; until then, and for positions it does not cover, the judge searches as before. A
// table that does not fit the memory of the count by layers is not built. A loaded position's
// table is begun at once, whatever the mode, so that it is there when the game by hand begins;
// the build gives way to a fast search, which needs the memory, and begins again after it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Suchlaeufer.h"
#include "board/Brett.h"
#include "solver/loesbar/Loesungstabelle.h"
#include "solver/urteil/Urteil.h"

class QAction;
class QLabel;
class QWidget;

namespace einsiedler {

class AusgabeGitter;

class Urteilsanzeige : public QObject {
    Q_OBJECT
  public:
    static constexpr int Moment = 250;      // ms before a running verdict says so
    static constexpr int TippDauer = 1500;  // ms the hint stays marked
    static const QString Loesbar, NichtLoesbar, Pruefend;
    static const QString TabelleImBau;  // followed by the share done and " %"

    // The line goes onto `flaeche` below `gitter`, the hint's marks over `gitter`. It judges
    // `stand` while `mensch` is checked and enables `tipp` for a solvable position.
    Urteilsanzeige(const Spielstand& stand, AusgabeGitter* gitter, QWidget* flaeche,
                   QAction* mensch, QAction* tipp, QObject* eltern = nullptr);
    ~Urteilsanzeige() override;

    QString text() const;
    bool sichtbar() const;
    bool prueftGerade() const { return m_laeufer.laeuft(); }

    // Switches the tables of solvable positions on; they are read from and saved into `ordner`
    // (kept in memory only when it is empty).
    void TabellenEinschalten(std::filesystem::path ordner);
    // A position was loaded: its table is read or built now, in whatever mode.
    void StellungGeladen();
    // A search that takes the memory of the machine begins: a build in progress stops, and
    // `Weitermachen` begins it again once the search has ended.
    void Zurueckstellen();
    void Weitermachen();
    // The progress line of the table's build, empty when none is shown.
    QString tabellenText() const;
    bool baut() const { return m_bauer.laeuft(); }
    // The table of the game at hand is there.
    bool tabelleBereit() const { return m_tabelle != nullptr; }
    // The move marked on the board just now.
    std::optional<TippZug> markierterTipp() const;

    // Judges the position on the board unless it is the one judged or being judged.
    void Pruefen();
    void TippZeigen();

    // The work of a verdict (`mitTipp` false) or of the search for the hint on the runner's copy;
    // the judge's own unless a test sets another.
    using Richterspruch = std::function<UrteilErgebnis(const Spielstand& kopie, bool mitTipp,
                                                       const std::atomic<bool>& abbruch)>;
    void RichterspruchSetzen(Richterspruch spruch) { m_spruch = std::move(spruch); }

  protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

  private:
    enum class Auftrag { Urteil, Tipp };
    // What a verdict depends on.
    struct Lage {
        Brettfeld brett{};
        std::uint8_t ziel = 0, erstes = 0, letztes = 0;
        bool operator==(const Lage&) const = default;
    };

    void Starten(Auftrag auftrag);
    void Fertig();
    // The verdict and the hint from the table, at once; false where it does not cover `lage`.
    bool AusTabelle(const Lage& lage);
    // `lage` arises by moves from the table's start: it is known, or a move from a known one.
    bool Abstammend(const Lage& lage);
    void TabelleBauen(const Lage& lage, const Spielstand& start);
    void Gebaut();
    void Abschalten();
    void TextSetzen(const QString& text);

    const Spielstand& m_stand;
    QAction* m_mensch;
    QAction* m_tipp;
    QPointer<QLabel> m_zeile;  // owned by the window, which may go first
    QPointer<QWidget> m_marke;
    QTimer m_moment, m_tippUhr;
    bool m_pruefenGeplant = false;

    std::optional<Lage> m_lage;  // the position judged or being judged
    std::optional<Urteil> m_urteil;
    std::optional<TippZug> m_tippZug;
    bool m_tippVerlangt = false;  // "&Tipp" was given before the hint was found
    Auftrag m_auftrag = Auftrag::Urteil;

    // The tables: the start of the game at hand (its table ready or being built), the boards
    // known to arise from it, its table once there.
    bool m_tabellenAn = false;
    std::filesystem::path m_tabellenordner;
    std::optional<Lage> m_tabellenStart;
    Spielstand m_bauStart;              // the game its table is built for
    bool m_bauZurueckgestellt = false;  // the build gave way to a search
    std::vector<Brettfeld> m_abstammend;
    std::shared_ptr<const Loesungstabelle> m_tabelle;
    std::shared_ptr<std::shared_ptr<const Loesungstabelle>> m_gebaut;  // the build's result
    QPointer<QLabel> m_tabellenzeile;

    // Declared before the runners: their workers use the judge until the runner has joined them.
    Richter m_richter;
    Richterspruch m_spruch;
    Suchlaeufer m_laeufer;
    Suchlaeufer m_bauer;  // the table's build
};

}  // namespace einsiedler
