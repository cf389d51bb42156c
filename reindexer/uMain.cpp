#include "uMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "core/uConst.h"
#include "core/uDiscovery.h"
#include "core/uRunParams.h"
#include "gui/CloseFlag.h"
#include "gui/GuiFonts.h"
#include "gui/ProtocolListBox.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"
#include "uProcess.h"

TfUctoIndexMain* fUctoIndexMain = nullptr;

namespace {
constexpr int kDesignWidth = 509;
constexpr int kDesignHeight = 487;
const std::string kCannotRun = "Reindexácia nemôže byť prevedená !";
const std::string kLogFile = std::string(cProjekt) + ".log";
const char* const kCompletHint =
    "Pri kompletnej reindexácii sa všetky súbory reindexujú.\r\n\r\n"
    "Nekompletná reindexuje len súbory, na ktorých sú indexy porušené.";

QFrame* panel(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::NoFrame);
    return f;
}

// The first three characters of a version ("1.5.0.0" -> "1.5").
std::string version3(const std::string& v) { return plat::utf8Left(v, 3); }
}  // namespace

std::string fIndexHeaderLine(const std::string& FileVersion, const std::string& Date, const std::string& Time) {
    return "REINDEXÁCIA SÚBOROV v" + version3(FileVersion) + std::string(23, ' ') + Date + " " + Time;
}

std::string fDatVer(const std::string& Dat, const std::string& FileVersion) {
    std::string digits;
    if (FileVersion.size() > 0) digits += FileVersion[0];
    if (FileVersion.size() > 2) digits += FileVersion[2];
    return Dat + "\\UCTO-D" + digits;
}

TfUctoIndexMain::TfUctoIndexMain(bool AutoStart, QWidget* parent) : QWidget(parent), autoStart_(AutoStart) {
    buildControls();
    FormCreate();
}

void TfUctoIndexMain::buildControls() {
    setFont(gui::windowFont());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    PanelTop = panel(this);
    PanelTop->setFixedHeight(73);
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
    fComplet->setToolTip(QString::fromUtf8(kCompletHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    LabProt = new QLabel(QStringLiteral("  Protokol"), PanelTop);
    LabProt->setGeometry(10, 52, kDesignWidth - 20, 21);
    LabProt->setAutoFillBackground(true);
    QPalette grey = LabProt->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    grey.setColor(QPalette::WindowText, Qt::black);
    LabProt->setPalette(grey);
    EditUkoncit = new gui::TCloseFlag(PanelTop);
    outer->addWidget(PanelTop);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    PanelLeft = panel(this);
    PanelLeft->setFixedWidth(10);
    PanelRight = panel(this);
    PanelRight->setFixedWidth(10);
    ListBox = new gui::TProtocolListBox(&fLineStyleIndex, this);
    ListBox->LogFile = kLogFile;
    middle->addWidget(PanelLeft);
    middle->addWidget(ListBox, 1);
    middle->addWidget(PanelRight);
    outer->addLayout(middle, 1);

    PanelBottom = panel(this);
    PanelBottom->setFixedHeight(54);
    auto* buttons = new QHBoxLayout(PanelBottom);
    buttons->setContentsMargins(10, 12, 10, 12);
    bbStart = new QPushButton(QStringLiteral("Spustiť reindexáciu"), PanelBottom);
    bbKoniec = new QPushButton(QStringLiteral("Koniec"), PanelBottom);
    bbStart->setMinimumWidth(150);
    bbKoniec->setMinimumWidth(90);
    buttons->addWidget(bbStart);
    buttons->addStretch(1);
    buttons->addWidget(bbKoniec);
    outer->addWidget(PanelBottom);

    StatusBar = new QLabel(this);
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar->setFixedHeight(19);
    outer->addWidget(StatusBar);

    connect(EditUkoncit, &QLineEdit::textChanged, this, [this] { EditUkoncitChange(); });
    connect(bbStart, &QPushButton::clicked, this, [this] { bbStartClick(); });
    connect(bbKoniec, &QPushButton::clicked, this, [this] { bbKoniecClick(); });
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxDblClick(); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { bbKoniecClick(); });
}

void TfUctoIndexMain::requestClose() { EditUkoncit->RequestClose(); }

void TfUctoIndexMain::FormCreate() {
    FormHeight = kDesignHeight;
    FormWidth = kDesignWidth;
    setMinimumSize(1, 1);  // else the layout would refuse the 1 x 1 start
    resize(1, 1);

    const std::string ownFile = plat::ownExecutablePath();
    std::string description, version;
    fVersionInfo(ownFile, description, version);
    StatusBar->setText(
        QString::fromStdString("  Účtovníctvo - Reindexácia v" + version + " zo dňa " + description + " ..."));

    // The main program file lies in the installation root; without that folder there is none.
    std::string mainDescription, mainVersion;
    const std::string inst = fDirInst();
    if (!inst.empty()) fVersionInfo(inst + "\\ucto.exe", mainDescription, mainVersion);
    const std::string own3 = version3(version);
    const std::string main3 = version3(mainVersion);
    setWindowTitle(QString::fromStdString("Účtovníctvo - Reindexácia súborov v" + own3));
    LabVer->setText(QString::fromStdString("v" + own3 + (own3 != main3 ? " (aktuálna verzia v" + main3 + ")" : "")));

    LabProt->setToolTip(QString::fromStdString(plat::winDirName(ownFile) + "\\" + kLogFile));
    fComplet->setChecked(false);

    if (own3 != main3) {
        const plat::DialogButton answer = plat::showMessage(
            plat::DialogKind::Warning,
            "Základná verzia programu Účtovníctvo v" + main3 + " sa nezhoduje s aktuálnou verziou Reindexácie v" + own3 +
                " !" + "\r\r" + "Napriek tomu pokračovať?",
            plat::btnYes | plat::btnNo);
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
        plat::showMessage(plat::DialogKind::Warning, "Adresár hlavnej databázy účtovníctva nie je známy !\r\r" + kCannotRun);
        requestClose();
        return;
    }
    if (!fDirExists(Dat)) {
        plat::showMessage(plat::DialogKind::Warning,
                          "Adresár hlavnej databázy účtovníctva " + Dat + " neexistuje !" + "\r\r" + kCannotRun);
        requestClose();
        return;
    }
    DatVer = fDatVer(Dat, FileVersion);
    LabDirDatVer->setText(QString::fromStdString(DatVer));
    if (!fDirExists(DatVer)) {
        plat::showMessage(plat::DialogKind::Warning, "Adresár aktuálnej databázy účtovníctva " +
                                                         plat::trimControls(DatVer) + " neexistuje !" + "\r\r" +
                                                         kCannotRun);
        requestClose();
        return;
    }
    // Without copies the template directory is never used; the "x" makes sure it names none.
    DatDef = AcceptCopyDef ? fDirDefa() : fDirDefa() + "x";
    if (DatDef.empty()) {
        plat::showMessage(plat::DialogKind::Warning, "Adresár vzorovej databázy účtovníctva nie je známy !\r\r" + kCannotRun);
        requestClose();
        return;
    }
    loadPreviousLog();
}

void TfUctoIndexMain::loadPreviousLog() {
    if (!plat::fileExists(kLogFile)) return;
    std::vector<std::string> lines;
    if (!fLoadLog(kLogFile, lines)) return;
    for (const std::string& l : lines) ListBox->Append(l);
}

void TfUctoIndexMain::restoreDesignSize() {
    resize(FormWidth, FormHeight);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    repaint();
}

void TfUctoIndexMain::FormShow() {
    if (EditUkoncit->CloseRequested()) return;  // the first paint closes the window
    if (autoStart_) {
        // Queued, so that the window is on screen (at 1 x 1) before the run's modal window.
        QTimer::singleShot(0, this, [this] { runGuarded(&TfUctoIndexMain::Start); });
    } else {
        restoreDesignSize();
    }
}

void TfUctoIndexMain::EditUkoncitChange() {
    if (EditUkoncit->CloseRequested()) close();
}

void TfUctoIndexMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    FormShow();
    QTimer::singleShot(0, this, [this] { EditUkoncitChange(); });
}

void TfUctoIndexMain::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    // Closing from inside a paint is not allowed; the test is carried out right after it.
    if (EditUkoncit->CloseRequested()) QTimer::singleShot(0, this, [this] { EditUkoncitChange(); });
}

void TfUctoIndexMain::bbStartClick() { runGuarded(&TfUctoIndexMain::Start); }

void TfUctoIndexMain::bbKoniecClick() { close(); }

// The program's general error display: an error that escapes a handler is shown, never lost.
// An auto-started program then ends (as after any other run that could not go on) instead of
// staying behind as an unseen 1 x 1 window; its exit status tells whether a run took place.
void TfUctoIndexMain::runGuarded(void (TfUctoIndexMain::*handler)()) {
    try {
        (this->*handler)();
        return;
    } catch (const std::exception& e) {
        plat::showMessage(plat::DialogKind::Error, e.what());
    } catch (...) {
        plat::showMessage(plat::DialogKind::Error, "Neznáma chyba !");
    }
    if (autoStart_) requestClose();
}

void TfUctoIndexMain::Start() {
    xRei = 0;
    xOpr = 0;
    if (fDirSize(DatVer, true) < 1) {
        plat::showMessage(plat::DialogKind::Information, "Aktuálny adresár databázy účtovníctva " +
                                                             plat::trimControls(DatVer) + " je prázdny !" + "\r\r" +
                                                             "Nie je čo reindexovať !");
        if (autoStart_) requestClose();
        return;
    }
    while (fFileInUse(DatVer + "\\COMMON\\uccom.add")) {
        const plat::DialogButton answer = plat::showMessage(
            plat::DialogKind::Warning,
            "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module ÚČTOVNÍCTVO alebo VÝKAZY a skúste znova ...",
            plat::btnAbort | plat::btnRetry);
        if (answer != plat::btnRetry) {
            // Nothing is written. An unattended start has nobody to show the window to.
            if (autoStart_) requestClose();
            return;
        }
        plat::sleepMilliseconds(500);
    }
    if (!fFindDatabases(DatVer, ListBoxIco, ListBoxRok) || ListBoxIco.empty() || ListBoxRok.empty()) {
        if (autoStart_) requestClose();
        return;
    }

    if (ListBox->Count() > 0) ListBox->Clear();
    pProtokolTyp(ListBox, "D", fIndexHeaderLine(FileVersion, plat::currentDateText(), plat::currentTimeText()), "", "",
                 true);
    pProtokolTyp(ListBox, "D", "Adresár na reindexáciu : " + plat::trimControls(DatVer), "", "", true);
    pProtokolTyp(ListBox, "D", fReplicate("-", 66), "", "", true);

    int errors = 0;
    {
        std::unique_ptr<TfProcess> process(new TfProcess(this));
        fProcess = process.get();
        xDatDef = DatDef;
        xDat = DatVer;
        xComplet = fComplet->isChecked();
        xListBox = ListBox;
        xIcoList = ListBoxIco;
        xRokList = ListBoxRok;
        try {
            process->exec();
        } catch (...) {
            // The window is destroyed below in any case; the count tells the outcome.
        }
        errors = xNeuspesne;
        fProcess = nullptr;
    }
    ranOnce_ = true;
    lastErrors_ = errors;
    QCoreApplication::processEvents();

    const std::string what = fComplet->isChecked() ? "Kompletná reindexácia" : "Reindexácia";
    if (errors == 0) {
        StartKoniec(0);
        if (autoStart_) {
            requestClose();
        } else {
            plat::showMessage(plat::DialogKind::Information,
                              what + " dokončená - ÚSPEŠNE !" + "\r\r" +
                                  (xRei > 0 ? "Reindexované súbory: " + std::to_string(xRei) +
                                                  " (z toho opravy: " + std::to_string(xOpr) + ")"
                                            : std::string("Bez vykonaných zmien !")));
        }
    } else {
        StartKoniec(errors);
        plat::showMessage(plat::DialogKind::Error,
                          "POZOR ! " + what + " dokončená - NEÚSPEŠNE !" + "\r\r" + "Počet chýb: " + std::to_string(errors));
        if (autoStart_) {
            restoreDesignSize();
            // Unattended, nobody is there to read the protocol on screen: it is in the log.
            if (plat::unattendedDialogs()) requestClose();
        }
    }
}

void TfUctoIndexMain::StartKoniec(int Neuspesne) {
    const std::string komplet = fComplet->isChecked() ? "KOMPLETNÁ " : "";
    pProtokolTyp(ListBox, "D", fReplicate("-", 66), "", "", true);
    if (Neuspesne > 0) {
        pProtokolTyp(ListBox, "D",
                     fPadRight(komplet + "REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE", 48) + "Počet chýb: " + std::to_string(Neuspesne),
                     "", "", true);
    } else {
        pWriteIndXP(Dat);
        pProtokolTyp(ListBox, "D", komplet + "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE", "", "", true);
    }
    pProtokolTyp(ListBox, "D", fReplicate("=", 66), "", "", true);
}

int TfUctoIndexMain::ExitStatus() const {
    if (!ranOnce_) return 2;
    return lastErrors_ != 0 ? 1 : 0;
}
