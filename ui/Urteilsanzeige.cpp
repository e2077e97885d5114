#include "Urteilsanzeige.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "Ausgabe.h"
#include "Schriften.h"

namespace einsiedler {

const QString Urteilsanzeige::Loesbar = QStringLiteral("Noch lösbar.");
const QString Urteilsanzeige::NichtLoesbar = QStringLiteral("Nicht mehr lösbar.");
const QString Urteilsanzeige::Pruefend = QStringLiteral("Wird geprüft …");

namespace {

// Frames the peg of the hint and the hole it lands in, over the board and transparent to the
// pointer, so that the drag underneath works as before.
class Tippmarke : public QWidget {
  public:
    explicit Tippmarke(QWidget* gitter) : QWidget(gitter) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(gitter->rect());
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter maler(this);
        auto rahmen = [&](int feld, QColor farbe) {
            const QRect zelle =
                AusgabeGitter::ZellRechteck(feld % BrettBreite - 2, feld / BrettBreite - 2);
            maler.setPen(QPen(farbe, 4));
            maler.setBrush(Qt::NoBrush);
            maler.drawRect(zelle.adjusted(2, 2, -2, -2));
        };
        rahmen(m_zug.von, QColor(255, 255, 0));
        rahmen(m_zug.nach, QColor(0, 255, 255));
    }

  public:
    TippZug m_zug;
};

}  // namespace

Urteilsanzeige::Urteilsanzeige(const Spielstand& stand, AusgabeGitter* gitter, QWidget* flaeche,
                               QAction* mensch, QAction* tipp, QObject* eltern)
    : QObject(eltern),
      m_stand(stand),
      m_mensch(mensch),
      m_tipp(tipp),
      m_richter(RichterOptionen{std::size_t{256} << 20, 2}),
      m_spruch([richter = &m_richter](const Spielstand& kopie, bool mitTipp,
                                      const std::atomic<bool>& abbruch) {
          return richter->Urteilen(kopie, mitTipp, &abbruch);
      }) {
    // The strip between the board and the lower edge of the window is free in every mode.
    const int oben = gitter->geometry().bottom() + 1;
    m_zeile = new QLabel(flaeche);
    m_zeile->setObjectName(QStringLiteral("Urteil"));
    m_zeile->setGeometry(gitter->x(), oben, gitter->width(), flaeche->height() - oben);
    m_zeile->setFocusPolicy(Qt::NoFocus);
    m_zeile->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Black on the window's grey 128 (a contrast of 5.3 : 1), bold and as large as the cell
    // numbers, so the line reads at a glance; it fits the strip as before.
    QPalette farben = m_zeile->palette();
    farben.setColor(QPalette::WindowText, Qt::black);
    m_zeile->setPalette(farben);
    m_zeile->setFont(Schrift(QStringLiteral("MS Sans Serif"), 14, true));
    m_zeile->hide();
    m_marke = new Tippmarke(gitter);
    m_tipp->setEnabled(false);

    m_moment.setSingleShot(true);
    connect(&m_moment, &QTimer::timeout, this, [this] {
        if (prueftGerade() && m_auftrag == Auftrag::Urteil) TextSetzen(Pruefend);
    });
    m_tippUhr.setSingleShot(true);
    connect(&m_tippUhr, &QTimer::timeout, this, [this] {
        if (m_marke) m_marke->hide();
    });
    connect(&m_laeufer, &Suchlaeufer::fertig, this, &Urteilsanzeige::Fertig);
    connect(m_mensch, &QAction::toggled, this, [this](bool an) { an ? Pruefen() : Abschalten(); });
    connect(m_tipp, &QAction::triggered, this, &Urteilsanzeige::TippZeigen);
    gitter->installEventFilter(this);
}

Urteilsanzeige::~Urteilsanzeige() {
    m_laeufer.abbrechen();
    m_laeufer.warten();
}

QString Urteilsanzeige::text() const {
    return m_zeile ? m_zeile->text() : QString();
}

bool Urteilsanzeige::sichtbar() const {
    return m_zeile && m_zeile->isVisible();
}

std::optional<TippZug> Urteilsanzeige::markierterTipp() const {
    if (!m_marke || !m_marke->isVisible()) return std::nullopt;
    return static_cast<const Tippmarke*>(m_marke.data())->m_zug;
}

bool Urteilsanzeige::eventFilter(QObject* objekt, QEvent* ereignis) {
    // After the paint, not inside it: a paint of the board follows every change of the game.
    if (ereignis->type() == QEvent::Paint && !m_pruefenGeplant && m_mensch->isChecked()) {
        m_pruefenGeplant = true;
        QTimer::singleShot(0, this, [this] {
            m_pruefenGeplant = false;
            Pruefen();
        });
    }
    return QObject::eventFilter(objekt, ereignis);
}

void Urteilsanzeige::Pruefen() {
    if (!m_mensch->isChecked()) {
        Abschalten();
        return;
    }
    if (m_zeile) m_zeile->show();
    const Lage lage{m_stand.Brett, m_stand.Ziel, m_stand.ErstesFeld, m_stand.LetztesFeld};
    if (m_lage == lage) return;

    // The verdict of the old position is of no use any more; it ends within milliseconds.
    m_laeufer.abbrechen();
    m_laeufer.warten();
    m_lage = lage;
    m_urteil.reset();
    m_tippZug.reset();
    m_tippVerlangt = false;
    m_tipp->setEnabled(false);
    m_tippUhr.stop();
    if (m_marke) m_marke->hide();
    TextSetzen(QString());

    // No verdict without pegs, nor after the last move reached the goal: the window has
    // announced the end.
    const int steine = SteineZaehlen(m_stand.Brett);
    if (steine == 0 || (steine == 1 && (m_stand.Ziel == 0 || m_stand.Brett[m_stand.Ziel] == Stein)))
        return;
    Starten(Auftrag::Urteil);
    m_moment.start(Moment);
}

void Urteilsanzeige::Starten(Auftrag auftrag) {
    m_auftrag = auftrag;
    const bool mitTipp = auftrag == Auftrag::Tipp;
    // The hint comes back as the first move of the copy's move record.
    m_laeufer.starten(
        m_stand, [spruch = m_spruch, mitTipp](Spielstand& kopie, const std::atomic<bool>& abbruch,
                                              const Suchlaeufer::Melden&) {
            const UrteilErgebnis e = spruch(kopie, mitTipp, abbruch);
            Laufergebnis lauf;
            lauf.geloest = e.urteil == Urteil::Loesbar;
            lauf.abgebrochen = e.urteil == Urteil::Abgebrochen;
            if (e.tipp) {
                kopie.Von[1] = e.tipp->von;
                kopie.Ueber[1] = e.tipp->ueber;
                kopie.Nach[1] = e.tipp->nach;
                kopie.Wie[1] = e.tipp->richtung;
            }
            return lauf;
        });
}

void Urteilsanzeige::Fertig() {
    m_moment.stop();
    const Laufergebnis& lauf = m_laeufer.ergebnis();
    // A verdict that failed (no memory for its table) says nothing rather than something wrong.
    if (m_laeufer.fehler() || lauf.abgebrochen) {
        if (m_auftrag == Auftrag::Urteil) TextSetzen(QString());
        return;
    }
    if (m_auftrag == Auftrag::Urteil) {
        m_urteil = lauf.geloest ? Urteil::Loesbar : Urteil::NichtLoesbar;
        TextSetzen(lauf.geloest ? Loesbar : NichtLoesbar);
        m_tipp->setEnabled(lauf.geloest);
        if (lauf.geloest) Starten(Auftrag::Tipp);
        return;
    }
    const Spielstand& kopie = m_laeufer.stand();
    if (lauf.geloest)
        m_tippZug = TippZug{kopie.Von[1], kopie.Ueber[1], kopie.Nach[1], kopie.Wie[1]};
    if (m_tippVerlangt) TippZeigen();
}

void Urteilsanzeige::TippZeigen() {
    if (!m_mensch->isChecked() || m_urteil != Urteil::Loesbar) return;
    if (!m_tippZug) {
        m_tippVerlangt = true;  // shown when found
        return;
    }
    m_tippVerlangt = false;
    if (!m_marke) return;
    static_cast<Tippmarke*>(m_marke.data())->m_zug = *m_tippZug;
    m_marke->show();
    m_marke->raise();
    m_marke->update();
    m_tippUhr.start(TippDauer);
}

void Urteilsanzeige::Abschalten() {
    m_laeufer.abbrechen();
    m_laeufer.warten();
    m_moment.stop();
    m_tippUhr.stop();
    m_lage.reset();
    m_urteil.reset();
    m_tippZug.reset();
    m_tippVerlangt = false;
    m_tipp->setEnabled(false);
    TextSetzen(QString());
    if (m_zeile) m_zeile->hide();
    if (m_marke) m_marke->hide();
}

void Urteilsanzeige::TextSetzen(const QString& text) {
    if (m_zeile) m_zeile->setText(text);
}

}  // namespace einsiedler
