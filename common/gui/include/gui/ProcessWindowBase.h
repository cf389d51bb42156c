#pragma once
// What the process windows of our maintenance programs share: a small modal tool window without
// caption buttons showing the current step (LabProcess), the error count (LabErrors, red and
// bold from the first error on), the progress (Gauge) and a status line, that closes only
// through its close flag (EditUkoncit2) once the worker has emptied it, and that starts one
// worker at most, telling "Operácia je spustená!" when asked again during the run.
// Each program adds its title, its run parameters and its worker. GUI thread only.
#include <QDialog>
#include <QFont>
#include <QString>
#include <exception>
#include <functional>
#include <string>
#include <thread>

class QLabel;
class QWindow;

namespace gui {

class TCloseFlag;
class TGauge;

class TProcessWindowBase : public QDialog {
public:
    QLabel* LabProcess;
    QLabel* LabErrors;
    TGauge* Gauge;
    QLabel* StatusBar;
    TCloseFlag* EditUkoncit2;

    virtual void FormShow() = 0;
    void FormActivate();
    void EditUkoncit2Change();
    void FormClose();

    // What the worker shows through the hand-over.
    void showStep(const std::string& caption, int errors);
    void setGaugeMaximum(int maximum);
    void showProgress(int progress);
    void requestClose();

protected:
    // clientWidth: the width of the window's client area; the controls follow it.
    explicit TProcessWindowBase(int clientWidth, QWidget* parent);

    // The program's run, started by an activation of the window.
    virtual void startRun() = 0;
    // The diagnostics shown on closing under a debugger; empty when there is nothing to show.
    virtual std::string openDataReport() const = 0;

    // Whether the activation may start the worker: not while a run goes on (that is told,
    // once at a time), and once per window only.
    bool mayStartRun(bool running);
    // True while the box telling that the run goes on is on screen.
    bool runningMessageOpen() const { return runningMessageOpen_; }
    void centreOnScreen();
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void focusWindowChanged(QWindow* now);
    void activate();
    // Places the error count at the right and gives the step label the width beside it.
    void layOutStepLabels();
    // Shows the step in the step label whole, or shortened in its middle where it cannot be;
    // drawNow draws it at once.
    void showStepCaption(bool drawNow);

    std::string stepCaption_;
    // The error count's text and font the labels were last placed for.
    QString laidOutErrorsText_;
    QFont laidOutErrorsFont_;
    bool hadRun_ = false;
    bool errorsRed_ = false;
    bool runningMessageOpen_ = false;
    bool activatedOnce_ = false;
    bool focusInOtherWindow_ = false;
    bool hadFocus_ = false;
};

// The process window of a program whose worker reports through the interface View
// (ShowLabel, SetGaugeMax, ShowGauge, CloseWindow).
template <class View>
class TProcessWindow : public TProcessWindowBase, public View {
public:
    void ShowLabel(const std::string& caption, int errors) override { showStep(caption, errors); }
    void SetGaugeMax(int maximum) override { setGaugeMaximum(maximum); }
    void ShowGauge(int progress) override { showProgress(progress); }
    void CloseWindow() override { requestClose(); }

protected:
    using TProcessWindowBase::TProcessWindowBase;
};

// Runs the worker on a thread of its own, which releases the worker when its run ends; nobody
// waits for it. body replaces the worker's Execute when set (tests).
template <class Worker>
void startDetachedWorker(Worker* worker, std::function<void(Worker&)> body) {
    try {
        std::thread([worker, body] {
            if (body) body(*worker);
            else worker->Execute();
            delete worker;
        }).detach();
    } catch (...) {
        delete worker;
        throw;
    }
}

}  // namespace gui
