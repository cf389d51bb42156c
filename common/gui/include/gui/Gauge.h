#pragma once
// A horizontal progress bar drawn by the program: navy fill, its percentage in the middle. A
// maximum of 0 shows 0 % (a run before its size is known), never a busy indicator.
// GUI thread only.
#include <QWidget>

namespace gui {

class TGauge : public QWidget {
public:
    explicit TGauge(QWidget* parent = nullptr);
    // Sets the value; true when the bar now shows another percentage (only then is it drawn
    // again: the same percentage draws the same pixels).
    bool setProgress(int value);
    void setMaxValue(int value);
    int progress() const { return progress_; }
    int maxValue() const { return max_; }
    // Whole percent of progress in the maximum, 0..100.
    int percentDone() const;
    static int percentOf(long long progress, long long maximum);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describeProgress();

    int progress_ = 0;
    int max_ = 0;
};

}  // namespace gui
