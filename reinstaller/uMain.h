#pragma once
// The reinstaller's main window: checks its directories at creation, shows the previous
// protocol, runs a reinstallation (Start) behind the modal process window and deletes the new
// data again on request ("Vymazať údaje"). GUI thread only.
#include <string>

#include "gui/MainWindowBase.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;

namespace reinstaller {

class TfUctoReinMain : public gui::TMainWindowBase {
public:
    // AutoStart: the program was started with a non-empty first argument.
    explicit TfUctoReinMain(bool AutoStart, QWidget* parent = nullptr);

    std::string Dat, DatDef, DatOld, DatNew;

    QLabel* LabelDirDat;
    QLabel* LabDirDat;
    QListWidget* ListBoxFir;
    QMenu* PopupMenu;
    QAction* DeleteDir;

    void FormCreate();
    void DeleteDirClick();
    void Start() override;
    void StartKoniec(int Neuspesne);

private:
    void buildControls();
};

extern TfUctoReinMain* fUctoReinMain;

// The first protocol line of a run, for the given date (DD.MM.YYYY) and time (hh:mm:ss).
std::string fReinHeaderLine(const std::string& Date, const std::string& Time);

}  // namespace reinstaller
