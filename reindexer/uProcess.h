#pragma once
// The process window of a reindex run: a small modal tool window that starts the worker on its
// first activation and shows the current step, the error count and the progress until the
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
    void Reindexacia();

    // TVlaknoView
    void ShowLabel(const std::string& caption, int errors) override;
    void SetGaugeMax(int maximum) override;
    void ShowGauge(int progress) override;
    void CloseWindow() override;

    // Tests replace the body of the worker's thread with their own; it must end with
    // DoEditUkoncit2 as Execute does. Empty: TVlakno::Execute.
    static std::function<void(TVlakno&)> WorkerBodyForTests;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startWorker();
    void focusWindowChanged(QWindow* now);
    bool hadRun_ = false;
    bool errorsRed_ = false;
    bool activatedOnce_ = false;
    bool runningMessageOpen_ = false;
};

extern TfProcess* fProcess;

// The diagnostics text shown when the window closes while the data module is still in use;
// empty when the connection is closed and the table too.
std::string fOpenDataReport();
