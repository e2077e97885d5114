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
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>

#include "Suchlaeufer.h"
#include "board/Brett.h"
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

    // The line goes onto `flaeche` below `gitter`, the hint's marks over `gitter`. It judges
    // `stand` while `mensch` is checked and enables `tipp` for a solvable position.
    Urteilsanzeige(const Spielstand& stand, AusgabeGitter* gitter, QWidget* flaeche,
                   QAction* mensch, QAction* tipp, QObject* eltern = nullptr);
    ~Urteilsanzeige() override;

    QString text() const;
    bool sichtbar() const;
    bool prueftGerade() const { return m_laeufer.laeuft(); }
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

    // Declared before the runner: its worker uses the judge until the runner has joined it.
    Richter m_richter;
    Richterspruch m_spruch;
    Suchlaeufer m_laeufer;
};

}  // namespace einsiedler
