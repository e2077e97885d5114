#include "Urteilsanzeige.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "Ausgabe.h"
#include "Schriften.h"
#include "files/Datei.h"
#include "files/Tabellendatei.h"
#include "solver/loesbar/Tabellenurteil.h"
#include "solver/maschine/Maschine.h"

namespace einsiedler {

const QString Urteilsanzeige::Loesbar = QStringLiteral("Noch lösbar.");
const QString Urteilsanzeige::NichtLoesbar = QStringLiteral("Nicht mehr lösbar.");
const QString Urteilsanzeige::Pruefend = QStringLiteral("Wird geprüft …");
const QString Urteilsanzeige::TabelleImBau = QStringLiteral("Lösungstabelle wird aufgebaut … ");

namespace {

// `nach` arises from `vor` by one legal jump from a hole between `erstes` and `letztes`.
bool EinZug(const Brettfeld& vor, const Brettfeld& nach, int erstes, int letztes) {
    int anders[3];
    int n = 0;
    for (int feld = 0; feld < BrettZellen; ++feld) {
        if (vor[feld] == nach[feld]) continue;
        if (n == 3) return false;
        anders[n++] = feld;
    }
    if (n != 3) return false;
    const int schritt = anders[1] - anders[0];
    if (anders[2] - anders[1] != schritt || (schritt != 1 && schritt != BrettBreite)) return false;
    // the jump goes from the low end up or from the high end down
    const int von = vor[anders[0]] == Stein ? anders[0] : anders[2];
    const int nachFeld = von == anders[0] ? anders[2] : anders[0];
    return von >= erstes && von <= letztes && vor[von] == Stein && vor[anders[1]] == Stein &&
           vor[nachFeld] == Leer && nach[von] == Leer && nach[anders[1]] == Leer &&
           nach[nachFeld] == Stein;
}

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
    // The table's progress: small and plain at the right of the same strip, beside the verdict.
    m_tabellenzeile = new QLabel(flaeche);
    m_tabellenzeile->setObjectName(QStringLiteral("Tabellenbau"));
    m_tabellenzeile->setGeometry(m_zeile->geometry());
    m_tabellenzeile->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_tabellenzeile->setFocusPolicy(Qt::NoFocus);
    m_tabellenzeile->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tabellenzeile->setPalette(farben);
    m_tabellenzeile->setFont(Schrift(QStringLiteral("MS Sans Serif"), 11, false));
    m_tabellenzeile->hide();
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
    connect(&m_bauer, &Suchlaeufer::fortschritt, this, [this](Zaehler128 prozent, std::uint64_t) {
        if (m_tabellenzeile)
            m_tabellenzeile->setText(TabelleImBau + QString::number(static_cast<int>(prozent)) +
                                     QStringLiteral(" %"));
    });
    connect(&m_bauer, &Suchlaeufer::fertig, this, &Urteilsanzeige::Gebaut);
    connect(m_mensch, &QAction::toggled, this, [this](bool an) { an ? Pruefen() : Abschalten(); });
    connect(m_tipp, &QAction::triggered, this, &Urteilsanzeige::TippZeigen);
    gitter->installEventFilter(this);
}

Urteilsanzeige::~Urteilsanzeige() {
    m_laeufer.abbrechen();
    m_bauer.abbrechen();
    m_laeufer.warten();
    m_bauer.warten();
}

void Urteilsanzeige::TabellenEinschalten(std::filesystem::path ordner) {
    m_tabellenAn = true;
    m_tabellenordner = std::move(ordner);
}

QString Urteilsanzeige::tabellenText() const {
    return m_tabellenzeile && m_tabellenzeile->isVisible() ? m_tabellenzeile->text() : QString();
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
    if (m_tabellenAn) {
        if (AusTabelle(lage)) return;
        if (!Abstammend(lage)) TabelleBauen(lage, m_stand);
        if (m_tabellenzeile && m_bauer.laeuft()) m_tabellenzeile->show();
    }
    Starten(Auftrag::Urteil);
    m_moment.start(Moment);
}

bool Urteilsanzeige::AusTabelle(const Lage& lage) {
    if (!m_tabelle) return false;
    const bool abstammend = Abstammend(lage);
    const auto e = TabellenUrteil(*m_tabelle, m_stand, abstammend, true);
    if (!e) return false;
    // a position in the table is one that its start reaches
    if (!abstammend) m_abstammend.push_back(lage.brett);
    m_urteil = e->urteil;
    TextSetzen(e->urteil == Urteil::Loesbar ? Loesbar : NichtLoesbar);
    m_tippZug = e->tipp;
    m_tipp->setEnabled(e->urteil == Urteil::Loesbar);
    return true;
}

bool Urteilsanzeige::Abstammend(const Lage& lage) {
    if (!m_tabellenStart || lage.ziel != m_tabellenStart->ziel ||
        lage.erstes != m_tabellenStart->erstes || lage.letztes != m_tabellenStart->letztes)
        return false;
    if (std::find(m_abstammend.begin(), m_abstammend.end(), lage.brett) != m_abstammend.end())
        return true;
    for (const Brettfeld& vor : m_abstammend) {
        if (EinZug(vor, lage.brett, lage.erstes, lage.letztes)) {
            m_abstammend.push_back(lage.brett);
            return true;
        }
    }
    return false;
}

void Urteilsanzeige::StellungGeladen() {
    if (!m_tabellenAn) return;
    const Lage lage{m_stand.Brett, m_stand.Ziel, m_stand.ErstesFeld, m_stand.LetztesFeld};
    // a table of one peg or none would hold nothing to look up
    if (SteineZaehlen(m_stand.Brett) < 2 || Abstammend(lage)) return;
    // a position the table at hand holds arises from its start: the same game goes on (its
    // verdict is shown by the next check in "&Mensch", not here)
    if (m_tabelle && TabellenUrteil(*m_tabelle, m_stand, false, false)) {
        m_abstammend.push_back(lage.brett);
        return;
    }
    TabelleBauen(lage, m_stand);
    if (m_tabellenzeile && m_mensch->isChecked()) m_tabellenzeile->show();
}

void Urteilsanzeige::Zurueckstellen() {
    if (!m_bauer.laeuft()) return;
    m_bauer.abbrechen();
    m_bauer.warten();
    // a build that ended meanwhile has its table
    if (m_gebaut && *m_gebaut) {
        Gebaut();
        return;
    }
    m_bauZurueckgestellt = true;
    if (m_tabellenzeile) m_tabellenzeile->hide();
}

void Urteilsanzeige::Weitermachen() {
    if (!std::exchange(m_bauZurueckgestellt, false) || !m_tabellenStart || m_tabelle) return;
    const Lage lage = *m_tabellenStart;
    const Spielstand start = m_bauStart;
    const std::vector<Brettfeld> abstammend = std::move(m_abstammend);
    TabelleBauen(lage, start);
    m_abstammend = abstammend;  // the game went on from the same start
    if (m_tabellenzeile && m_mensch->isChecked()) m_tabellenzeile->show();
}

// Reads the table of `lage` from the cache folder or builds it there, on its own worker.
void Urteilsanzeige::TabelleBauen(const Lage& lage, const Spielstand& start) {
    m_bauer.abbrechen();
    m_bauer.warten();
    m_bauZurueckgestellt = false;
    m_bauStart = start;
    m_tabellenStart = lage;
    m_abstammend = {lage.brett};
    m_tabelle.reset();
    m_gebaut = std::make_shared<std::shared_ptr<const Loesungstabelle>>();
    if (m_tabellenzeile) m_tabellenzeile->setText(TabelleImBau + QStringLiteral("0 %"));
    m_bauer.starten(start, [ordner = m_tabellenordner, gebaut = m_gebaut](
                               Spielstand& kopie, const std::atomic<bool>& abbruch,
                               const Suchlaeufer::Melden& melden) {
        Laufergebnis lauf;
        kopie.ZugAnzahl = SteineZaehlen(kopie.Brett) - 1;
        if (auto tabelle = TabelleLaden(ordner, kopie)) {
            *gebaut = std::make_shared<const Loesungstabelle>(std::move(*tabelle));
            return lauf;
        }
        SchichtOptionen optionen;
        // half the processors: the judge searches beside the build until the table is there
        optionen.faeden = std::max(1, AlleFaeden() / 2);
        optionen.abbruch = &abbruch;
        // layers that the memory does not hold go to the tables' folder, as "&Schnell" puts
        // them into the cache folder
        optionen.plattenOrdner = ordner;
        optionen.fortschritt = [&](const SchichtStand& stand) {
            melden(TabellenProzent(stand), 0);
        };
        Tabellenbau bau = einsiedler::TabelleBauen(kopie, optionen);
        lauf.abgebrochen = bau.ausgang == SchichtAusgang::Abgebrochen;
        if (!bau.tabelle) return lauf;
        try {
            if (!ordner.empty()) TabelleSpeichern(ordner, *bau.tabelle);
        } catch (const DateiFehler&) {
            // a table that cannot be saved still serves the game at hand
        }
        *gebaut = std::make_shared<const Loesungstabelle>(std::move(*bau.tabelle));
        return lauf;
    });
}

// The build has ended: with its table the position on the board is judged from it at once.
void Urteilsanzeige::Gebaut() {
    if (m_tabellenzeile) m_tabellenzeile->hide();
    if (m_gebaut && *m_gebaut) m_tabelle = *m_gebaut;
    m_gebaut.reset();
    if (m_tabelle && m_mensch->isChecked()) {
        m_lage.reset();
        Pruefen();
    }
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
    if (m_tabellenzeile) m_tabellenzeile->hide();
    if (m_marke) m_marke->hide();
}

void Urteilsanzeige::TextSetzen(const QString& text) {
    if (m_zeile) m_zeile->setText(text);
}

}  // namespace einsiedler
