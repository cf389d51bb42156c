#pragma once
// The reindexer's main window: compares its version with the accounting program's, finds the
// data-version directory at creation, shows the previous protocol, and runs a reindex (Start)
// behind the modal process window. GUI thread only.
#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
namespace gui {
class TCloseFlag;
class TProtocolListBox;
}  // namespace gui

class TfUctoIndexMain : public QWidget {
public:
    // AutoStart: the program was started with a non-empty first argument.
    explicit TfUctoIndexMain(bool AutoStart, QWidget* parent = nullptr);

    int FormHeight = 0, FormWidth = 0;
    std::string Dat, DatVer, DatDef, FileVersion;

    QFrame* PanelTop;
    QLabel* LabelVer;
    QLabel* LabVer;
    QLabel* LabelDirDatVer;
    QLabel* LabDirDatVer;
    QLabel* LabProt;
    QCheckBox* fComplet;
    gui::TCloseFlag* EditUkoncit;
    std::vector<std::string> ListBoxIco; // organisation lines found by the discovery (hidden)
    std::vector<std::string> ListBoxRok; // year lines found by the discovery (hidden)
    gui::TProtocolListBox* ListBox;
    QFrame* PanelLeft;
    QFrame* PanelRight;
    QFrame* PanelBottom;
    QPushButton* bbStart;
    QPushButton* bbKoniec;
    QLabel* StatusBar;

    void FormCreate();
    void FormShow();
    void EditUkoncitChange();
    void bbStartClick();
    void bbKoniecClick();
    void ListBoxDblClick() {}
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
    void runGuarded(void (TfUctoIndexMain::*handler)());
    bool autoStart_;
    bool ranOnce_ = false;
    int lastErrors_ = 0;
};

extern TfUctoIndexMain* fUctoIndexMain;

// The first protocol line of a run: own version (first three characters), date DD.MM.YYYY and
// time hh:mm:ss.
std::string fIndexHeaderLine(const std::string& FileVersion, const std::string& Date, const std::string& Time);
// The data-version directory: Dat + "\UCTO-D" + the first and third character of the version.
std::string fDatVer(const std::string& Dat, const std::string& FileVersion);
