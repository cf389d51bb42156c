// Renders the main window with a protocol holding every kind of line, and the process window
// during a run; with UCTO_SCREENSHOTS_DIR set the pictures are kept there (docs/screenshots is
// made this way).
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ProtocolList.h"
#include "ReindexerWindowsTest.h"
#include "gui/CloseFlag.h"
#include "gui/ProtocolListBox.h"
#include "kit/DialogRecorder.h"
#include "kit/Screenshot.h"
#include "kit/TestDir.h"
#include "reindexer/uRunParams.h"
#include "uFunkcie.h"
#include "uMain.h"
#include "uProcess.h"

using namespace reindexer;

namespace {

int countPixels(const QImage& img, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == colour;
    return n;
}

}  // namespace

void ReindexerWindowsTest::screenshotsWindowsShowTheirColours() {
    testkit::TestDir dir;
    testkit::DialogRecorder dialogs;
    TfUctoIndexMain w(false);
    w.resize(509, 487);
    w.LabVer->setText("v1.5");
    w.LabDirDatVer->setText("C:\\UCTO\\UCTO-D15");
    const std::string dash(66, '-');
    for (const std::string& l :
         {fIndexHeaderLine("1.5.0.0", "10.02.2017", "14:05:31"),
          std::string("Adresár na reindexáciu : C:\\UCTO\\UCTO-D15"), dash, std::string("Databáza SPOLOČNÁ"),
          fProtokolTypLine("T", "  cis_ban.adt ", "Bez zmeny", "   Ok"), std::string("Databáza 00305324 Obec Čakany"),
          fProtokolTypLine("T", "  cis_fir.adt ", "Reindexovaný - oprava indexov", "   Ok"),
          std::string("  Databáza ROK-2016"),
          fProtokolTypLine(
              "T", "  fak_poh.adt ", "NEPREVEDENÁ",
              "Chyba Chyba č.5005 pri otváraní tabuľky C:\\UCTO\\UCTO-D15\\00305324\\ROK-2016\\fak_poh !!"),
          dash, fPadRight("REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE", 48) + "Počet chýb: 1", std::string(66, '=')})
        w.ListBox->Append(l);
    const QImage mainImage = w.grab().toImage();
    QCOMPARE(mainImage.size(), QSize(509, 487));
    QCOMPARE_GT(countPixels(mainImage, QColor(255, 0, 0)), 20);

    w.EditUkoncit->setText("x");  // its checks failed on this machine's paths; shown all the same
    w.show();
    QVERIFY(guikit::saveScreenshot(&w, QStringLiteral("reindexer-main")));

    // The process window during a run, whose worker waits until the picture is taken.
    std::atomic<bool> pictured{false};
    TfProcess::WorkerBodyForTests = [&](TVlakno& v) {
        while (!pictured) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        v.DoEditUkoncit2();
    };
    TMemoryProtocol protocol;
    xListBox = &protocol;
    TfProcess process(&w);
    // A failed check below ends the test early: the worker is released all the same.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } release{pictured};
    process.show();
    process.ShowLabel("Databáza 00305324 ROK-2016 / Súbor den_roz.adt ...", 1);
    process.SetGaugeMax(65);
    process.ShowGauge(40);
    const QImage processImage = process.grab().toImage();
    QCOMPARE(processImage.size(), QSize(394, 89));
    QCOMPARE_GT(countPixels(processImage, QColor(0, 0, 128)), 100);
    QVERIFY(guikit::saveScreenshot(&process, QStringLiteral("reindexer-process")));
    pictured = true;
    QVERIFY(QTest::qWaitFor([&] { return !process.isVisible(); }));
    TfProcess::WorkerBodyForTests = nullptr;
    xListBox = nullptr;
    w.close();
}
