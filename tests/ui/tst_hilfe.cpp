// The help windows: the rules text, captions and sizes, places of the controls, the links with
// their hover effects, the author window above the info window, and the generated pictures.
#include <QApplication>
#include <QEnterEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include "About/TAutor.h"
#include "Info/TInfoBox.h"
#include "Regeln/TRegelnBox.h"
#include "Schriften.h"
#include "Symbol.h"

using namespace einsiedler;

namespace {

// The rules as the player must read them, blank for blank.
const char* const erwarteteRegeln[39] = {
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
    "Es gibt das symmetrische \u201EEnglische\" Solitär(33 Felder) ",
    "und das \u201Efranzösische\" Solitär(37 Felder).",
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

// Reads the WindowText role in the palette's current colour group, the role a QLabel draws plain
// text with by default. The hover tests can therefore check colours without rendering anything.
QColor Textfarbe(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

// Sends the enter event straight to the widget, so neither a real pointer nor a visible window is
// needed. sendEvent returns after the handlers have run, so callers may check font, colour and
// size on the next line.
void Betreten(QWidget* w) {
    QEnterEvent ereignis(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &ereignis);
}

// The counterpart of Betreten, equally synchronous. Leaving carries no position, so a plain QEvent
// is enough.
void Verlassen(QWidget* w) {
    QEvent ereignis(QEvent::Leave);
    QApplication::sendEvent(w, &ereignis);
}

// The frame of `w` stands in the middle of the screen, to a pixel for odd sizes.
bool MittigAufDemSchirm(const QWidget& w) {
    // The frame includes the title bar, while the available geometry leaves out task bars and the
    // like. Using size() here would shift the expected middle by half the title bar.
    const QRect rahmen = w.frameGeometry();
    const QRect schirm = w.screen()->availableGeometry();
    // Both centres are compared doubled, which avoids halves. On a screen 1920 wide starting at 0,
    // a frame 415 wide would ideally stand at 752.5: x = 752 gives 1504 + 415 - 1920 = -1 and x =
    // 753 gives +1, both accepted, while 754 gives 3 and fails. For an even width of 414 only x =
    // 753 passes, as one pixel off already gives 2.
    return std::abs(2 * rahmen.x() + rahmen.width() - 2 * schirm.x() - schirm.width()) <= 1 &&
           std::abs(2 * rahmen.y() + rahmen.height() - 2 * schirm.y() - schirm.height()) <= 1;
}

// The three windows as the program owns them: the info window knows the author window.
struct Fenster {
    // Must stay declared before `info`, whose initialiser takes its address. Members are destroyed
    // in reverse order, so the info window goes before the author window it points to.
    TAutor autor;
    TInfoBox info{&autor};
    TRegelnBox regeln;
    // The addresses passed to Oeffnen, in the order of the clicks. Both windows write into this
    // one list, so a test can check the order across windows.
    QList<QUrl> geoeffnet;

    Fenster() {
        // Replaces the opening of an address by a note in the list, so no browser or mail program
        // starts during the tests. The lambda keeps `this`, so a Fenster has to stay where it was
        // built.
        auto merken = [this](const QUrl& adresse) { geoeffnet << adresse; };
        info.Oeffnen = merken;
        regeln.Oeffnen = merken;
    }
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot with a partner
// ending in _data once per row of that table. The tests build their windows as locals, so no
// position, font or hover state carries over from one to the next.
class HilfeTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before the other slots, since families, pixel sizes and text-fitted label sizes
    // are compared later and fonts have to be set up before the first window is built.
    void initTestCase() { SchriftenEinrichten(); }

    void regelnText() {
        TRegelnBox regeln;
        // split keeps empty parts, so blank lines count as entries: 38 line breaks give 39 lines.
        // A line break after the last line would add a fortieth, empty entry and fail the size
        // check.
        const QStringList zeilen = regeln.MemoRegeln->toPlainText().split(QLatin1Char('\n'));
        // QCOMPARE leaves the test on a mismatch, so the loop and the fixed indices below never
        // reach past the end of the list.
        QCOMPARE(zeilen.size(), 39);
        for (int i = 0; i < 39; ++i) {
            QCOMPARE(zeilen[i], QString::fromUtf8(erwarteteRegeln[i]));
        }
        // Guards the double blank after "Solohalma,": the word fills columns 0 to 8, so the comma
        // stands at 9. Collapsing the blanks would make indexOf return -1.
        QCOMPARE(zeilen[15].indexOf(QStringLiteral(",  N")), 9);
        // The low opening quotation mark must arrive as one character. If its UTF-8 bytes were
        // read in another encoding, the count would be 0. The closing mark in these lines is the
        // plain one.
        QCOMPARE(zeilen[18].count(QChar(0x201E)), 1);
        QCOMPARE(zeilen[19].count(QChar(0x201E)), 1);
    }

    void regelnMemo() {
        TRegelnBox regeln;
        QPlainTextEdit* memo = regeln.MemoRegeln;
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // QFont returns the family that was asked for, not the one found on the system, so this
        // also holds where that font is not installed.
        QCOMPARE(memo->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(memo->font().pixelSize(), 13);
        QVERIFY(memo->font().bold());
        QCOMPARE(memo->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(memo->geometry(), QRect(16, 117, 361, 161));

        // Typing changes nothing, and the scroll bar reaches the last line.
        regeln.show();
        // Focus and the range of the scroll bar depend on a window that is really on the screen,
        // so the checks below wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&regeln));
        QCOMPARE(QApplication::focusWidget(), memo);
        QTest::keyClicks(memo, QStringLiteral("xyz"));
        QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')).at(0),
                 QString::fromUtf8(erwarteteRegeln[0]));
        QScrollBar* leiste = memo->verticalScrollBar();
        // Without this the scroll check would prove little: if the whole text fitted, the last
        // line would be visible without any scrolling.
        QVERIFY(leiste->maximum() > 0);
        leiste->setValue(leiste->maximum());
        // A point in viewport coordinates, 4 pixels in from the left and bottom edges. The block
        // found there is counted from 0, so 38 is the thirty-ninth line. A block is a paragraph,
        // so wrapped lines do not disturb the number.
        const QPoint unten(4, memo->viewport()->height() - 4);
        QCOMPARE(memo->cursorForPosition(unten).block().blockNumber(), 38);
    }

    // The title serves twice: as the expected caption and as the key by which the test finds the
    // window.
    void fensterRahmen_data() {
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QSize>("flaeche");
        QTest::newRow("Regeln") << QStringLiteral("Spielregeln") << QSize(414, 512);
        QTest::newRow("Info") << QStringLiteral("Info") << QSize(344, 304);
        QTest::newRow("Autor") << QStringLiteral("Der Autor") << QSize(186, 189);
    }

    void fensterRahmen() {
        QFETCH(QString, titel);
        QFETCH(QSize, flaeche);
        Fenster f;
        QDialog* fenster = nullptr;
        // The casts give the list one element type. If no caption matches, `fenster` stays null
        // and the QVERIFY below reports it before the pointer is used.
        for (QDialog* d : {static_cast<QDialog*>(&f.regeln), static_cast<QDialog*>(&f.info),
                           static_cast<QDialog*>(&f.autor)}) {
            if (d->windowTitle() == titel) fenster = d;
        }
        QVERIFY(fenster);
        QCOMPARE(fenster->size(), flaeche);
        // Minimum and maximum equal to the size mean that the user cannot resize the window, which
        // the fixed places of the controls rely on.
        QCOMPARE(fenster->minimumSize(), flaeche);
        QCOMPARE(fenster->maximumSize(), flaeche);
        const Qt::WindowFlags flags = fenster->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
        // Checked before any exec(), which would make the dialog modal by itself. The window must
        // have set this on its own.
        QVERIFY(fenster->isModal());
        QCOMPARE(fenster->palette().color(QPalette::Window), QColor(128, 128, 128));
        QCOMPARE(fenster->font().pixelSize(), 11);
        QVERIFY(!fenster->windowIcon().isNull());
    }

    // Centred on the screen when first shown; Esc and the close box end the modal run and hide
    // the window; it lives on and reopens where it was.
    void schliessenVersteckt() {
        TRegelnBox regeln;
        // Becomes null if the window is deleted, so `lebt` tells hiding from destroying after both
        // ways of closing.
        QPointer<TRegelnBox> lebt(&regeln);
        bool offen = false, mittig = false;
        // exec() blocks in its own event loop, so the timer is queued beforehand and fires inside
        // it. The lambda only stores what it sees: a failing QVERIFY in there would leave just the
        // lambda, not the test.
        QTimer::singleShot(0, &regeln, [&] {
            offen = regeln.isVisible();
            mittig = MittigAufDemSchirm(regeln);  // the first time, by its frame
            QTest::keyClick(&regeln, Qt::Key_Escape);
        });
        regeln.exec();
        QVERIFY(offen);
        QVERIFY(mittig);
        QVERIFY(lebt);
        QVERIFY(!regeln.isVisible());

        QPoint platz;
        QTimer::singleShot(0, &regeln, [&] {
            // Moves the window off the middle, so that reopening in the old place can be told from
            // being centred again. The position is read back afterwards because the window system
            // may adjust a move.
            regeln.move(regeln.pos() + QPoint(23, 17));
            platz = regeln.pos();
            regeln.close();
        });
        regeln.exec();
        QVERIFY(lebt);
        QVERIFY(!regeln.isVisible());
        regeln.show();
        QCOMPARE(regeln.pos(), platz);
    }

    // `fenster` selects the window by its caption and `name` is the object name within it. Panel1
    // occurs in two windows, hence the row names "Panel1 R" and "Panel1 I". `hand` says whether
    // the control has a pointing hand of its own.
    void bauteile_data() {
        QTest::addColumn<QString>("fenster");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("platz");
        QTest::addColumn<QString>("tipp");
        QTest::addColumn<bool>("hand");
        QTest::newRow("Panel1 R") << "Spielregeln"
                                  << "Panel1" << QRect(8, 16, 393, 481) << "" << false;
        QTest::newRow("RegelnIconLinks")
            << "Spielregeln"
            << "RegelnIconLinks" << QRect(64, 16, 78, 80) << "ein Stein" << false;
        QTest::newRow("RegelIconMitte")
            << "Spielregeln"
            << "RegelIconMitte" << QRect(168, 56, 31, 20) << "springt rüber" << false;
        QTest::newRow("RegelIconRechts") << "Spielregeln"
                                         << "RegelIconRechts" << QRect(232, 16, 78, 81)
                                         << "nimmt weg und landet auf freiem Platz" << false;
        QTest::newRow("ImageEnglisch")
            << "Spielregeln"
            << "ImageEnglisch" << QRect(46, 352, 96, 110) << "englische Brett" << true;
        QTest::newRow("Image2") << "Spielregeln"
                                << "Image2" << QRect(248, 352, 104, 109) << "französische Brett"
                                << true;
        QTest::newRow("Panel1 I") << "Info"
                                  << "Panel1" << QRect(16, 8, 313, 281) << "" << false;
        QTest::newRow("RegelnIcon") << "Info"
                                    << "RegelnIcon" << QRect(83, 42, 146, 140) << "" << false;
        QTest::newRow("Autor") << "Der Autor"
                               << "Image1" << QRect(16, 16, 150, 156) << "Einsiedler" << true;
    }

    void bauteile() {
        QFETCH(QString, fenster);
        QFETCH(QString, name);
        QFETCH(QRect, platz);
        QFETCH(QString, tipp);
        QFETCH(bool, hand);
        Fenster f;
        // Any caption other than "Info" and "Der Autor" selects the rules window, so a new window
        // needs its own branch here besides its rows.
        QDialog* d = fenster == "Info"        ? static_cast<QDialog*>(&f.info)
                     : fenster == "Der Autor" ? static_cast<QDialog*>(&f.autor)
                                              : static_cast<QDialog*>(&f.regeln);
        // Searches by objectName through all levels of children, so the table needs the object
        // names, not the C++ member names. The geometry compared next is relative to the direct
        // parent.
        auto* w = d->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), platz);
        QCOMPARE(w->toolTip(), tipp);
        // cursor() on a widget without its own cursor returns the inherited one. WA_SetCursor
        // makes sure that the hand was set on this very control.
        QCOMPARE(
            w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor,
            hand);
    }

    void beschriftungen() {
        Fenster f;
        QCOMPARE(f.regeln.Internet->text(),
                 QStringLiteral("http://de.wikipedia.org/wiki/Solit%C3%A4r_%28Brettspiel%29"));
        QCOMPARE(f.regeln.Internet->pos(), QPoint(16, 318));
        QCOMPARE(Textfarbe(f.regeln.Internet), QColor(0, 255, 255));
        QCOMPARE(f.regeln.LabelInfo->text(), QStringLiteral("mehr Infos unter"));
        QCOMPARE(f.regeln.LabelInfo->pos(), QPoint(144, 293));
        // geometry() is relative to the parent and contentsRect() to the panel itself, so the
        // comparison is meaningful only while the link is a direct child of the panel. The
        // contents rectangle leaves out the bevel.
        QVERIFY(f.regeln.Panel1->contentsRect().contains(f.regeln.Internet->geometry()));
        // "mehr Infos unter" stands above the link.
        QVERIFY(f.regeln.LabelInfo->geometry().bottom() < f.regeln.Internet->y());

        QCOMPARE(f.info.LabelProdukt->text(), QStringLiteral("Einsiedlerspiel"));
        QCOMPARE(f.info.LabelProdukt->font().pixelSize(), 16);
        QCOMPARE(Textfarbe(f.info.LabelProdukt), QColor(255, 0, 0));
        QVERIFY(f.info.LabelF->text().contains(QStringLiteral("Einsiedlerspiel")));
        QCOMPARE(f.info.LabelF->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(f.info.Internet->text(), QStringLiteral("http://einsiedler.example.org"));
        QCOMPARE(f.info.MailTo->text(), QStringLiteral("einsiedler@example.org"));
        for (QLabel* label :
             {static_cast<QLabel*>(f.regeln.Internet), f.regeln.LabelInfo, f.info.LabelProdukt,
              static_cast<QLabel*>(f.info.LabelF), static_cast<QLabel*>(f.info.Internet),
              static_cast<QLabel*>(f.info.MailTo)}) {
            // The labels must fit their text exactly: smaller would clip it, larger would leave a
            // blank area that still reacts to the mouse.
            QCOMPARE(label->size(), label->sizeHint());
        }
    }

    // The windows are never shown here; the clicks are delivered directly to the widgets. Of six
    // clicks, three may reach Oeffnen.
    void klickAdressen() {
        Fenster f;
        QTest::mouseClick(f.regeln.Internet, Qt::LeftButton);
        QTest::mouseClick(f.info.Internet, Qt::LeftButton);
        QTest::mouseClick(f.info.MailTo, Qt::LeftButton);
        // Other buttons and the pictures open nothing.
        QTest::mouseClick(f.info.MailTo, Qt::RightButton);
        // Both board pictures have the hand cursor in bauteile_data, yet a click on them must not
        // add an address.
        QTest::mouseClick(f.regeln.ImageEnglisch, Qt::LeftButton);
        QTest::mouseClick(f.regeln.Image2, Qt::LeftButton);
        QCOMPARE(f.geoeffnet.size(), 3);
        // FullyEncoded keeps the percent escapes. The default form of toString would turn %C3%A4
        // back into "ä" and hide a difference in what is really handed over.
        QCOMPARE(f.geoeffnet[0].toString(QUrl::FullyEncoded),
                 QStringLiteral("http://de.wikipedia.org/wiki/Solit%C3%A4r_%28Brettspiel%29"));
        QCOMPARE(f.geoeffnet[1].toString(QUrl::FullyEncoded),
                 QStringLiteral("http://einsiedler.example.org"));
        QCOMPARE(f.geoeffnet[2].toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:einsiedler@example.org?subject=Probieren"));
        // Scheme and query are checked apart to show that the subject is parsed as a query and not
        // as part of the recipient.
        QCOMPARE(f.geoeffnet[2].scheme(), QStringLiteral("mailto"));
        QCOMPARE(f.geoeffnet[2].query(), QStringLiteral("subject=Probieren"));
    }

    // `ruhe` is the colour at rest, which differs between the two links, while both take the same
    // green under the pointer.
    void hervorheben_data() {
        QTest::addColumn<bool>("mail");
        QTest::addColumn<QColor>("ruhe");
        QTest::newRow("Internet") << false << QColor(0, 255, 255);
        QTest::newRow("MailTo") << true << QColor(255, 255, 255);
    }

    void hervorheben() {
        QFETCH(bool, mail);
        QFETCH(QColor, ruhe);
        Fenster f;
        QLabel* label = mail ? f.info.MailTo : f.info.Internet;
        QLabel* anderer = mail ? f.info.Internet : f.info.MailTo;
        // Copies of the state at rest, since the label changes font and size below. Checking that
        // state first makes sure that the underline and the 14 points later come from the enter
        // event.
        const QFont anfang = label->font();
        const QSize groesse = label->size();
        QVERIFY(anfang.bold());
        QVERIFY(!anfang.underline());
        QCOMPARE(anfang.pointSize(), 12);
        QCOMPARE(Textfarbe(label), ruhe);

        Betreten(label);
        QVERIFY(label->font().bold());
        QVERIFY(label->font().underline());
        QCOMPARE(label->font().pointSize(), 14);
        QCOMPARE(Textfarbe(label), QColor(0, 255, 0));
        QVERIFY(label->width() > groesse.width());
        QVERIFY(label->height() > groesse.height());
        // The label has to be fitted again after the font grows, otherwise the 14 point text would
        // be cut off in the box made for 12 points.
        QCOMPARE(label->size(), label->sizeHint());
        // Even grown, the address is readable in full on the panel.
        QVERIFY(f.info.Panel1->contentsRect().contains(label->geometry()));
        // The effect belongs to the entered label alone; its neighbour must not react.
        QVERIFY(!anderer->font().underline());

        Verlassen(label);
        // Compares the complete font, so a leftover in any attribute is noticed, not just in
        // weight, underline or size.
        QCOMPARE(label->font(), anfang);
        QCOMPARE(Textfarbe(label), ruhe);
        QCOMPARE(label->size(), groesse);
    }

    // The link in the rules window has the same resting colour as the one in the info window but
    // no hover effect. Font and colour are therefore checked while the pointer is inside.
    void regelnVerweisBleibt() {
        TRegelnBox regeln;
        const QFont anfang = regeln.Internet->font();
        Betreten(regeln.Internet);
        QCOMPARE(regeln.Internet->font(), anfang);
        QCOMPARE(Textfarbe(regeln.Internet), QColor(0, 255, 255));
        Verlassen(regeln.Internet);
        QCOMPARE(regeln.Internet->font(), anfang);
    }

    // The copyright line opens the author window modally on top of the open info window;
    // closing it goes back to the info window.
    void autorUeberInfo_data() {
        QTest::addColumn<bool>("mitHauptfenster");
        QTest::newRow("ohne Eltern") << false;
        QTest::newRow("Kinder des Hauptfensters") << true;
    }

    void autorUeberInfo() {
        QFETCH(bool, mitHauptfenster);
        // Must be declared before `f`. Locals are destroyed in reverse order, so the dialogs go
        // first and detach from their parent. The other way round the parent would delete its
        // children, which are members of `f` and not on the heap.
        QWidget hauptfenster;
        Fenster f;
        if (mitHauptfenster) {
            // As the main window may own them: parented, yet still windows of their own.
            hauptfenster.show();
            // Passing the present flags keeps the dialogs top-level windows. setParent with the
            // parent alone would clear the window flag and embed them in the main window.
            f.autor.setParent(&hauptfenster, f.autor.windowFlags());
            f.info.setParent(&hauptfenster, f.info.windowFlags());
        }
        // What the modal loops saw; each loop is closed before anything is checked, so a
        // failing check cannot leave a loop running.
        bool autorSichtbar = false, infoDarunter = false, infoDanach = false;
        bool infoMittig = false, autorMittig = false;
        QWidget* modalOben = nullptr;
        QWidget* modalDanach = nullptr;
        QWindow* ueber = nullptr;
        QTimer::singleShot(0, &f.info, [&] {
            QTimer::singleShot(0, &f.autor, [&] {
                autorSichtbar = f.autor.isVisible();
                autorMittig = MittigAufDemSchirm(f.autor);
                infoDarunter = f.info.isVisible();
                modalOben = QApplication::activeModalWidget();
                // The native handle may not exist yet. `ueber` then stays null and the later
                // comparison with the info window's handle fails instead of crashing here.
                if (f.autor.windowHandle()) ueber = f.autor.windowHandle()->transientParent();
                f.autor.close();
            });
            infoMittig = MittigAufDemSchirm(f.info);
            QTest::mouseClick(f.info.LabelF, Qt::LeftButton);
            // Has to be noted before info.close() below, as afterwards neither window is visible.
            infoDanach = f.info.isVisible() && !f.autor.isVisible();
            modalDanach = QApplication::activeModalWidget();
            f.info.close();
        });
        f.info.exec();
        QVERIFY(autorSichtbar);
        QVERIFY(infoDarunter);
        // Both centred on the screen, the author window too, whatever owns them.
        QVERIFY(infoMittig);
        QVERIFY(autorMittig);
        QCOMPARE(modalOben, &f.autor);
        // The transient parent tells the window system which window to stay above. It must be the
        // info window even in the row where both dialogs are children of the main window.
        QCOMPARE(ueber, f.info.windowHandle());
        QVERIFY(infoDanach);
        QCOMPARE(modalDanach, &f.info);
        QVERIFY(!f.info.isVisible());
        QVERIFY(f.geoeffnet.isEmpty());
    }

    // The panels' bevels: a lowered outer line (dark above and left, light below and right)
    // around a raised inner one (light above and left, dark below and right), each set off
    // from the panel's grey and the window's.
    void panelKanten() {
        Fenster f;
        for (QWidget* panel :
             {static_cast<QWidget*>(f.regeln.Panel1), static_cast<QWidget*>(f.info.Panel1)}) {
            // grab() paints the panel into a pixmap without showing the window. The edges are then
            // taken from the size of the picture.
            const QImage bild = panel->grab().toImage();
            const int b = bild.width(), h = bild.height();
            const QColor panelGrau(160, 160, 164), fensterGrau(128, 128, 128);
            // Sum of the differences over the three channels. The two greys below are 32 + 32 + 36
            // = 100 apart. A line of (144, 144, 144) would be 52 from the panel and 48 from the
            // window, so it fails the limit of 60.
            auto abstand = [](QColor a, QColor c) {
                return std::abs(a.red() - c.red()) + std::abs(a.green() - c.green()) +
                       std::abs(a.blue() - c.blue());
            };
            // The two shades are sampled at the left edge and then expected on the other sides.
            // The test thus fixes the pattern and the contrast, not exact colours.
            const QColor dunkel = bild.pixelColor(0, h / 2);
            const QColor hell = bild.pixelColor(1, h / 2);
            QVERIFY(abstand(dunkel, panelGrau) >= 60 && abstand(dunkel, fensterGrau) >= 60);
            QVERIFY(abstand(hell, panelGrau) >= 60 && abstand(hell, fensterGrau) >= 60);
            QVERIFY(dunkel.lightness() < hell.lightness());
            // Index 0 and the last one are the outer line, 1 and the last but one the inner. The
            // points lie halfway along the sides, away from the corners where light and dark meet.
            // The last entry lies past both lines and must show the plain panel.
            const std::pair<QPoint, QColor> kanten[] = {
                {{b / 2, 0}, dunkel},     {{b / 2, 1}, hell},     {{b - 1, h / 2}, hell},
                {{b - 2, h / 2}, dunkel}, {{b / 2, h - 1}, hell}, {{b / 2, h - 2}, dunkel},
                {{4, h / 2}, panelGrau}};
            for (const auto& [punkt, farbe] : kanten)
                QCOMPARE(bild.pixelColor(punkt), farbe);
        }
    }

    // The first seven sizes equal those of the controls in bauteile_data, so the pictures appear
    // unscaled; changing one means changing the other. `durchsichtig` is the expectation for the
    // bottom right pixel.
    void bilder_data() {
        QTest::addColumn<QString>("pfad");
        QTest::addColumn<QSize>("groesse");
        QTest::addColumn<bool>("durchsichtig");
        QTest::newRow("start") << ":/bilder/RegelnIconLinks.png" << QSize(78, 80) << true;
        QTest::newRow("sprung") << ":/bilder/RegelIconMitte.png" << QSize(31, 20) << false;
        QTest::newRow("ende") << ":/bilder/RegelIconRechts.png" << QSize(78, 81) << true;
        QTest::newRow("englisch") << ":/bilder/ImageEnglisch.png" << QSize(96, 110) << true;
        QTest::newRow("französisch") << ":/bilder/ImageFranzoesisch.png" << QSize(104, 109) << true;
        QTest::newRow("info") << ":/bilder/RegelnIcon.png" << QSize(146, 140) << false;
        QTest::newRow("autor") << ":/bilder/Autor.png" << QSize(150, 156) << false;
        QTest::newRow("symbol") << ":/bilder/symbol.png" << QSize(64, 64) << true;
        QTest::newRow("symbol256") << ":/bilder/symbol256.png" << QSize(256, 256) << true;
        QTest::newRow("zeiger") << ":/bilder/DragCursor.png" << QSize(32, 32) << true;
    }

    void bilder() {
        QFETCH(QString, pfad);
        QFETCH(QSize, groesse);
        QFETCH(bool, durchsichtig);
        // The path points into the resources built into the program. A missing entry gives a null
        // image, not an exception, and the check below names the path.
        const QImage bild(pfad);
        QVERIFY2(!bild.isNull(), qPrintable(pfad));
        QCOMPARE(bild.size(), groesse);
        // Pictures on a transparent ground let the panel show in their corners.
        QCOMPARE(qAlpha(bild.pixel(bild.width() - 1, bild.height() - 1)) == 0, durchsichtig);
    }

    // The drag cursor has two colours on a transparent ground: a black disc with a white rim
    // below right of the arrow, whose tip is the hot spot at (0, 0).
    void zugZeiger() {
        const QImage bild = QImage(QStringLiteral(":/bilder/DragCursor.png"))
                                .convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < bild.height(); ++y) {
            for (int x = 0; x < bild.width(); ++x) {
                // qRgb sets alpha to 255 and the comparison covers all four channels. A smoothed
                // edge pixel, say black with alpha 128, is therefore refused although its colour
                // is black.
                const QRgb p = bild.pixel(x, y);
                const bool erlaubt =
                    qAlpha(p) == 0 || p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255);
                QVERIFY2(erlaubt, qPrintable(QStringLiteral("Punkt %1,%2").arg(x).arg(y)));
            }
        }
        // Samples of the layout: the tip at the hot spot must be opaque, (20, 20) lies in the
        // disc, (20, 10) on its rim above, and the top right corner is empty ground.
        QVERIFY(qAlpha(bild.pixel(0, 0)) != 0);
        QCOMPARE(bild.pixel(20, 20), qRgb(0, 0, 0));
        QCOMPARE(bild.pixel(20, 10), qRgb(255, 255, 255));
        QCOMPARE(qAlpha(bild.pixel(31, 0)), 0);
    }

    void programmSymbol() {
        const QIcon symbol = ProgrammSymbol();
        QVERIFY(!symbol.isNull());
        // Exactly these two sizes in this order, matching the rows "symbol" and "symbol256". The
        // outer parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(symbol.availableSizes(), (QList<QSize>{QSize(64, 64), QSize(256, 256)}));
    }
};

// Generates main() with the application object that widgets need. The .moc file is included below
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(HilfeTest)
#include "tst_hilfe.moc"
