// The shared GUI layer: message boxes, hand-over, protocol list control, gauge, close flag,
// single instance.
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "gui/GuiFonts.h"
#include "gui/GuiHandOver.h"
#include "gui/ProtocolListBox.h"
#include "gui/SingleInstance.h"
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

}  // namespace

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

    // Text selected in a dialog and copied holds the path as written, without the marks that
    // keep it whole on screen.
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
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (!label->text().startsWith(QStringLiteral("Súbor"))) continue;
                label->setSelection(0, int(label->text().size()));
                QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            }
            copied = QGuiApplication::clipboard()->text();
            box->buttons().first()->click();
        });
        timer->start();
        gui::execMessageBox({plat::DialogKind::Error, text.toStdString(), plat::btnOk, ""});
        QCOMPARE(copied, text);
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
            gui::TNamedMutex other("Quarn-Ucto-Other");
            QVERIFY(other.acquired());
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
