#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "core/uConst.h"
#include "core/uFirList.h"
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

TfUctoReinMain* fUctoReinMain = nullptr;

namespace {
constexpr int kDesignWidth = 509;
constexpr int kDesignHeight = 487;
const std::string kCannotRun = "Reinštalácia nemôže byť prevedená !";
const std::string kLogFile = std::string(cProjekt) + ".log";

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

QFrame* panel(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::NoFrame);
    return f;
}
}  // namespace

std::string fReinHeaderLine(const std::string& Date, const std::string& Time) {
    return std::string("REINŠTALÁCIA ÚDAJOV ") + cVerOld + " => " + cVerNew + std::string(15, ' ') + Date + " " + Time;
}

TfUctoReinMain::TfUctoReinMain(bool AutoStart, QWidget* parent) : QWidget(parent), autoStart_(AutoStart) {
    buildControls();
    FormCreate();
}

void TfUctoReinMain::buildControls() {
    setFont(gui::windowFont());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    PanelTop = panel(this);
    PanelTop->setFixedHeight(73);
    LabelDirDat = new QLabel(QStringLiteral("Adresár databáz:"), PanelTop);
    LabelDirDat->setGeometry(12, 14, 100, 16);
    LabDirDat = new QLabel(PanelTop);
    LabDirDat->setGeometry(112, 14, 390, 16);
    LabProt = new QLabel(QStringLiteral("  Protokol"), PanelTop);
    LabProt->setGeometry(10, 52, kDesignWidth - 20, 21);
    LabProt->setAutoFillBackground(true);
    QPalette grey = LabProt->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    grey.setColor(QPalette::WindowText, Qt::black);
    LabProt->setPalette(grey);
    EditUkoncit = new gui::TCloseFlag(PanelTop);
    ListBoxFir = new QListWidget(PanelTop);
    ListBoxFir->setVisible(false);
    outer->addWidget(PanelTop);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    PanelLeft = panel(this);
    PanelLeft->setFixedWidth(10);
    PanelRight = panel(this);
    PanelRight->setFixedWidth(10);
    ListBox = new gui::TProtocolListBox(&fLineStyleRein, this);
    ListBox->LogFile = kLogFile;
    middle->addWidget(PanelLeft);
    middle->addWidget(ListBox, 1);
    middle->addWidget(PanelRight);
    outer->addLayout(middle, 1);

    PanelBottom = panel(this);
    PanelBottom->setFixedHeight(51);
    auto* buttons = new QHBoxLayout(PanelBottom);
    buttons->setContentsMargins(10, 12, 10, 12);
    bbStart = new QPushButton(QStringLiteral("Spustiť reinštaláciu"), PanelBottom);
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

    PopupMenu = new QMenu(this);
    DeleteDir = PopupMenu->addAction(QStringLiteral("Vymazať údaje"));
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(ListBox->viewport()->mapToGlobal(at)); });

    connect(EditUkoncit, &QLineEdit::textChanged, this, [this] { EditUkoncitChange(); });
    connect(bbStart, &QPushButton::clicked, this, [this] { bbStartClick(); });
    connect(bbKoniec, &QPushButton::clicked, this, [this] { bbKoniecClick(); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { bbKoniecClick(); });
    connect(DeleteDir, &QAction::triggered, this, [this] { DeleteDirClick(); });
}

void TfUctoReinMain::requestClose() { EditUkoncit->RequestClose(); }

void TfUctoReinMain::FormCreate() {
    FormHeight = kDesignHeight;
    FormWidth = kDesignWidth;
    setMinimumSize(1, 1);  // else the layout would refuse the 1 x 1 start
    resize(1, 1);

    setWindowTitle(QString::fromStdString(std::string("Účtovníctvo - Reinštalácia údajov ") + cVerOld + " => " + cVerNew));
    std::string description, version;
    fVersionInfo(plat::ownExecutablePath(), description, version);
    StatusBar->setText(QString::fromStdString("  Účtovníctvo - Reinštalácia v" + version + " zo dňa " + description + " ..."));

    LabDirDat->clear();
    LabProt->setToolTip(QString::fromStdString(plat::winDirName(plat::ownExecutablePath()) + "\\" + kLogFile));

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
    if (!fDirExists(Dat)) {
        plat::showMessage(plat::DialogKind::Warning,
                          "Adresár databázy účtovníctva " + Dat + " neexistuje !" + "\r\r" + kCannotRun);
        requestClose();
        return;
    }
    LabDirDat->setText(QString::fromStdString(Dat));
    DatOld = Dat + "\\" + cDirOld;
    DatNew = Dat + "\\" + cDirNew;
    if (fDirExists(DatOld)) {
        loadPreviousLog();
    } else {
        plat::showMessage(plat::DialogKind::Warning, "Pôvodný adresár databázy účtovníctva " + trimmed(DatOld) +
                                                         " neexistuje !" + "\r\r" + kCannotRun);
        requestClose();
    }
}

void TfUctoReinMain::loadPreviousLog() {
    if (!plat::fileExists(kLogFile)) return;
    std::vector<std::string> lines;
    if (!fLoadLog(kLogFile, lines)) return;
    for (const std::string& l : lines) ListBox->Append(l);
}

void TfUctoReinMain::restoreDesignSize() {
    resize(FormWidth, FormHeight);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    repaint();
}

void TfUctoReinMain::FormShow() {
    if (EditUkoncit->CloseRequested()) return;  // the first paint closes the window
    if (autoStart_) {
        // Queued, so that the window is on screen (at 1 x 1) before the run's modal window.
        QTimer::singleShot(0, this, [this] { runGuarded(&TfUctoReinMain::Start); });
    } else {
        restoreDesignSize();
    }
}

void TfUctoReinMain::EditUkoncitChange() {
    if (EditUkoncit->CloseRequested()) close();
}

void TfUctoReinMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    FormShow();
    QTimer::singleShot(0, this, [this] { EditUkoncitChange(); });
}

void TfUctoReinMain::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    // Closing from inside a paint is not allowed; the test is carried out right after it.
    if (EditUkoncit->CloseRequested()) QTimer::singleShot(0, this, [this] { EditUkoncitChange(); });
}

void TfUctoReinMain::bbStartClick() { runGuarded(&TfUctoReinMain::Start); }

void TfUctoReinMain::bbKoniecClick() { close(); }

// The program's general error display: an error that escapes a handler is shown, never lost.
// An auto-started program then ends (as after any other run that could not go on) instead of
// staying behind as an unseen 1 x 1 window; its exit status tells whether a run took place.
void TfUctoReinMain::runGuarded(void (TfUctoReinMain::*handler)()) {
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

void TfUctoReinMain::Start() {
    if (fDirSize(DatNew, true) > 0) {
        plat::showMessage(plat::DialogKind::Information, "Výstupný adresár databázy účtovníctva " + trimmed(DatNew) +
                                                             " nie je prázdny !" + "\r\r" +
                                                             "Reinštalácia už pravdepodobne bola prevedená !");
        if (autoStart_) requestClose();
        return;
    }
    while (fFileInUse(DatOld + "\\COMMON\\uccom.add")) {
        const plat::DialogButton answer = plat::showMessage(
            plat::DialogKind::Warning,
            "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module ÚČTOVNÍCTVO alebo VÝKAZY a skúste znova ...",
            plat::btnAbort | plat::btnRetry);
        if (answer != plat::btnRetry) {
            // Nothing is run; an auto-started program does not stay behind as an unseen
            // 1 x 1 window.
            if (autoStart_) requestClose();
            return;
        }
        plat::sleepMilliseconds(500);
    }

    int firCount = 0;
    const std::vector<std::string> firList = fFirList(DatOld, firCount);
    ListBoxFir->clear();
    for (const std::string& l : firList) ListBoxFir->addItem(QString::fromStdString(l));
    if (firCount < 1) {
        plat::showMessage(plat::DialogKind::Error, "Zoznam organizácií je prázdny !\r\r" + kCannotRun);
        if (autoStart_) requestClose();
        return;
    }

    if (ListBox->Count() > 0) ListBox->Clear();
    pProtokol(ListBox, fReinHeaderLine(plat::currentDateText(), plat::currentTimeText()), "", "", true);
    pProtokol(ListBox, "Adresár databáz : " + Dat, "", "", true);
    pProtokol(ListBox, fReplicate("-", 66), "", "", true);

    int errors = 0;
    {
        std::unique_ptr<TfProcess> process(new TfProcess(this));
        fProcess = process.get();
        process->xvOld = cVerOld;
        process->xvNew = cVerNew;
        xDatDef = DatDef;
        xDat = Dat;
        xDatOld = DatOld;
        xDatNew = DatNew;
        xListBox = ListBox;
        xFirCount = firCount;
        xFirList = firList;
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

    StartKoniec(errors);
    QCoreApplication::processEvents();
    if (errors != 0) {
        plat::showMessage(plat::DialogKind::Error, "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !");
        if (autoStart_) {
            restoreDesignSize();
            // Unattended, nobody reads the protocol on screen: the program ends (the log and
            // the exit status tell the outcome).
            if (plat::unattendedDialogs()) requestClose();
        }
    } else {
        plat::showMessage(plat::DialogKind::Information, "Reinštalácia dokončená - ÚSPEŠNE !");
        if (autoStart_) requestClose();
    }
}

void TfUctoReinMain::StartKoniec(int Neuspesne) {
    pProtokol(ListBox, fReplicate("-", 66), "", "", true);
    if (Neuspesne != 0)
        pProtokol(ListBox, "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:" + fPadLeft(std::to_string(Neuspesne), 6), "",
                  "", true);
    else
        pProtokol(ListBox, "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE", "", "", true);
    pProtokol(ListBox, fReplicate("=", 66), "", "", true);
}

void TfUctoReinMain::DeleteDirClick() {
    try {
        if (!fDirExists(DatNew)) {
            plat::showMessage(plat::DialogKind::Warning,
                              std::string("Databáza účtovníctva ") + cVerNew + " neexistuje !" + "\r\r" + "Nie je čo vymazať ...");
            return;
        }
        const plat::DialogButton answer = plat::showMessage(
            plat::DialogKind::Warning,
            std::string("Vymazať novú databázu účtovníctva ") + cVerNew + "\r" + "a sprístupniť tým voľbu reinštalácie ?" +
                "\r\r" + "Pozor ! Vymažú sa údaje !",
            plat::btnYes | plat::btnNo);
        if (answer != plat::btnYes) return;
        if (fDeleteDir(DatNew, true)) {
            if (plat::deleteFile(kLogFile)) ListBox->Clear();
            plat::showMessage(plat::DialogKind::Information,
                              std::string("Databáza účtovníctva ") + cVerNew + " bola úspešne vymazaná !");
        } else {
            plat::showMessage(plat::DialogKind::Error, "POZOR ! Chyba pri mazaní adresára " + DatNew + " !");
        }
    } catch (const std::exception& e) {
        plat::showMessage(plat::DialogKind::Error,
                          "POZOR ! Kritická chyba pri mazaní adresára " + DatNew + " !" + "\r\r" + e.what());
    }
}

int TfUctoReinMain::ExitStatus() const {
    if (!ranOnce_) return 2;
    return lastErrors_ != 0 ? 1 : 0;
}
