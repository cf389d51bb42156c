#pragma once
// The process window of a reinstallation: a small modal tool window that starts the worker on
// its first activation and shows the current step, the error count and the progress until the
// worker empties its close flag. GUI thread only; the worker reaches it through TVlaknoView,
// whose calls the hand-over carries to the GUI thread.
#include <QDialog>
#include <functional>
#include <string>

#include "core/uVlakno.h"

class QLabel;
class QWindow;
namespace gui {
class TCloseFlag;
class TGauge;
}  // namespace gui

class TfProcess : public QDialog, public TVlaknoView {
public:
    explicit TfProcess(QWidget* parent = nullptr);

    std::string xvOld, xvNew;

    QLabel* LabProcess;
    QLabel* LabErrors;
    gui::TGauge* Gauge;
    QLabel* StatusBar;
    gui::TCloseFlag* EditUkoncit2;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void EditUkoncit2Change();
    void FormClose();
    void Reinstal();

    // TVlaknoView
    void ShowLabel(const std::string& caption, int errors) override;
    void SetGaugeMax(int maximum) override;
    void ShowGauge(int progress) override;
    void CloseWindow() override;

    // Tests replace the body of the worker's thread (the worker's frame and plan) with their
    // own; it must end with DoEditUkoncit2 as the frame does. Empty: TVlakno::Execute.
    static std::function<void(TVlakno&)> WorkerBodyForTests;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void startWorker();
    void focusWindowChanged(QWindow* now);
    bool hadRun_ = false;
    bool errorsRed_ = false;
    bool activatedOnce_ = false;
    bool focusInOtherWindow_ = false;
};

extern TfProcess* fProcess;

// The text of the diagnostics box that lists the data module's open tables and connections;
// empty when all are closed.
std::string fOpenDataReport();
