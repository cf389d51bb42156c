/*
 * Prepares, runs and undoes a reinstallation that reads the old data version and fills the new
 * one, both folders under one data directory. Construction builds the controls first and then
 * checks the directories, and a failed check shows a message and requests the close. Start takes
 * the run lock, insists on an empty new version, hands its inputs to the modal process window and
 * reports the error count that window leaves in xNeuspesne. DeleteDirClick removes the new
 * version, which makes a further Start possible.
 */
#include "uMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <exception>

#include "gui/ProtocolListBox.h"
#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NoFollow.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "reinstaller/uConst.h"
#include "reinstaller/uFirList.h"
#include "reinstaller/uRunParams.h"
#include "uFunkcie.h"
#include "uProcess.h"

namespace reinstaller {

TfUctoReinMain* fUctoReinMain = nullptr;

namespace {
const std::string kCannotRun = "Reinštalácia nemôže byť prevedená !";
const std::string kLogFile = std::string(cProjekt) + ".log";

}  // namespace

std::string fReinHeaderLine(const std::string& Date, const std::string& Time) {
    return std::string("REINŠTALÁCIA ÚDAJOV ") + cVerOld + " => " + cVerNew + std::string(15, ' ') + Date + " " + Time;
}

// The order matters: FormCreate writes into the labels and the list that buildControls creates.
TfUctoReinMain::TfUctoReinMain(bool AutoStart, QWidget* parent) : gui::TMainWindowBase(AutoStart, parent) {
    buildControls();
    FormCreate();
}

void TfUctoReinMain::buildControls() {
    buildFrame({&fLineStyleRein, kLogFile, 51, QStringLiteral("Spustiť reinštaláciu")}, [this] {
        LabelDirDat = new QLabel(QStringLiteral("Adresár databáz:"), PanelTop);
        LabelDirDat->setGeometry(12, 14, 100, 16);
        LabDirDat = new QLabel(PanelTop);
        LabDirDat->setGeometry(112, 14, 390, 16);
    });
    // Never shown: Start fills it with the organisation lines, while the run itself gets the
    // vector they came from.
    ListBoxFir = new QListWidget(PanelTop);
    ListBoxFir->setVisible(false);

    PopupMenu = new QMenu(this);
    DeleteDir = PopupMenu->addAction(QStringLiteral("Vymazať údaje"));
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(ListBox->viewport()->mapToGlobal(at)); });
    connect(DeleteDir, &QAction::triggered, this, [this] { DeleteDirClick(); });
}

// The checks build on each other, so the first failure returns and leaves the later paths empty.
// DatOld and DatNew are set only once Dat is known to exist.
void TfUctoReinMain::FormCreate() {
    startHidden();

    setWindowTitle(
        QString::fromStdString(std::string("Účtovníctvo - Reinštalácia údajov ") + cVerOld + " => " + cVerNew));
    std::string description, version;
    fVersionInfo(plat::ownExecutablePath(), description, version);
    StatusBar->setText(
        QString::fromStdString("  Účtovníctvo - Reinštalácia v" + version + " zo dňa " + description + " ..."));

    LabDirDat->clear();
    LabProt->setToolTip(QString::fromStdString(plat::winDirName(plat::ownExecutablePath()) + "\\" + kLogFile));
    ListBox->setAccessibleDescription(LabProt->toolTip());

    DatDef = fDirDefa();
    if (DatDef.empty()) {
        plat::showMessage(plat::DialogKind::Warning,
                          "Adresár vzorovej databázy účtovníctva nie je známy !\r\r" + kCannotRun);
        requestClose();
        return;
    }
    Dat = fDirDat();
    if (Dat.empty()) {
        plat::showMessage(plat::DialogKind::Warning, "Adresár databázy účtovníctva nie je známy !\r\r" + kCannotRun);
        requestClose();
        return;
    }
    // fNotFoundText supplies the reason, since a path can be unusable rather than missing: for
    // C:\UC*TO the end-to-end tests expect "nie je platná cesta".
    if (!fDirExists(Dat)) {
        plat::showMessage(plat::DialogKind::Warning, "Adresár databázy účtovníctva " + Dat + " " + fNotFoundText(Dat) +
                                                         " !" + "\r\r" + kCannotRun);
        requestClose();
        return;
    }
    LabDirDat->setText(QString::fromStdString(Dat));
    // Below the data directory nothing is written or deleted through a link.
    plat::setDataRoot(Dat);
    // Only the old version has to exist here. The state of the new one is judged in Start, because
    // it can change while the window is open.
    DatOld = Dat + "\\" + cDirOld;
    DatNew = Dat + "\\" + cDirNew;
    if (fDirExists(DatOld)) {
        loadPreviousLog();
    } else {
        plat::showMessage(plat::DialogKind::Warning, "Pôvodný adresár databázy účtovníctva " +
                                                         plat::trimSpaces(DatOld) + " " + fNotFoundText(DatOld) + " !" +
                                                         "\r\r" + kCannotRun);
        requestClose();
    }
}

void TfUctoReinMain::Start() {
    // Held until this run has ended: a second run on the same data, by any user, waits or ends.
    if (!takeRunLock(Dat)) return;
    // Declared only after the lock was taken, so a refused lock releases nothing, while each later
    // return, and an exception too, gives it back.
    struct ReleaseAtEnd {
        TfUctoReinMain& window;
        ~ReleaseAtEnd() { window.releaseRunLock(); }
    } releaseAtEnd{*this};
    // Must come before the emptiness check: a killed copy's temporary file in DatNew, say one of
    // 11 bytes, would otherwise count as data and the run would be refused.
    removeLeftovers(Dat, DatNew);

    // Empty means nothing but empty folders and empty files: a link or a special file is
    // something a run would write through or block on.
    if (fDirSize(DatNew, true, 1) > 0 || !plat::isEmptyTree(DatNew)) {
        plat::showMessage(plat::DialogKind::Information, "Výstupný adresár databázy účtovníctva " +
                                                             plat::trimSpaces(DatNew) + " nie je prázdny !" + "\r\r" +
                                                             "Reinštalácia už pravdepodobne bola prevedená !");
        // Started by hand, the window stays open, so the user can empty the new version from the
        // context menu and start again.
        if (AutoStart()) requestClose();
        return;
    }
    if (!waitWhileInUse(DatOld + "\\COMMON\\uccom.add")) return;

    int firCount = 0;
    const std::vector<std::string> firList = fFirList(DatOld, firCount);
    ListBoxFir->clear();
    for (const std::string& l : firList) ListBoxFir->addItem(QString::fromStdString(l));
    if (firCount < 1) {
        plat::showMessage(plat::DialogKind::Error, "Zoznam organizácií je prázdny !\r\r" + kCannotRun);
        if (AutoStart()) requestClose();
        return;
    }

    // Cleared only after every check has passed, so a refused run leaves the previous protocol on
    // screen.
    if (ListBox->Count() > 0) ListBox->Clear();
    pProtokol(ListBox, fReinHeaderLine(plat::currentDateText(), plat::currentTimeText()), "", "", true);
    pProtokol(ListBox, "Adresár databáz : " + Dat, "", "", true);
    pProtokol(ListBox, fReplicate("-", 66), "", "", true);

    // The inputs must be in place before the worker starts, and the two versions before the window
    // shows, because FormShow puts them into its title.
    runProcessWindow<TfProcess>(fProcess, [&](TfProcess& process) {
        process.xvOld = cVerOld;
        process.xvNew = cVerNew;
        xDatDef = DatDef;
        xDat = Dat;
        xDatOld = DatOld;
        xDatNew = DatNew;
        xListBox = ListBox;
        xFirCount = firCount;
        xFirList = firList;
    });
    // Copied once, before events are processed, so that noteRun, the closing protocol line and the
    // message box all go by the same count.
    const int errors = xNeuspesne;
    noteRun(errors);
    QCoreApplication::processEvents();

    // Written before the message box opens, so the protocol already holds the outcome while the
    // box waits for an answer.
    StartKoniec(errors);
    QCoreApplication::processEvents();
    if (errors != 0) {
        plat::showMessage(plat::DialogKind::Error, "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !");
        if (AutoStart()) {
            restoreDesignSize();
            // Unattended, nobody reads the protocol on screen: the program ends (the log and
            // the exit status tell the outcome).
            if (plat::unattendedDialogs()) requestClose();
        }
    } else {
        plat::showMessage(plat::DialogKind::Information, "Reinštalácia dokončená - ÚSPEŠNE !");
        if (AutoStart()) requestClose();
    }
}

// Closes the protocol of a run; zero means success. The end-to-end tests search for "Počet chýb:"
// and read the last character of that line as the count, so nothing may follow the number.
void TfUctoReinMain::StartKoniec(int Neuspesne) {
    pProtokol(ListBox, fReplicate("-", 66), "", "", true);
    if (Neuspesne != 0)
        pProtokol(ListBox, "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:" + fPadLeft(std::to_string(Neuspesne), 6),
                  "", "", true);
    else pProtokol(ListBox, "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE", "", "", true);
    pProtokol(ListBox, fReplicate("=", 66), "", "", true);
}

void TfUctoReinMain::DeleteDirClick() {
    try {
        // A link counts as present even where fDirExists denies it, as it may for a dangling one.
        // Otherwise it would block Start and could not be removed from here.
        if (!fDirExists(DatNew) && !plat::isLink(DatNew)) {
            plat::showMessage(plat::DialogKind::Warning, std::string("Databáza účtovníctva ") + cVerNew +
                                                             " neexistuje !" + "\r\r" + "Nie je čo vymazať ...");
            return;
        }
        const plat::DialogButton answer =
            plat::showMessage(plat::DialogKind::Warning,
                              std::string("Vymazať novú databázu účtovníctva ") + cVerNew + "\r" +
                                  "a sprístupniť tým voľbu reinštalácie ?" + "\r\r" + "Pozor ! Vymažú sa údaje !",
                              plat::btnYes | plat::btnNo);
        // Any answer other than Yes, not just No, leaves the data alone.
        if (answer != plat::btnYes) return;
        // What the run made and whatever a person left in it, hidden files included.
        if (fDeleteDir(DatNew, true, true)) {
            // The list is emptied only if the log file went too, so the screen does not lose a
            // protocol that is still on disk. The success message depends on the folder alone.
            if (plat::deleteFile(kLogFile)) ListBox->Clear();
            plat::showMessage(plat::DialogKind::Information,
                              std::string("Databáza účtovníctva ") + cVerNew + " bola úspešne vymazaná !");
        } else {
            plat::showMessage(plat::DialogKind::Error, "POZOR ! Chyba pri mazaní adresára " + DatNew + " !");
        }
    } catch (const std::exception& e) {
        // Qt does not support exceptions leaving a slot, so they end here. Part of the folder may
        // already be gone by then.
        plat::showMessage(plat::DialogKind::Error,
                          "POZOR ! Kritická chyba pri mazaní adresára " + DatNew + " !" + "\r\r" + e.what());
    }
}

}  // namespace reinstaller
