/*
 * Builds the rules window: a scrolling read-only text, pictures with tooltips and a link to an
 * encyclopedia page, all children of one grey panel. The constructor does nearly all the work.
 * Afterwards the only handler here is the click on the link, which reads the address back from the
 * label's caption and passes it to the replaceable Oeffnen.
 */
#include "Regeln/TRegelnBox.h"

#include <QPalette>
#include <QStringList>

#include "Schriften.h"

namespace einsiedler {

namespace {

// Line 15 has two blanks after "Solohalma,"; the board names in lines 18 and 19 open with the
// low quote „ and close with the plain one. Several lines end in a blank.
const char* const regelnZeilen[] = {
    "Solitär ist ein altes Brettspiel für einen Spieler.",
    "",
    "Das Standard-Spiel besteht darin, auf einem 33er-Brett alle ",
    "Felder außer einem mit Steinen zu besetzen. Das zu ",
    "Spielbeginn freie Feld und das Ziel liegen meist in der Mitte. ",
    "",
    "Das Spiel auf diesem Brett soll aus jeder ",
    "Startkonstellation mit einem freien Feld lösbar (laut Wiki). ",
    "",
    "Am Ende muss ein Stein in der Mitte übrigbleiben.",
    "",
    "Es heißt Solitär (lat. solus = allein), weil es ein ",
    "Einpersonenspiel ist. ",
    "",
    "Das Spiel Solitär ist auch unter Solitaire, Steckhalma, ",
    "Solohalma,  Nonnenspiel oder Einsiedlerspiel bekannt. ",
    "",
    "Brett-Varianten :",
    "Es gibt das symmetrische „Englische\" Solitär(33 Felder) ",
    "und das „französische\" Solitär(37 Felder).",
    "",
    "Unter Einstellungen können die Brettgröße, der Setzmodus,",
    "der Lösungsmodus und die Zieleingabe eingestellt werden.",
    "",
    "Die Steine werden mit der linken Maustaste gesetzt und ",
    "gelöscht, das Zielfeld mit der rechten Maustaste.",
    "",
    "Der Spieler kann per drag & drop die Steine bewegen.",
    "",
    "Im Ordner Stellungen sind Muster enthalten.",
    "",
    "Die Reihenfolge der Suchrichtungen sind ",
    "links, runter, rechts und oben.",
    "",
    "Dem Spielfeld liegt eine 11x11 Matrix zugrunde.",
    "Die innere 9x9 Matrix repäsentiert das Spielfeld,",
    "die restlichen Zellen den Rand.",
    "",
    "Viel Spaß beim Lösen!",
};

// Already percent-encoded and therefore plain ASCII: it passes unchanged through fromLatin1() into
// the caption, and from there through strict parsing when clicked.
const char* const lexikonAdresse = "http://de.wikipedia.org/wiki/Solit%C3%A4r_%28Brettspiel%29";

}  // namespace

TRegelnBox::TRegelnBox(QWidget* eltern) : QDialog(eltern) {
    HilfefensterEinrichten(*this, QStringLiteral("Spielregeln"), QSize(414, 512));
    Panel1 = PanelAnlegen(this, QRect(8, 16, 393, 481));

    MemoRegeln = new QPlainTextEdit(Panel1);
    MemoRegeln->setObjectName(QStringLiteral("MemoRegeln"));
    // The text is far longer than this box: at 13 pixels a line, 161 pixels hold 12 lines at most,
    // so the reader has to scroll.
    MemoRegeln->setGeometry(16, 117, 361, 161);
    MemoRegeln->setFont(Schrift(QStringLiteral("Times New Roman"), 13, true));
    // Changes a copy of the present palette, so that only the text turns red and the other colours
    // stay as they were.
    QPalette rot = MemoRegeln->palette();
    rot.setColor(QPalette::Text, QColor(255, 0, 0));
    MemoRegeln->setPalette(rot);
    // Read-only still lets the reader scroll and select text.
    MemoRegeln->setReadOnly(true);
    // A bar that is always there keeps the width for the text constant, so the line wrapping does
    // not depend on whether scrolling is needed.
    MemoRegeln->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The newline goes between the entries, so none follows the last one, and an empty entry
    // becomes a blank line. Each entry is a paragraph of its own; one too wide for the box wraps
    // without running into the next. The array is UTF-8, which the umlauts and the low quotes
    // need.
    QStringList zeilen;
    for (const char* zeile : regelnZeilen)
        zeilen << QString::fromUtf8(zeile);
    MemoRegeln->setPlainText(zeilen.join(QLatin1Char('\n')));

    // The three Regel pictures tell one move from left to right through their tooltips: a stone,
    // its jump, and the landing on a free place. Each label takes the size of its image; if the
    // resource cannot be loaded, the pixmap is empty, the label has no area and its tooltip cannot
    // be reached.
    RegelnIconLinks =
        BildAnlegen(Panel1, QStringLiteral("RegelnIconLinks"), QPoint(64, 16),
                    QStringLiteral(":/bilder/RegelnIconLinks.png"), QStringLiteral("ein Stein"));
    RegelIconMitte =
        BildAnlegen(Panel1, QStringLiteral("RegelIconMitte"), QPoint(168, 56),
                    QStringLiteral(":/bilder/RegelIconMitte.png"), QStringLiteral("springt rüber"));
    // The caption is also the target of the click, so putting a friendlier text here would break
    // InternetClick(). Only the click is connected; the colour stays the same under the pointer.
    Internet = new Verweis(Panel1, QStringLiteral("Internet"), QPoint(16, 318),
                           QString::fromLatin1(lexikonAdresse),
                           Schrift(QStringLiteral("MS Sans Serif"), 11, true), QColor(0, 255, 255));
    connect(Internet, &Verweis::geklickt, this, &TRegelnBox::InternetClick);
    RegelIconRechts = BildAnlegen(Panel1, QStringLiteral("RegelIconRechts"), QPoint(232, 16),
                                  QStringLiteral(":/bilder/RegelIconRechts.png"),
                                  QStringLiteral("nimmt weg und landet auf freiem Platz"));
    LabelInfo = TextAnlegen(Panel1, QStringLiteral("LabelInfo"), QPoint(144, 293),
                            QStringLiteral("mehr Infos unter"),
                            Schrift(QStringLiteral("MS Sans Serif"), 11, true), Qt::black);
    ImageEnglisch = BildAnlegen(Panel1, QStringLiteral("ImageEnglisch"), QPoint(46, 352),
                                QStringLiteral(":/bilder/ImageEnglisch.png"),
                                QStringLiteral("englische Brett"));
    ImageEnglisch->setCursor(Qt::PointingHandCursor);
    Image2 = BildAnlegen(Panel1, QStringLiteral("Image2"), QPoint(248, 352),
                         QStringLiteral(":/bilder/ImageFranzoesisch.png"),
                         QStringLiteral("französische Brett"));
    Image2->setCursor(Qt::PointingHandCursor);

    // The window is not shown yet; Qt remembers the choice and gives the text the focus once the
    // window becomes active, so the keyboard can scroll it at once.
    MemoRegeln->setFocus();
}

void TRegelnBox::InternetClick() {
    // StrictMode takes the caption exactly as written; a malformed address yields an invalid URL
    // instead of being mended. Oeffnen is looked up at each click, so a replacement set after
    // construction takes effect.
    Oeffnen(QUrl(Internet->text(), QUrl::StrictMode));
}

}  // namespace einsiedler
