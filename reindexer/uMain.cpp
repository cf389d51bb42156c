/*
 * Settles at creation which data may be reindexed, and frames each run with its lock, protocol and
 * result. FormCreate compares the versions, then fills Dat, DatVer and DatDef in that order; the
 * first check that fails asks the window to close and leaves the later fields empty. Start takes
 * the lock, finds the databases, writes the header lines and passes the fields to the process
 * window through the x variables. When that window is done, StartKoniec turns the error count in
 * xNeuspesne into the closing lines.
 */
#include "uMain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <exception>

#include "gui/ProtocolListBox.h"
#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NoFollow.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "reindexer/uConst.h"
#include "reindexer/uDiscovery.h"
#include "reindexer/uRunParams.h"
#include "uFunkcie.h"
#include "uProcess.h"

namespace reindexer {

TfUctoIndexMain* fUctoIndexMain = nullptr;

namespace {
const std::string kCannotRun = "Reindexácia nemôže byť prevedená !";
// main builds the same name from cProjekt for the run journal, so a change here has to be made
// there too.
const std::string kLogFile = std::string(cProjekt) + ".log";
const char* const kCompletHint =
    "Pri kompletnej reindexácii sa všetky súbory reindexujú.\r\n\r\n"
    "Nekompletná reindexuje len súbory, na ktorých sú indexy porušené.";

// The first three characters of a version ("1.5.0.0" -> "1.5").
std::string version3(const std::string& v) { return plat::utf8Left(v, 3); }
}  // namespace

// The 23 blanks make the line as wide as the 66-character rules around the protocol: 21 characters
// of title, 3 of version, 23 blanks, 10 of date, 1 blank and 8 of time.
std::string fIndexHeaderLine(const std::string& FileVersion, const std::string& Date, const std::string& Time) {
    return "REINDEXÁCIA SÚBOROV v" + version3(FileVersion) + std::string(23, ' ') + Date + " " + Time;
}

std::string fDatVer(const std::string& Dat, const std::string& FileVersion) {
    std::string digits;
    if (FileVersion.size() > 0) digits += FileVersion[0];
    if (FileVersion.size() > 2) digits += FileVersion[2];
    return Dat + "\\UCTO-D" + digits;
}

// The order matters: FormCreate writes into the labels and the check box, whose pointers are not
// set until buildControls has run.
TfUctoIndexMain::TfUctoIndexMain(bool AutoStart, QWidget* parent) : gui::TMainWindowBase(AutoStart, parent) {
    buildControls();
    FormCreate();
}

void TfUctoIndexMain::buildControls() {
    buildFrame({&fLineStyleIndex, kLogFile, 54, QStringLiteral("Spustiť reindexáciu")}, [this] {
        LabelVer = new QLabel(QStringLiteral("Cieľová databáza účtovníctva:"), PanelTop);
        LabelVer->setGeometry(12, 8, 170, 16);
        LabVer = new QLabel(QStringLiteral("..."), PanelTop);
        LabVer->setGeometry(185, 8, 180, 16);
        LabelDirDatVer = new QLabel(QStringLiteral("Adresár určený na reindexáciu:"), PanelTop);
        LabelDirDatVer->setGeometry(12, 28, 170, 16);
        LabDirDatVer = new QLabel(QStringLiteral("..."), PanelTop);
        LabDirDatVer->setGeometry(185, 28, 314, 16);
        fComplet = new QCheckBox(QStringLiteral("Previesť kompletnú reindexáciu "), PanelTop);
        fComplet->setLayoutDirection(Qt::RightToLeft);  // the text left of the box
        fComplet->setGeometry(310, 6, 189, 20);
        // The hint text carries CR LF line ends; the tool tip gets plain LF, and the accessible
        // description below is copied from the result.
        fComplet->setToolTip(QString::fromUtf8(kCompletHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        fComplet->setAccessibleDescription(fComplet->toolTip());
    });
    connect(ListBox, &gui::TProtocolListBox::rowDoubleClicked, this, [this] { ListBoxDblClick(); });
}

void TfUctoIndexMain::FormCreate() {
    startHidden();

    const std::string ownFile = plat::ownExecutablePath();
    std::string description, version;
    fVersionInfo(ownFile, description, version);
    StatusBar->setText(
        QString::fromStdString("  Účtovníctvo - Reindexácia v" + version + " zo dňa " + description + " ..."));

    // The main program file lies in the installation root; without that folder there is none.
    std::string mainDescription, mainVersion;
    const std::string inst = fDirInst();
    // When the root is unknown, mainVersion stays empty. Any own version then differs from it, so
    // the user gets the mismatch question below instead of an error of its own.
    if (!inst.empty()) fVersionInfo(inst + "\\ucto.exe", mainDescription, mainVersion);
    const std::string own3 = version3(version);
    const std::string main3 = version3(mainVersion);
    setWindowTitle(QString::fromStdString("Účtovníctvo - Reindexácia súborov v" + own3));
    LabVer->setText(QString::fromStdString("v" + own3 + (own3 != main3 ? " (aktuálna verzia v" + main3 + ")" : "")));

    LabProt->setToolTip(QString::fromStdString(plat::winDirName(ownFile) + "\\" + kLogFile));
    ListBox->setAccessibleDescription(LabProt->toolTip());
    fComplet->setChecked(false);

    if (own3 != main3) {
        const plat::DialogButton answer = plat::showMessage(plat::DialogKind::Warning,
                                                            "Základná verzia programu Účtovníctvo v" + main3 +
                                                                " sa nezhoduje s aktuálnou verziou Reindexácie v" +
                                                                own3 + " !" + "\r\r" + "Napriek tomu pokračovať?",
                                                            plat::btnYes | plat::btnNo);
        // Anything but an explicit Yes ends the program, including a dialog closed without a
        // choice. Dat is still empty at this point.
        if (answer != plat::btnYes) {
            requestClose();
            return;
        }
    }
    // After a confirmed mismatch nothing is copied from the templates as long as the program runs.
    AcceptCopyDef = own3 == main3;
    FileVersion = version;
    Dat = fDirDat();

    if (Dat.empty()) {
        plat::showMessage(plat::DialogKind::Warning,
                          "Adresár hlavnej databázy účtovníctva nie je známy !\r\r" + kCannotRun);
        requestClose();
        return;
    }
    if (!fDirExists(Dat)) {
        plat::showMessage(plat::DialogKind::Warning, "Adresár hlavnej databázy účtovníctva " + Dat + " " +
                                                         fNotFoundText(Dat) + " !" + "\r\r" + kCannotRun);
        requestClose();
        return;
    }
    // Below the data directory nothing is written or deleted through a link.
    plat::setDataRoot(Dat);
    // Uses the full version stored above, not main3: after a confirmed mismatch the reindexer
    // still works on the directory of its own version.
    DatVer = fDatVer(Dat, FileVersion);
    LabDirDatVer->setText(QString::fromStdString(DatVer));
    if (!fDirExists(DatVer)) {
        plat::showMessage(plat::DialogKind::Warning, "Adresár aktuálnej databázy účtovníctva " +
                                                         plat::trimControls(DatVer) + " " + fNotFoundText(DatVer) +
                                                         " !" + "\r\r" + kCannotRun);
        requestClose();
        return;
    }
    // Without copies the template directory is never used; the "x" makes sure it names none.
    DatDef = AcceptCopyDef ? fDirDefa() : fDirDefa() + "x";
    // Can only be true when the versions agree, because after a mismatch DatDef holds at least the
    // "x". An unknown template directory therefore stops the program only when templates may be
    // copied.
    if (DatDef.empty()) {
        plat::showMessage(plat::DialogKind::Warning,
                          "Adresár vzorovej databázy účtovníctva nie je známy !\r\r" + kCannotRun);
        requestClose();
        return;
    }
    // Reached only when every check has passed, so a window that is about to close does not load
    // the old protocol.
    loadPreviousLog();
}

void TfUctoIndexMain::Start() {
    xRei = 0;
    xOpr = 0;
    // Held until this run has ended: a second run on the same data, by any user, waits or ends.
    if (!takeRunLock(Dat)) return;
    // Declared after the lock has been taken, so a refused lock is not released here. From this
    // point every return, and an exception too, gives the lock back through the destructor.
    struct ReleaseAtEnd {
        TfUctoIndexMain& window;
        ~ReleaseAtEnd() { window.releaseRunLock(); }
    } releaseAtEnd{*this};
    // Has to follow the lock: without it, the files removed here could belong to a run still in
    // progress on the same data.
    removeLeftovers(Dat, DatVer);

    if (fDirSize(DatVer, true, 1) < 1) {
        plat::showMessage(plat::DialogKind::Information, "Aktuálny adresár databázy účtovníctva " +
                                                             plat::trimControls(DatVer) + " je prázdny !" + "\r\r" +
                                                             "Nie je čo reindexovať !");
        // An automatic start has no further use for the window. Started by hand, it stays open
        // after the message.
        if (AutoStart()) requestClose();
        return;
    }
    if (!waitWhileInUse(DatVer + "\\COMMON\\uccom.add")) return;
    // A run needs at least one organisation line and one year line. The test stands before the
    // list is cleared, so when it fails the previous protocol remains on screen.
    if (!fFindDatabases(DatVer, ListBoxIco, ListBoxRok) || ListBoxIco.empty() || ListBoxRok.empty()) {
        if (AutoStart()) requestClose();
        return;
    }

    // Empties the list of the previous protocol, so that the header below is the first line of the
    // new one.
    if (ListBox->Count() > 0) ListBox->Clear();
    pProtokolTyp(ListBox, "D", fIndexHeaderLine(FileVersion, plat::currentDateText(), plat::currentTimeText()), "", "",
                 true);
    pProtokolTyp(ListBox, "D", "Adresár na reindexáciu : " + plat::trimControls(DatVer), "", "", true);
    pProtokolTyp(ListBox, "D", fReplicate("-", 66), "", "", true);

    // The parameters are set in this callback, not before the call, because the constructor of
    // TfProcess clears xDatDef, xDat and xComplet and resets the counters. Values assigned earlier
    // would be lost before the worker reads them.
    runProcessWindow<TfProcess>(fProcess, [&](TfProcess&) {
        xDatDef = DatDef;
        xDat = DatVer;
        xComplet = fComplet->isChecked();
        xListBox = ListBox;
        xIcoList = ListBoxIco;
        xRokList = ListBoxRok;
    });
    QCoreApplication::processEvents();
    // Use this result from here on, not xNeuspesne: StartKoniec works on a copy, and its count is
    // one higher when the marker could not be written.
    const int errors = StartKoniec(xNeuspesne);
    noteRun(errors);

    const std::string what = fComplet->isChecked() ? "Kompletná reindexácia" : "Reindexácia";
    if (errors == 0) {
        if (AutoStart()) {
            requestClose();
        } else {
            // With xRei at 12 and xOpr at 3 the message reads "Reindexované súbory: 12 (z toho
            // opravy: 3)"; with xRei at 0 it says that nothing was changed.
            plat::showMessage(plat::DialogKind::Information,
                              what + " dokončená - ÚSPEŠNE !" + "\r\r" +
                                  (xRei > 0 ? "Reindexované súbory: " + std::to_string(xRei) +
                                                  " (z toho opravy: " + std::to_string(xOpr) + ")"
                                            : std::string("Bez vykonaných zmien !")));
        }
    } else {
        plat::showMessage(plat::DialogKind::Error, "POZOR ! " + what + " dokončená - NEÚSPEŠNE !" + "\r\r" +
                                                       "Počet chýb: " + std::to_string(errors));
        // Unlike a run without errors, an automatic run with errors leaves the window open at its
        // design size, so that the protocol can be read.
        if (AutoStart()) {
            restoreDesignSize();
            // Unattended, nobody is there to read the protocol on screen: it is in the log.
            if (plat::unattendedDialogs()) requestClose();
        }
    }
}

int TfUctoIndexMain::StartKoniec(int Neuspesne) {
    const std::string komplet = fComplet->isChecked() ? "KOMPLETNÁ " : "";
    // The marker is tried only after a run without errors. If writing it throws, the count goes
    // from 0 to 1, and the lines below then report a failed run with one error.
    if (Neuspesne == 0) {
        // A marker that cannot be recorded is the run's error; the closing lines follow all the same.
        try {
            pWriteIndXP(Dat);
        } catch (const std::exception& e) {
            ++Neuspesne;
            pProtokolTyp(ListBox, "D", "Súbor ucto-ver.inf", "", "Chyba " + std::string(e.what()), true);
        }
    }
    pProtokolTyp(ListBox, "D", fReplicate("-", 66), "", "", true);
    if (Neuspesne > 0) {
        // The width of 48 leaves room for the longer text, 43 characters with KOMPLETNÁ and 33
        // without, so the error count starts in the same column either way.
        pProtokolTyp(
            ListBox, "D",
            fPadRight(komplet + "REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE", 48) + "Počet chýb: " + std::to_string(Neuspesne),
            "", "", true);
    } else {
        pProtokolTyp(ListBox, "D", komplet + "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE", "", "", true);
    }
    pProtokolTyp(ListBox, "D", fReplicate("=", 66), "", "", true);
    return Neuspesne;
}

}  // namespace reindexer
