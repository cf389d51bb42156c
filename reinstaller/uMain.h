#pragma once
// The reinstaller's main window: checks its directories at creation, shows the previous
// protocol, runs a reinstallation (Start) behind the modal process window and deletes the new
// data again on request ("Vymazať údaje"). GUI thread only.
#include <QWidget>
#include <string>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
namespace gui {
class TCloseFlag;
class TProtocolListBox;
}  // namespace gui

class TfUctoReinMain : public QWidget {
public:
    // AutoStart: the program was started with a non-empty first argument.
    explicit TfUctoReinMain(bool AutoStart, QWidget* parent = nullptr);

    int FormHeight = 0, FormWidth = 0;
    std::string Dat, DatDef, DatOld, DatNew;

    QFrame* PanelTop;
    QLabel* LabelDirDat;
    QLabel* LabDirDat;
    QLabel* LabProt;
    gui::TCloseFlag* EditUkoncit;
    QListWidget* ListBoxFir;
    gui::TProtocolListBox* ListBox;
    QFrame* PanelLeft;
    QFrame* PanelRight;
    QFrame* PanelBottom;
    QPushButton* bbStart;
    QPushButton* bbKoniec;
    QLabel* StatusBar;
    QMenu* PopupMenu;
    QAction* DeleteDir;

    void FormCreate();
    void FormShow();
    void EditUkoncitChange();
    void bbStartClick();
    void bbKoniecClick();
    void DeleteDirClick();
    void Start();
    void StartKoniec(int Neuspesne);

    // The exit status of the program: 0 after a run without errors, 1 after a run with
    // errors, 2 when no run took place.
    int ExitStatus() const;
    bool AutoStart() const { return autoStart_; }

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void buildControls();
    void requestClose();
    void restoreDesignSize();
    void loadPreviousLog();
    void runGuarded(void (TfUctoReinMain::*handler)());
    bool autoStart_;
    bool ranOnce_ = false;
    int lastErrors_ = 0;
};

extern TfUctoReinMain* fUctoReinMain;

// The first protocol line of a run, for the given date (DD.MM.YYYY) and time (hh:mm:ss).
std::string fReinHeaderLine(const std::string& Date, const std::string& Time);
