// The shared GUI layer: message boxes, hand-over, protocol list control, gauge, close flag,
// single instance.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "gui/GuiFonts.h"
#include "gui/GuiHandOver.h"
#include "gui/ProcessWindowBase.h"
#include "gui/ProtocolListBox.h"
#include "gui/SingleInstance.h"
#include "gui/WindowDecorations.h"
#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"
#include "platform/Dialogs.h"
#include "platform/HandOver.h"

Q_DECLARE_METATYPE(plat::DialogKind)

namespace {

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Waits for the next message box, remembers what it shows and clicks the button with the
// given caption.
void clickWhenShown(SeenBox* seen, const QString& caption) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            seen->buttons << b->text();
        }
        if (box->defaultButton()) seen->defaultButton = box->defaultButton()->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == caption) b->click();
        }
    });
    timer->start();
}

// Waits for the next message box, hands it to look, then closes it with its first button.
void lookWhenShown(std::function<void(QMessageBox&)> look) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        // As the person sees it: laid out and drawn.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCoreApplication::processEvents();
        look(*box);
        box->buttons().first()->click();
    });
    timer->start();
}

// The ink of a picture: how many pixels differ from the background, and the first and last
// line that holds any.
struct Ink {
    int pixels = 0, top = -1, bottom = -1;
};
Ink inkOf(const QImage& image, const QColor& background) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == background) continue;
            ++ink.pixels;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
        }
    return ink;
}

// A protocol list of lines lines (short ones, some bold or red), sized to show rows whole
// rows and half of the next.
void fillList(gui::TProtocolListBox& list, int lines, int rows) {
    for (int i = 0; i < lines; ++i) {
        if (i % 7 == 3) list.Append("Databáza " + std::to_string(i));
        else if (i % 11 == 5) list.Append("  tabuľka " + std::to_string(i) + "   Chyba zlá");
        else list.Append("  tabuľka " + std::to_string(i));
    }
    list.resize(400, rows * list.rowHeight() + list.rowHeight() / 2 + 2 * list.frameWidth());
}

// A row is in view when it lies whole inside the viewport.
bool rowInView(const gui::TProtocolListBox& list, int row) {
    const QRect r = list.rowRect(row);
    return r.top() >= 0 && r.bottom() <= list.viewport()->rect().bottom();
}

// What the screen shows of a window after the pending repaints, against the window drawn anew:
// a change whose rows were not repainted leaves a difference.
bool screenShowsTheWindowAsDrawnAnew(QWidget& window) {
    QCoreApplication::processEvents();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !shown.isNull() && shown == drawn;
}

}  // namespace

// A process window of the reindexer's width, without a run of its own.
struct BareProcessWindow : gui::TProcessWindowBase {
    BareProcessWindow() : gui::TProcessWindowBase(394, nullptr) {}
    void FormShow() override {}

protected:
    void startRun() override {}
    std::string openDataReport() const override { return ""; }
};

class GuiLayerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qunsetenv("UCTO_DIALOGS");
        gui::installHandOver();
    }

    void messageBoxShowsKindTitleButtonsAndLineBreaks_data() {
        QTest::addColumn<plat::DialogKind>("kind");
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("answer");
        QTest::newRow("warning retry") << plat::DialogKind::Warning << unsigned(plat::btnAbort | plat::btnRetry)
                                       << "Upozornenie" << int(QMessageBox::Warning)
                                       << QStringList{"&Prerušiť", "&Opakovať"} << "&Opakovať" << int(plat::btnRetry);
        QTest::newRow("warning yes no") << plat::DialogKind::Warning << unsigned(plat::btnYes | plat::btnNo)
                                        << "Upozornenie" << int(QMessageBox::Warning) << QStringList{"&Áno", "&Nie"}
                                        << "&Nie" << int(plat::btnNo);
        QTest::newRow("error") << plat::DialogKind::Error << unsigned(plat::btnOk) << "Chyba"
                               << int(QMessageBox::Critical) << QStringList{"OK"} << "OK" << int(plat::btnOk);
        QTest::newRow("information") << plat::DialogKind::Information << unsigned(plat::btnOk) << "Informácia"
                                     << int(QMessageBox::Information) << QStringList{"OK"} << "OK" << int(plat::btnOk);
    }
    void messageBoxShowsKindTitleButtonsAndLineBreaks() {
        QFETCH(plat::DialogKind, kind);
        QFETCH(unsigned, buttons);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QStringList, captions);
        QFETCH(QString, click);
        QFETCH(int, answer);
        SeenBox seen;
        clickWhenShown(&seen, click);
        const plat::DialogButton got = gui::execMessageBox({kind, "Prvý riadok\r\rDruhý", buttons, ""});
        QCOMPARE(int(got), answer);
        QCOMPARE(seen.title, title);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.text, QStringLiteral("Prvý riadok\n\nDruhý"));
        QCOMPARE(seen.buttons, captions);
        QCOMPARE(seen.defaultButton, captions.first());
    }

    // A path in a dialog stays on one line where it fits a line, and breaks only after one of
    // its separators where it does not; the text reads as before.
    void dialogPathsBreakOnlyAtTheirSeparators_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<bool>("wholeOnOneLine");
        QTest::newRow("short path, narrow box") << "C:\\UCTO\\DATA\\UCTO-D14" << 160 << true;
        QTest::newRow("short path, wide box") << "C:\\UCTO\\DATA\\UCTO-D14" << 420 << true;
        QTest::newRow("path wider than a line")
            << "C:\\UCTO\\DATA\\UCTO-D15\\00305324\\ROK-2016\\podklady-pre-uzavierku\\archiv-predchadzajuceho-obdobia\\"
               "zalohy-spracovane-v-roku-2016\\fak_poh.adt"
            << 240 << false;
    }
    void dialogPathsBreakOnlyAtTheirSeparators() {
        QFETCH(QString, path);
        QFETCH(int, lineWidth);
        QFETCH(bool, wholeOnOneLine);
        const QString text = QStringLiteral("Pôvodný adresár databázy účtovníctva ") + path +
                             QStringLiteral(" neexistuje !\r\rReinštalácia nemôže byť prevedená !");
        const QString shown = gui::displayText(text.toStdString());
        QString visible = shown;
        visible.remove(QChar(0x2060)).remove(QChar(0x200B));
        QCOMPARE(visible, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));

        // Lay the text out as a word-wrapping label does, and collect where its lines end.
        QTextLayout layout(QString(shown).replace(QLatin1Char('\n'), QChar::LineSeparator), gui::windowFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            lines << layout.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).remove(QChar(0x200B));
        }
        layout.endLayout();
        const QString joined = lines.join(QString());
        const qsizetype start = joined.indexOf(path);
        QVERIFY(start >= 0);
        qsizetype lineStart = 0;
        int linesOfPath = 0;
        for (const QString& l : lines) {
            const qsizetype lineEnd = lineStart + l.size();
            if (lineEnd > start && lineStart < start + path.size()) {
                ++linesOfPath;
                // A line that ends inside the path ends right after a separator.
                if (lineEnd < start + path.size()) QVERIFY2(l.endsWith(QLatin1Char('\\')), qPrintable(l));
            }
            lineStart = lineEnd;
        }
        if (wholeOnOneLine) QCOMPARE(linesOfPath, 1);
        else QVERIFY(linesOfPath > 1);
    }

    // A dialog's text copied with Ctrl+C holds the path as written, without the marks that keep
    // it whole on screen.
    void copiedDialogTextHoldsThePathAsWritten() {
        const QString path = QStringLiteral("C:\\UCTO\\DATA\\UCTO-D15\\00305324\\ROK-2016\\fak_poh.adt");
        const QString text = QStringLiteral("Súbor ") + path + QStringLiteral(" nie je možné otvoriť !");
        QGuiApplication::clipboard()->clear();
        QString copied;
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &copied] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            timer->stop();
            timer->deleteLater();
            // The box has the keyboard, as a box on screen has.
            box->activateWindow();
            if (QTest::qWaitForWindowActive(box)) QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            box->buttons().first()->click();
        });
        timer->start();
        gui::execMessageBox({plat::DialogKind::Error, text.toStdString(), plat::btnOk, ""});
        QVERIFY2(copied.contains(QStringLiteral("Chyba\n")), qPrintable(copied));
        QVERIFY2(copied.contains(text + QLatin1Char('\n')), qPrintable(copied));
    }

    // Every dialog text of the two programs is drawn whole, accents of capitals and of ľ
    // included: the box's text holds exactly the ink of the same text drawn without any bound,
    // and nothing touches the edges of the text's place.
    void dialogTextsDrawEveryLetterWhole_data() {
        QTest::addColumn<plat::DialogKind>("kind");
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<QString>("text");
        const unsigned ok = plat::btnOk;
        QTest::newRow("reinstaller succeeded")
            << plat::DialogKind::Information << ok << "Reinštalácia dokončená - ÚSPEŠNE !";
        QTest::newRow("reinstaller failed")
            << plat::DialogKind::Error << ok << "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !";
        QTest::newRow("reindexer succeeded")
            << plat::DialogKind::Information << ok
            << "Kompletná reindexácia dokončená - ÚSPEŠNE !\r\rReindexované súbory: 57 (z toho opravy: 2)";
        QTest::newRow("reindexer failed")
            << plat::DialogKind::Error << ok << "POZOR ! Reindexácia dokončená - NEÚSPEŠNE !\r\rPočet chýb: 12";
        QTest::newRow("delete confirmation")
            << plat::DialogKind::Warning << unsigned(plat::btnYes | plat::btnNo)
            << "Vymazať novú databázu účtovníctva v1.5\ra sprístupniť tým voľbu reinštalácie ?\r\rPozor ! Vymažú sa "
               "údaje !";
        QTest::newRow("data in use") << plat::DialogKind::Warning << unsigned(plat::btnAbort | plat::btnRetry)
                                     << "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module "
                                        "ÚČTOVNÍCTVO alebo VÝKAZY a skúste znova ...";
        QTest::newRow("running") << plat::DialogKind::Plain << ok << "Operácia je spustená!";
        // In words a box can wrap: capitals, then small letters.
        QString words;
        for (qsizetype i = 0; i < gui::tallestLetters().size(); i += 6)
            words += gui::tallestLetters().mid(i, 6) + (i % 36 == 30 ? QStringLiteral("\r") : QStringLiteral(" "));
        QTest::newRow("every tall letter") << plat::DialogKind::Information << ok << words;
    }
    void dialogTextsDrawEveryLetterWhole() {
        QFETCH(plat::DialogKind, kind);
        QFETCH(unsigned, buttons);
        QFETCH(QString, text);
        bool looked = false;
        lookWhenShown([&](QMessageBox& box) {
            looked = true;
            QLabel* label = gui::messageLabel(box);
            QVERIFY(label);
            const QColor base = label->palette().color(label->backgroundRole());
            const QImage shown = label->grab().toImage();
            const Ink inBox = inkOf(shown, base);
            QVERIFY2(inBox.top > 0 && inBox.bottom < shown.height() - 1, "the text touches an edge of its place");

            // The same text in the same font and the same line width, with room all around.
            const QFontMetrics fm(label->font());
            const QRect lines = label->contentsRect();
            QImage free(shown.width(), shown.height() + 4 * fm.height(), shown.format());
            free.fill(base);
            {
                QPainter p(&free);
                p.setFont(label->font());
                p.setPen(label->palette().color(label->foregroundRole()));
                const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
                p.drawText(QRect(lines.left(), 2 * fm.height(), lines.width(), lines.height() + fm.height()),
                           flags | Qt::TextDontClip, label->text());
            }
            const Ink whole = inkOf(free, base);
            QVERIFY(whole.pixels > 100);
            QCOMPARE(inBox.bottom - inBox.top, whole.bottom - whole.top);
            QVERIFY2(std::abs(inBox.pixels - whole.pixels) <= whole.pixels / 100,
                     qPrintable(QStringLiteral("%1 of %2 pixels drawn").arg(inBox.pixels).arg(whole.pixels)));
        });
        gui::execMessageBox({kind, text.toStdString(), buttons, "Účtovníctvo - Reinstal"});
        QVERIFY(looked);
    }

    // The box that tells that the run goes on is wide enough for its title in the caption.
    void shortDialogIsWideEnoughForItsTitle() {
        int width = 0;
        QString title;
        lookWhenShown([&](QMessageBox& box) {
            width = box.width();
            title = box.windowTitle();
        });
        gui::execMessageBox({plat::DialogKind::Plain, "Operácia je spustená!", plat::btnOk, "Účtovníctvo - Reinstal"});
        QCOMPARE(title, QStringLiteral("Účtovníctvo - Reinstal"));
        QFont caption = QApplication::font();
        caption.setBold(true);
        // The title, the window's icon and the caption's buttons.
        QVERIFY2(width >= QFontMetrics(caption).horizontalAdvance(title) + 3 * 24, qPrintable(QString::number(width)));
    }

    void plainBoxIsTitledWithTheApplicationTitle() {
        plat::setApplicationTitle("Účtovníctvo - Skúška");
        SeenBox seen;
        clickWhenShown(&seen, "OK");
        gui::execMessageBox({plat::DialogKind::Plain, "Operácia je spustená!", plat::btnOk, ""});
        QCOMPARE(seen.title, QStringLiteral("Účtovníctvo - Skúška"));
        QCOMPARE(int(seen.icon), int(QMessageBox::NoIcon));
    }

    void dialogOfAWorkerIsShownOnTheGuiThreadWhileItWaits() {
        gui::installDialogs();
        SeenBox seen;
        clickWhenShown(&seen, "&Opakovať");
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            answer = plat::showMessage(plat::DialogKind::Warning, "Skúste znova", plat::btnAbort | plat::btnRetry);
        });
        QTRY_VERIFY_WITH_TIMEOUT(answer != -1, 10000);
        worker.join();
        QCOMPARE(answer.load(), int(plat::btnRetry));
        QCOMPARE(seen.text, QStringLiteral("Skúste znova"));
        plat::setDialogHandler(nullptr);
    }

    void unattendedDialogsAnswerWithoutShowing() {
        gui::installDialogs();
        qputenv("UCTO_DIALOGS", "Retry,Abort");
        QTimer failIfShown;
        bool boxShown = false;
        connect(&failIfShown, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget()) {
                boxShown = true;
                QApplication::activeModalWidget()->close();
            }
        });
        failIfShown.start(5);
        const unsigned ar = plat::btnAbort | plat::btnRetry;
        const plat::DialogButton first = plat::showMessage(plat::DialogKind::Warning, "a", ar);
        const plat::DialogButton second = plat::showMessage(plat::DialogKind::Warning, "b", ar);
        const plat::DialogButton third = plat::showMessage(plat::DialogKind::Warning, "c", ar);
        qunsetenv("UCTO_DIALOGS");
        plat::setDialogHandler(nullptr);
        QCOMPARE(first, plat::btnRetry);
        QCOMPARE(second, plat::btnAbort);
        QCOMPARE(third, plat::defaultButton(ar));
        QVERIFY(!boxShown);
    }

    void handOverRunsOnTheGuiThreadAndCarriesErrorsBack() {
        QThread* guiThread = QThread::currentThread();
        QThread* ranOn = nullptr;
        std::string caught;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            plat::runOnGuiThread([&] { ranOn = QThread::currentThread(); });
            try {
                plat::runOnGuiThread([] { throw std::runtime_error("log file read-only"); });
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        worker.join();
        QCOMPARE(ranOn, guiThread);
        QCOMPARE(caught, std::string("log file read-only"));

        // On the GUI thread the call runs at once, not later from the event loop.
        bool ranDirectly = false;
        plat::runOnGuiThread([&] { ranDirectly = true; });
        QVERIFY(ranDirectly);
    }

    // A call whose event Qt drops undelivered, as when the application ends while a worker
    // waits, releases the worker: the call counts as done and the worker goes on to its end.
    void handOverDroppedUnrunReleasesTheWorker() {
        QCoreApplication::sendPostedEvents();  // nothing of earlier tests left to drop
        std::atomic<bool> calling{false}, released{false}, ran{false};
        std::thread worker([&] {
            calling = true;
            plat::runOnGuiThread([&] { ran = true; });
            released = true;
        });
        // The GUI thread processes no event meanwhile: the call can only end by being dropped.
        QDeadlineTimer deadline(10000);
        while (!released && !deadline.hasExpired()) {
            if (calling) QCoreApplication::removePostedEvents(nullptr);
            QThread::msleep(1);
        }
        QVERIFY(released.load());
        worker.join();
        QVERIFY(!ran.load());
        // The next call is delivered as usual.
        std::thread next([&] { plat::runOnGuiThread([&] { ran = true; }); });
        QTRY_VERIFY_WITH_TIMEOUT(ran.load(), 10000);
        next.join();
    }

    void protocolListHoldsLinesAndShowsTheLast() {
        gui::TProtocolListBox list(&fLineStyleRein);
        list.resize(400, 60);
        list.show();
        for (int i = 0; i < 30; ++i) list.Append("Riadok " + std::to_string(i));
        list.Replace(29, "Riadok posledný");
        list.ShowLast();
        QCOMPARE(list.Count(), 30);
        QCOMPARE(list.Line(29), std::string("Riadok posledný"));
        QCOMPARE(list.currentRow(), 29);
        QVERIFY(list.rowRect(29).intersects(list.viewport()->rect()));
        QVERIFY(!list.rowRect(0).intersects(list.viewport()->rect()));
        // Rows have one fixed height whatever the line's weight.
        list.Append("Databáza COMMON");
        QCOMPARE(list.rowRect(30).height(), list.rowRect(1).height());
        list.Clear();
        QCOMPARE(list.Count(), 0);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Line(0));
    }

    // Accents above capitals and descenders are drawn whole: each row holds exactly the ink of
    // its text drawn without any bound, and nothing touches the row's top or bottom edge.
    void protocolRowsDrawEveryLetterWhole() {
        const QStringList lines{QStringLiteral("Databáza SPOLOČNÁ"), QStringLiteral("REINDEXÁCIA SÚBOROV"),
                                QStringLiteral("REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:     3"),
                                QStringLiteral("ŤŽÝĽŇŘŮÔÄ Ďalej gjpq Ľubica")};
        gui::TProtocolListBox list(&fLineStyleRein);
        list.resize(600, 120);
        for (const QString& l : lines) list.Append(l.toStdString());
        list.show();
        const QImage img = list.viewport()->grab().toImage();
        const QColor base = list.palette().color(QPalette::Base);
        auto isInk = [&](const QImage& i, int x, int y) { return i.pixelColor(x, y) != base; };
        for (int row = 0; row < lines.size(); ++row) {
            const QString where = lines[row];
            const QRect r = list.rowRect(row).intersected(img.rect());
            QCOMPARE(r.height(), list.rowRect(row).height());
            // The ink of a picture within a rectangle: its amount and its top and bottom line.
            struct Ink {
                int pixels = 0, top = -1, bottom = -1;
            };
            auto inkOf = [&](const QImage& i, const QRect& within) {
                Ink ink;
                for (int y = within.top(); y <= within.bottom(); ++y)
                    for (int x = within.left(); x <= within.right(); ++x) {
                        if (!isInk(i, x, y)) continue;
                        ++ink.pixels;
                        if (ink.top < 0) ink.top = y;
                        ink.bottom = y;
                    }
                return ink;
            };
            const Ink inRow = inkOf(img, r);
            // Nothing is cut at the row's edges.
            QVERIFY2(inRow.top > r.top() && inRow.bottom < r.bottom(), qPrintable(where));

            // The same text in the same font on a canvas with room all around.
            const QFont font = list.lineFont(lines[row].toStdString());
            const QFontMetrics fm(font);
            QImage free(r.width(), fm.height() * 4, QImage::Format_ARGB32);
            free.fill(base);
            {
                QPainter p(&free);
                p.setFont(font);
                p.setPen(list.lineColour(lines[row].toStdString()));
                p.drawText(QPointF(0, fm.height() * 2), lines[row]);
            }
            const Ink whole = inkOf(free, free.rect());
            QVERIFY2(whole.pixels > 100, qPrintable(where));
            // As high as the whole text, accents above the capitals included, and as much ink.
            QCOMPARE(inRow.bottom - inRow.top, whole.bottom - whole.top);
            QVERIFY2(std::abs(inRow.pixels - whole.pixels) <= whole.pixels / 50,
                     qPrintable(where + QStringLiteral(": %1 of %2 pixels drawn").arg(inRow.pixels).arg(whole.pixels)));
        }
    }

    // A row's geometry follows its font, also when the same font is asked again after another.
    void protocolRowMetricsFollowTheFont() {
        QFont small = gui::protocolFont(), large = small;
        large.setPixelSize(small.pixelSize() * 2);
        const gui::TRowMetrics first = gui::rowMetricsOf(small);
        const gui::TRowMetrics bigger = gui::rowMetricsOf(large);
        QVERIFY(bigger.height > first.height);
        QVERIFY(bigger.charWidth > first.charWidth);
        const gui::TRowMetrics again = gui::rowMetricsOf(QFont(small));
        QCOMPARE(again.height, first.height);
        QCOMPARE(again.baseline, first.baseline);
        QCOMPARE(again.charWidth, first.charWidth);
        QCOMPARE(gui::rowMetricsOf(large).height, bigger.height);
    }

    // Lines are never wrapped: the list scrolls to the end of its longest line, and no further.
    void protocolListScrollsToTheEndOfTheLongestLine() {
        gui::TProtocolListBox list(&fLineStyleRein);
        list.resize(400, 120);
        list.show();
        const std::string longLine =
            fProtokolLine("  fak_poh", "",
                          "Chyba Chyba č.5005 pri otváraní tabuľky C:\\UCTO\\UCTO-D15\\00305324\\ROK-2016\\fak_poh") +
            std::string(100, '.') + " !!";
        QVERIFY(QString::fromStdString(longLine).size() > 230);
        auto reach = [&] {
            QCoreApplication::processEvents();
            return list.horizontalScrollBar()->maximum() + list.viewport()->width();
        };
        auto widthOf = [&](const std::string& line) {
            return QFontMetrics(list.lineFont(line)).horizontalAdvance(QString::fromStdString(line));
        };
        list.Append("Databáza COMMON");
        list.Append(longLine);
        list.Append("krátky");
        QVERIFY(reach() >= widthOf(longLine));
        QVERIFY(reach() <= widthOf(longLine) + 4 * QFontMetrics(list.font()).horizontalAdvance(QLatin1Char('W')));
        // Completing the long line with a short text, or clearing the list, shrinks the extent.
        list.Replace(1, "Databáza 00305324");
        QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
        list.Append(longLine);
        QVERIFY(reach() >= widthOf(longLine));
        list.Clear();
        list.Append("x");
        QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
    }

    // The current row carries a focus mark while the list has the focus, and only then.
    void protocolListMarksTheFocusedRow() {
        QWidget window;
        gui::TProtocolListBox list(&fLineStyleRein, &window);
        list.setGeometry(0, 0, 400, 120);
        QPushButton other(QStringLiteral("Koniec"), &window);
        other.setGeometry(0, 130, 90, 25);
        for (int i = 0; i < 5; ++i) list.Append("  tabuľka " + std::to_string(i));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list.setCurrentRow(2);
        other.setFocus();
        QTRY_VERIFY(!list.hasFocus());
        const QRect row = list.rowRect(2);
        const QImage without = list.viewport()->grab(row).toImage();
        list.setFocus();
        QTRY_VERIFY(list.hasFocus());
        const QImage with = list.viewport()->grab(row).toImage();
        QVERIFY(with != without);
        // Nothing but the mark changes: the other rows stay as they were.
        const QImage otherRowWith = list.viewport()->grab(list.rowRect(4)).toImage();
        other.setFocus();
        QTRY_VERIFY(!list.hasFocus());
        QCOMPARE(list.viewport()->grab(list.rowRect(4)).toImage(), otherRowWith);
        QCOMPARE(list.viewport()->grab(row).toImage(), without);
    }

    // A long line can be read whole: as the row's tooltip, and copied with Ctrl+C (UTF-8).
    void protocolLineReadsWholeAsTooltipAndCopy() {
        gui::TProtocolListBox list(&fLineStyleRein);
        list.resize(300, 120);
        const std::string longLine = fProtokolLine("  fak_poh", "", "Chyba Chyba č.5005 pri otváraní tabuľky ") +
                                     "C:\\UCTO\\UCTO-D15\\00305324\\ROK-2016\\fak_poh.adt " + std::string(150, '.') +
                                     " Ľ Ť Ž !";
        list.Append("Databáza SPOLOČNÁ");
        list.Append(longLine);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QPoint inRow = list.rowRect(1).center();
        QHelpEvent help(QEvent::ToolTip, inRow, list.viewport()->mapToGlobal(inRow));
        QCoreApplication::sendEvent(list.viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QString::fromStdString(longLine));
        QToolTip::hideText();

        QGuiApplication::clipboard()->clear();
        list.setFocus();
        list.setCurrentRow(1);
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(longLine));
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied && copied->hasText());
        QCOMPARE(copied->text().toUtf8().toStdString(), longLine);
    }

    // Across by a character with the arrow keys and by a page with Ctrl and the arrow keys.
    void protocolListScrollsAcrossByCharacterAndByPage() {
        gui::TProtocolListBox list(&fLineStyleRein);
        list.resize(300, 120);
        list.Append(std::string(200, 'x'));
        list.show();
        QCoreApplication::processEvents();
        QScrollBar* across = list.horizontalScrollBar();
        QVERIFY(across->maximum() > 2 * across->pageStep());
        const int character = qRound(QFontMetricsF(list.font()).horizontalAdvance(QLatin1Char('x')));
        QTest::keyClick(&list, Qt::Key_Right);
        QCOMPARE(across->value(), character);
        QTest::keyClick(&list, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(across->value(), character + list.viewport()->width());
        QTest::keyClick(&list, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(across->value(), character);
        QTest::keyClick(&list, Qt::Key_Left);
        QCOMPARE(across->value(), 0);
    }

    // A screen reader gets the protocol as a list of its lines, the current one focused.
    void protocolListIsAnAccessibleListOfItsLines() {
        QWidget window;
        gui::TProtocolListBox list(&fLineStyleRein, &window);
        list.setGeometry(0, 0, 400, 120);
        const std::vector<std::string> lines{"REINŠTALÁCIA ÚDAJOV v1.4 => v1.5", "Databáza SPOLOČNÁ",
                                             fProtokolLine("  cis_ima", "    12    12", "   Ok"),
                                             fProtokolLine("  cis_fiu", "    40    39", "Chyba Počet záznamov")};
        for (const auto& l : lines) list.Append(l);
        window.show();
        list.setFocus();
        QTRY_VERIFY(list.hasFocus());
        list.setCurrentRow(3);

        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::List);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Protokol"));
        QCOMPARE(a->childCount(), int(lines.size()));
        for (int i = 0; i < a->childCount(); ++i) {
            QAccessibleInterface* row = a->child(i);
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->text(QAccessible::Name), QString::fromStdString(lines[std::size_t(i)]));
            QCOMPARE(row->parent(), a);
            QCOMPARE(a->indexOfChild(row), i);
            QCOMPARE(bool(row->state().selected), i == 3);
            QCOMPARE(bool(row->state().focused), i == 3);
        }
        QCOMPARE(a->focusChild(), a->child(3));
        QCOMPARE(a->text(QAccessible::Value), QString::fromStdString(lines[3]));
        // The row under a point, as a screen reader's pointer asks.
        const QPoint atRow1 = list.viewport()->mapToGlobal(list.rowRect(1).center());
        QCOMPARE(a->childAt(atRow1.x(), atRow1.y()), a->child(1));
        // Lines that go are no longer offered.
        list.Clear();
        QCOMPARE(a->childCount(), 0);
        QVERIFY(!a->child(0));
    }

    // The process window asks for a caption without buttons and without a system menu, and the
    // window manager is told so in the hints it honours (functions: move only).
    void processWindowCaptionHasNoButtons() {
        BareProcessWindow w;
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        for (Qt::WindowType button :
             {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
              Qt::WindowCloseButtonHint, Qt::WindowContextHelpButtonHint})
            QVERIFY(!(flags & button));
        const auto hints = gui::captionOnlyMotifHints();
        constexpr unsigned long functionsGiven = 1, decorationsGiven = 2;
        constexpr unsigned long move = 4, close = 32, minimise = 8, maximise = 16;
        constexpr unsigned long menu = 16, title = 8, minimiseButton = 32, maximiseButton = 64;
        QVERIFY(hints[0] & functionsGiven);
        QVERIFY(hints[0] & decorationsGiven);
        QCOMPARE(hints[1], move);
        QVERIFY(!(hints[1] & (close | minimise | maximise)));
        QVERIFY(hints[2] & title);
        QVERIFY(!(hints[2] & (menu | minimiseButton | maximiseButton)));
    }

    // The error count turns red and bold at the first error: drawn with clearly more ink than
    // the same text in the regular weight.
    void errorCountTurnsBoldRed() {
        BareProcessWindow w;
        w.show();
        w.showStep("Databáza SPOLOČNÁ / Tabuľka cis_ima ...", 0);
        QVERIFY(!QFontInfo(w.LabErrors->font()).bold());
        w.showStep("Databáza SPOLOČNÁ / Tabuľka cis_ima ...", 1);
        QCOMPARE(w.LabErrors->text(), QStringLiteral("Počet chýb: 1"));
        QVERIFY(QFontInfo(w.LabErrors->font()).bold());
        const QColor background = w.LabErrors->palette().color(QPalette::Window);
        // How much red ink a picture holds: what the text took of the background's green.
        const auto redInk = [&](const QImage& image) {
            long ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() > c.green()) ink += background.green() - c.green();
                }
            return ink;
        };
        const QImage shown = w.LabErrors->grab().toImage();
        QFont regular = gui::windowFont();
        QImage thin(shown.size(), shown.format());
        thin.fill(background);
        {
            QPainter p(&thin);
            p.setFont(regular);
            p.setPen(QColor(255, 0, 0));
            p.drawText(thin.rect(), int(w.LabErrors->alignment()), w.LabErrors->text());
        }
        QVERIFY2(redInk(shown) > redInk(thin) * 13 / 10,
                 qPrintable(QStringLiteral("ink %1, regular %2").arg(redInk(shown)).arg(redInk(thin))));
    }

    // Every control of a window a person works with has an accessible name.
    void processWindowControlsHaveAccessibleNames() {
        BareProcessWindow w;
        w.show();
        w.showStep("Databáza SPOLOČNÁ ...", 0);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
        QVERIFY(window);
        int named = 0;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* c = window->child(i);
            if (!c || c->state().invisible) continue;
            QVERIFY2(!c->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(c->object() ? c->object()->metaObject()->className() : "?"));
            QVERIFY2(!c->text(QAccessible::Description).isEmpty(), qPrintable(c->text(QAccessible::Name)));
            ++named;
        }
        QCOMPARE(named, 4);  // step, error count, progress bar, status line
    }

    void protocolFontIsFixedPitchTwelvePixels() {
        const QFont f = gui::protocolFont();
        QCOMPARE(f.pixelSize(), 12);
        QVERIFY(QFontInfo(f).fixedPitch());
        const QFont w = gui::windowFont();
        QCOMPARE(w.pointSize(), 8);
        // Tahoma's metric-compatible twin (fonts-wine) and Courier New's (fonts-liberation).
        QCOMPARE(QFontInfo(w).family(), QStringLiteral("Tahoma"));
        QVERIFY(QStringList({"Courier New", "Liberation Mono"}).contains(QFontInfo(f).family()));
    }

    void protocolRowsAreDrawnInTheirColourAlsoWhenSelected_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("bold");
        QTest::newRow("error status") << "fak_evi                         1       1   Chyba zlá" << true << true;
        QTest::newRow("summary with errors")
            << "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:     3" << true << true;
        QTest::newRow("database") << "Databáza COMMON" << false << true;
        QTest::newRow("year") << "Rok 2015" << false << true;
        QTest::newRow("plain") << "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE" << false << false;
        QTest::newRow("error at line start") << "Chyba na začiatku" << false << false;
    }
    void protocolRowsAreDrawnInTheirColourAlsoWhenSelected() {
        QFETCH(QString, line);
        QFETCH(bool, red);
        QFETCH(bool, bold);
        gui::TProtocolListBox list(&fLineStyleRein);
        list.resize(500, 80);
        list.Append(line.toStdString());
        list.Append(line.toStdString());
        list.ShowLast();  // the second row is selected
        list.show();
        const QImage img = list.viewport()->grab().toImage();
        auto reddish = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
        auto dark = [](const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
        for (int row = 0; row < 2; ++row) {
            const QRect r = list.rowRect(row).intersected(img.rect());
            int redPixels = 0, darkPixels = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    redPixels += reddish(img.pixelColor(x, y));
                    darkPixels += dark(img.pixelColor(x, y));
                }
            const QString where = QStringLiteral("row %1").arg(row);
            if (red) QVERIFY2(redPixels > 10 && darkPixels == 0, qPrintable(where));
            else QVERIFY2(darkPixels > 10 && redPixels == 0, qPrintable(where));
        }
        // The selected row is filled with the selection colour, its text keeps its colour.
        const QRect sel = list.rowRect(1).intersected(img.rect());
        QCOMPARE(img.pixelColor(sel.right() - 2, sel.center().y()), list.palette().color(QPalette::Highlight));
        QCOMPARE(list.lineFont(line.toStdString()).bold(), bold);
    }

    // 40 rows with 5 whole rows in view: a page moves 4 rows, so that the row at the edge stays
    // in view. Every move makes its row current, selected, whole in view and repainted.
    void protocolListKeysMoveTheCurrentRowWithinTheList_data() {
        QTest::addColumn<int>("start");  // -1: no current row
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("up") << 5 << int(Qt::Key_Up) << 4;
        QTest::newRow("up on the first row") << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("down") << 5 << int(Qt::Key_Down) << 6;
        QTest::newRow("down on the last row") << 39 << int(Qt::Key_Down) << 39;
        QTest::newRow("page down") << 0 << int(Qt::Key_PageDown) << 4;
        QTest::newRow("page down near the end") << 37 << int(Qt::Key_PageDown) << 39;
        QTest::newRow("page up") << 20 << int(Qt::Key_PageUp) << 16;
        QTest::newRow("page up near the top") << 2 << int(Qt::Key_PageUp) << 0;
        QTest::newRow("home") << 20 << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << 3 << int(Qt::Key_End) << 39;
        QTest::newRow("a first key without a current row") << -1 << int(Qt::Key_Down) << 0;
        QTest::newRow("end without a current row") << -1 << int(Qt::Key_End) << 39;
    }
    void protocolListKeysMoveTheCurrentRowWithinTheList() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        gui::TProtocolListBox list(&fLineStyleRein);
        fillList(list, 40, 5);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setCurrentRow(start);
        QCOMPARE(list.currentRow(), start);
        QTest::keyClick(&list, Qt::Key(key));
        QCOMPARE(list.currentRow(), expected);
        QVERIFY(list.isRowSelected(expected));
        QVERIFY(rowInView(list, expected));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
    }

    // Left and Right scroll across, a character a key, from the rows' start to the longest
    // line's end and no further; the current row stays.
    void protocolListLeftAndRightScrollAcrossTheLongestLine() {
        gui::TProtocolListBox list(&fLineStyleRein);
        fillList(list, 10, 5);
        list.Append(std::string(200, 'x'));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar* across = list.horizontalScrollBar();
        QVERIFY(across->maximum() > 0);
        QTest::keyClick(&list, Qt::Key_Left);
        QCOMPARE(across->value(), 0);
        QTest::keyClick(&list, Qt::Key_Right);
        const int step = across->value();
        QCOMPARE(step, qRound(gui::rowMetricsOf(list.font()).charWidth));
        QCOMPARE(list.rowRect(0).left(), -step);
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        for (int moved = step; moved <= across->maximum(); moved += step) QTest::keyClick(&list, Qt::Key_Right);
        QCOMPARE(across->value(), across->maximum());
        QCOMPARE(list.rowRect(10).right(), list.viewport()->rect().right());  // the longest line's end
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        QCOMPARE(list.currentRow(), -1);
    }

    // A press makes the row under the pointer current and selected where it is (a half row at
    // the bottom too), a Ctrl press on the selected row takes the selection away, a press below
    // the last row changes nothing; a double click on a row is reported.
    void protocolListPressSelectsTheRowUnderThePointer() {
        gui::TProtocolListBox list(&fLineStyleRein);
        fillList(list, 40, 5);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setCurrentRow(0);
        QWidget* area = list.viewport();
        auto on = [&](int row) { return QPoint(30, list.rowRect(row).top() + 2); };
        QTest::mouseClick(area, Qt::LeftButton, {}, on(2));
        QCOMPARE(list.currentRow(), 2);
        QVERIFY(list.isRowSelected(2) && !list.isRowSelected(0));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        QTest::mouseClick(area, Qt::LeftButton, {}, on(5));  // half in view
        QCOMPARE(list.currentRow(), 5);
        QCOMPARE(list.verticalScrollBar()->value(), 0);
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, on(5));
        QCOMPARE(list.currentRow(), 5);
        QVERIFY(!list.isRowSelected(5));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, on(5));
        QVERIFY(list.isRowSelected(5));
        list.ShowLast();
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(30, list.rowRect(39).bottom() + 3));
        QCOMPARE(list.currentRow(), 39);
        QVERIFY(list.isRowSelected(39));
        QSignalSpy doubleClicked(&list, &gui::TProtocolListBox::rowDoubleClicked);
        QTest::mouseDClick(area, Qt::LeftButton, {}, on(37));  // its second press, unpaired
        QCOMPARE(doubleClicked.count(), 0);
        QTest::mouseClick(area, Qt::LeftButton, {}, on(37));
        QTest::mouseDClick(area, Qt::LeftButton, {}, on(37));
        QCOMPARE(doubleClicked.count(), 1);
        QCOMPARE(doubleClicked.at(0).at(0).toInt(), 37);
        QCOMPARE(list.currentRow(), 37);
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
    }

    // A list whose current line is its last keeps it in view while that line is completed
    // wider than the list (the horizontal bar comes and takes room), shortened again (the bar
    // goes) and while the list is resized; only the changed rows are repainted, correctly.
    void protocolListKeepsItsLastLineInViewWhileItChanges() {
        gui::TProtocolListBox list(&fLineStyleRein);
        fillList(list, 40, 5);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.Append("  fak_poh");
        list.ShowLast();
        QVERIFY(rowInView(list, 40));
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        list.Replace(40, "  fak_poh" + std::string(150, '.') + " Chyba");
        list.ShowLast();
        QVERIFY(list.horizontalScrollBar()->isVisible());
        QVERIFY(rowInView(list, 40));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        list.Replace(40, "  fak_poh    Ok");
        list.ShowLast();
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        QVERIFY(rowInView(list, 40));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        const QSize size = list.size();
        list.resize(size.width(), size.height() / 2);
        QVERIFY(rowInView(list, 40));
        list.resize(size);
        QVERIFY(rowInView(list, 40));
        QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        list.Clear();
        QCOMPARE(list.currentRow(), -1);
        QVERIFY(!list.verticalScrollBar()->isVisible());
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
    }

    // Lines added, replaced and cleared away are shown without anything else to repaint the list.
    void protocolListRepaintsTheRowsItChanges() {
        gui::TProtocolListBox list(&fLineStyleRein);
        fillList(list, 2, 5);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        list.Append("Databáza 00305324");
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        list.Replace(1, "  fak_poh    Chyba zlá");
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
        list.Clear();
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
    }

    // The horizontal extent follows the longest line also when a line is shortened.
    void protocolListExtentFollowsTheLongestLine_data() {
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("newLength");
        QTest::addColumn<int>("widest");
        QTest::newRow("the longest shortened, its twin left") << QList<int>{10, 80, 80, 30} << 1 << 5 << 80;
        QTest::newRow("the only longest shortened") << QList<int>{10, 80, 30} << 1 << 5 << 30;
        QTest::newRow("the longest shortened, still the longest") << QList<int>{10, 80, 30} << 1 << 50 << 50;
        QTest::newRow("another line grows past it") << QList<int>{10, 80, 30} << 0 << 90 << 90;
        QTest::newRow("a short line shortened") << QList<int>{10, 80, 30} << 2 << 3 << 80;
        QTest::newRow("the only line emptied") << QList<int>{40} << 0 << 0 << 0;
    }
    void protocolListExtentFollowsTheLongestLine() {
        QFETCH(QList<int>, lengths);
        QFETCH(int, row);
        QFETCH(int, newLength);
        QFETCH(int, widest);
        gui::TProtocolListBox list(&fLineStyleRein);
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int n : lengths) list.Append(std::string(std::size_t(n), 'x'));
        list.Replace(row, std::string(std::size_t(newLength), 'y'));
        QCOMPARE(list.widestLine(), widest);
        const int extent = int(std::ceil(gui::rowMetricsOf(list.font()).charWidth * widest)) + 2;
        QCOMPARE(list.horizontalScrollBar()->maximum(), std::max(0, extent - list.viewport()->width()));
        QCOMPARE(list.rowRect(0).width(), std::max(extent, list.viewport()->width()));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));  // the lines added and replaced are shown
    }

    // Down, the list scrolls by whole rows: the value is the top row, its end puts the last
    // row whole at the bottom, and a list that fits shows no bar.
    void protocolListScrollsDownByWholeRows_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("maximum");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one line") << 1 << 0;
        QTest::newRow("as many as fit whole") << 5 << 0;
        QTest::newRow("one more than fit whole") << 6 << 1;
        QTest::newRow("many") << 40 << 35;
    }
    void protocolListScrollsDownByWholeRows() {
        QFETCH(int, lines);
        QFETCH(int, maximum);
        gui::TProtocolListBox list(&fLineStyleRein);
        fillList(list, lines, 5);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar* down = list.verticalScrollBar();
        QCOMPARE(down->maximum(), maximum);
        QCOMPARE(down->isVisible(), maximum > 0);
        if (maximum > 0) QCOMPARE(down->pageStep(), 5);
        down->setValue(maximum);
        QCOMPARE(list.rowRect(maximum).top(), 0);
        if (lines > 0) QVERIFY(rowInView(list, lines - 1));
        QVERIFY(screenShowsTheWindowAsDrawnAnew(list));
    }

    void gaugeShowsWholePercent_data() {
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("percent");
        QTest::newRow("no maximum yet") << 0 << 0 << 0;
        QTest::newRow("progress without maximum") << 5 << 0 << 0;
        QTest::newRow("half") << 150 << 300 << 50;
        QTest::newRow("rounded down") << 1 << 3 << 33;
        QTest::newRow("full") << 303 << 303 << 100;
        QTest::newRow("beyond the maximum") << 400 << 303 << 100;
    }
    void gaugeShowsWholePercent() {
        QFETCH(int, progress);
        QFETCH(int, maximum);
        QFETCH(int, percent);
        gui::TGauge g;
        g.setMaxValue(maximum);
        g.setProgress(progress);
        QCOMPARE(g.percentDone(), percent);
    }

    void gaugeFillsNavyUpToItsProgress() {
        gui::TGauge g;
        g.resize(363, 25);
        g.setMaxValue(4);
        g.setProgress(1);
        const QImage img = g.grab().toImage();
        QCOMPARE(img.pixelColor(10, 3), QColor(0, 0, 128));
        QCOMPARE(img.pixelColor(300, 3), QColor(Qt::white));
    }

    // A run sets the gauge once per table; it is drawn again only when its percentage changes.
    void gaugeIsDrawnAgainOnlyForANewPercentage() {
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        gui::TGauge g;
        g.resize(363, 25);
        g.setMaxValue(1000);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.installEventFilter(&counter);
        for (int progress = 1; progress <= 9; ++progress) QVERIFY(!g.setProgress(progress));
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
        QCOMPARE(g.progress(), 9);
        QVERIFY(g.setProgress(10));
        QTRY_VERIFY(counter.paints > 0);
        QCOMPARE(g.percentDone(), 1);
        QVERIFY(g.setProgress(0));
        QCOMPARE(g.percentDone(), 0);
    }

    // The step label takes the width beside the error count. A new step alone keeps both places
    // and asks no layout of the window; a count of other width or weight moves them.
    void stepLabelFollowsTheErrorCount() {
        BareProcessWindow w;
        struct LayoutCounter : QObject {
            int requests = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                requests += e->type() == QEvent::LayoutRequest;
                return false;
            }
        } counter;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::string longStep = "Databáza 00305324 Obec Horná Ves nad Váhom - Rok 2016 / Súbor den_roz.adt ...";
        const auto placedBesideTheCount = [&] {
            QCOMPARE(w.LabProcess->x(), 11);
            QCOMPARE(w.LabProcess->width(), w.LabErrors->x() - 8 - 11);
            QCOMPARE(w.LabErrors->geometry().right(), w.width() - 11 - 1);
            QVERIFY(w.LabErrors->fontMetrics().horizontalAdvance(w.LabErrors->text()) <= w.LabErrors->width());
            const QString shown = w.LabProcess->text();
            QVERIFY2(w.LabProcess->fontMetrics().horizontalAdvance(shown) <= w.LabProcess->width(), qPrintable(shown));
        };
        w.showStep(longStep, 0);
        placedBesideTheCount();
        const QRect count = w.LabErrors->geometry(), step = w.LabProcess->geometry();
        const QString shownBesideNarrowCount = w.LabProcess->text();
        QCoreApplication::sendPostedEvents();
        w.installEventFilter(&counter);
        w.showStep("Databáza 00305324 ROK-2016 / Súbor den_roz.adt ...", 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(counter.requests, 0);
        QCOMPARE(w.LabErrors->geometry(), count);
        QCOMPARE(w.LabProcess->geometry(), step);
        QCOMPARE(w.LabProcess->text(), QStringLiteral("Databáza 00305324 ROK-2016 / Súbor den_roz.adt ..."));
        // The first error: bold, and more digits later; the long step loses more of its middle.
        w.showStep(longStep, 1);
        placedBesideTheCount();
        QVERIFY(w.LabErrors->width() > count.width());
        const int boldWidth = w.LabErrors->width();
        w.showStep(longStep, 12345);
        placedBesideTheCount();
        QVERIFY(w.LabErrors->width() > boldWidth);
        QVERIFY(w.LabProcess->text().size() < shownBesideNarrowCount.size());
        QVERIFY(w.LabProcess->text().endsWith(QStringLiteral("den_roz.adt ...")));
    }

    // A new step draws only the part of the step label from where its text differs; what the
    // window then holds is what a whole repaint of the label draws.
    void stepLabelDrawnInPartLooksAsDrawnWhole() {
        BareProcessWindow w;
        struct PaintRecorder : QObject {
            QRect last;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) last = static_cast<QPaintEvent*>(e)->rect();
                return false;
            }
        } painted;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.LabProcess->installEventFilter(&painted);
        const auto labelPixels = [&] {
            const QImage all = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            return all.copy(w.LabProcess->geometry());
        };
        const struct {
            const char* step;
            bool inPart;  // shares its beginning with the step before
        } steps[] = {
            {"Databáza SPOLOČNÁ / Tabuľka cis_ban ...", false},
            {"Databáza SPOLOČNÁ / Tabuľka cis_zau ...", true},
            {"Databáza SPOLOČNÁ / Tabuľka roz_zdr ...", true},
            {"Databáza SPOLOČNÁ / Odpojenie ...", true},
            {"Databáza 00305324 / Kontrola existencie ...", true},
            {"Databáza 00305324 ROK-2016 / Tabuľka fak_evi ...", true},
            {"Databáza 00305324 ROK-2016 / Tabuľka fak_evi ...", false},  // the same again
            {"Databáza 00305324 ROK-2016 / Tabuľka WWWWWWW ...", true},
            {"Databáza 00305324 ROK-2016 / Tabuľka iiiiiii ...", true},
            {"Databáza 00305324 Obec Horná Ves nad Váhom - Rok 2016 / Súbor den_roz.adt ...", true},  // shortened
            {"Databáza 00305324 Obec Horná Ves nad Váhom - Rok 2016 / Súbor ťťť_ďďď.adt ...", true},
            {"Inicializácia ...", false},
            {"Koniec", false},
        };
        for (const auto& c : steps) {
            painted.last = {};
            w.showStep(c.step, 0);
            QVERIFY2(!painted.last.isEmpty(), c.step);  // drawn at once, whatever the text
            if (c.inPart) QVERIFY2(painted.last.left() > 0, c.step);
            const QImage inPart = labelPixels();
            w.LabProcess->repaint();
            QVERIFY2(labelPixels() == inPart, c.step);
        }
        // An error moves the label's edge: the label is drawn whole.
        w.showStep("Databáza 00305324 ROK-2016 / Tabuľka fak_poh ...", 3);
        const QImage afterError = labelPixels();
        w.LabProcess->repaint();
        QVERIFY(labelPixels() == afterError);
    }

    void closeFlagIsHiddenAndEmptiedOnRequest() {
        QWidget w;
        gui::TCloseFlag flag(&w);
        QSignalSpy changed(&flag, &QLineEdit::textChanged);
        w.show();
        QVERIFY(!flag.isVisible());
        QCOMPARE(flag.text(), QStringLiteral("x"));
        QVERIFY(!flag.CloseRequested());
        flag.RequestClose();
        QVERIFY(flag.CloseRequested());
        QCOMPARE(changed.count(), 1);
    }

    void namedMutexIsHeldOncePerName() {
        testkit::TestDir dir;
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.host().string()));
        {
            gui::TNamedMutex first("Quarn-Ucto-Test");
            QVERIFY(first.acquired());
            gui::TNamedMutex second("Quarn-Ucto-Test");
            QVERIFY(!second.acquired());
            QCOMPARE(int(second.state()), int(gui::TNamedMutex::State::HeldElsewhere));
            gui::TNamedMutex other("Quarn-Ucto-Other");
            QVERIFY(other.acquired());
            // The same program installed elsewhere has a lock of its own.
            gui::TNamedMutex elsewhere("Quarn-Ucto-Test", gui::installationKey("/srv/another/QUARN/MIRTEK"));
            QVERIFY(elsewhere.acquired());
        }
        gui::TNamedMutex again("Quarn-Ucto-Test");
        QVERIFY(again.acquired());
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void secondInstanceBringsTheFirstForward() {
        testkit::TestDir dir;
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.host().string()));
        QVERIFY(!gui::activateRunningInstance("TfSkuska"));  // nobody listens yet
        QWidget window;
        window.showMinimized();
        auto* listener = new gui::TInstanceListener("TfSkuska", &window);
        QVERIFY(listener->listening());
        QVERIFY(gui::activateRunningInstance("TfSkuska"));
        QTRY_COMPARE(listener->activationRequests(), 1);
        QTRY_VERIFY(!window.isMinimized());
        QVERIFY(!gui::activateRunningInstance("TfAnderer"));
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

QTEST_MAIN(GuiLayerTest)
#include "tst_GuiLayer.moc"
