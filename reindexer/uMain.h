#pragma once
// The reindexer's main window: compares its version with the accounting program's, finds the
// data-version directory at creation, shows the previous protocol, and runs a reindex (Start)
// behind the modal process window. GUI thread only.
#include <string>
#include <vector>

#include "gui/MainWindowBase.h"

class QCheckBox;
class QLabel;

namespace reindexer {

class TfUctoIndexMain : public gui::TMainWindowBase {
public:
    // AutoStart: the program was started with a non-empty first argument.
    explicit TfUctoIndexMain(bool AutoStart, QWidget* parent = nullptr);

    std::string Dat, DatVer, DatDef, FileVersion;

    QLabel* LabelVer;
    QLabel* LabVer;
    QLabel* LabelDirDatVer;
    QLabel* LabDirDatVer;
    QCheckBox* fComplet;
    std::vector<std::string> ListBoxIco;  // organisation lines found by the discovery (hidden)
    std::vector<std::string> ListBoxRok;  // year lines found by the discovery (hidden)

    void FormCreate();
    void ListBoxDblClick() {}
    void Start() override;
    // Writes the closing lines and, after a run without errors, the marker of the version file;
    // returns the run's error count, one more when that marker could not be recorded.
    int StartKoniec(int Neuspesne);

private:
    void buildControls();
};

extern TfUctoIndexMain* fUctoIndexMain;

// The first protocol line of a run: own version (first three characters), date DD.MM.YYYY and
// time hh:mm:ss.
std::string fIndexHeaderLine(const std::string& FileVersion, const std::string& Date, const std::string& Time);
// The data-version directory: Dat + "\UCTO-D" + the first and third character of the version.
std::string fDatVer(const std::string& Dat, const std::string& FileVersion);

}  // namespace reindexer
