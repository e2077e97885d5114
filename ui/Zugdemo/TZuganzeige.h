// The move display window: a read-only list of text lines (the solve report or the moves of a
// game by hand) and the delay control of the replay. It decides nothing about its content;
// the main window drives it through the operations below.
//
// Character positions count every line followed by a two-character line break, so line k
// starts at the sum of (length + 2) over the lines before it.
#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace einsiedler {

class Drehfeld;

class TZuganzeige : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Breite = 294;
    // The two heights of the client area, each from the layout: the full window shows the
    // delay row; the one of a game by hand ends below the memo, the delay row outside it.
    enum Hoehe { HoeheGanz, HoeheOhneDelay };
    // Free grey below the lowest control that shows.
    static constexpr int UntererRand = 11;

    // `hauptfenster`: the window this one stands beside; it may be null.
    explicit TZuganzeige(QWidget* hauptfenster = nullptr);

    void zeigen();
    void verbergen();
    // Shows and hides nothing.
    void hoeheSetzen(Hoehe hoehe);
    Hoehe hoehe() const { return m_hoehe; }
    void leeren();
    void zeileAnfuegen(const QString& text);
    void letzteZeileLoeschen();
    int zeilenAnzahl() const { return static_cast<int>(m_zeilen.size()); }
    // The text of line k; empty beyond the last line.
    QString zeile(int k) const;
    // Selects the characters start to start + laenge - 1 and scrolls their end into view.
    void markieren(int start, int laenge);
    QString markierterText() const;
    void fokus();
    void neuZeichnen();
    int verzoegerungsWert() const;

    QPlainTextEdit* Anzeige;
    QLabel* LabelV;
    Drehfeld* VerZoe;

  signals:
    void verzoegerungGeaendert(int millisekunden);

  protected:
    bool event(QEvent* ereignis) override;

  private:
    // Stands 16 pixels right of the main window's frame, the frames' top edges level.
    void FormActivate();
    void VerZoeChange();
    void HoeheAnwenden();
    // Maps a character position of the two-character-break text to one of the memo.
    int DokumentPosition(int position) const;

    QWidget* m_hauptfenster;
    QStringList m_zeilen;
    Hoehe m_hoehe = HoeheGanz;
};

}  // namespace einsiedler
