#pragma once
// The worker of a reindex run. Runs on its own thread; window changes go through the view,
// carried to the GUI thread and waited for.
#include <string>

#include "ProtocolList.h"

class TVlaknoView {
public:
    virtual ~TVlaknoView() = default;
    virtual void ShowLabel(const std::string& caption, int errors) = 0;
    virtual void SetGaugeMax(int maximum) = 0;
    virtual void ShowGauge(int progress) = 0;
    virtual void CloseWindow() = 0;
};

class TVlakno {
public:
    explicit TVlakno(TVlaknoView* view);
    void Execute();

    void DoLabel();
    void DoGauge();
    void DoGaugeMax();
    void DoEditUkoncit2();

    void pReindex(const std::string& vLabProcessCaptionZac, const std::string& TabNaz,
                  const std::string& AdiAdm, int Medzery, int& Rei, int& Opr, int& Neuspesne);

    std::string vLabProcessCaption;
    int vGaugeProgress = 0;
    int vGaugeMax = 0;
    TProtocolList* vListBox = nullptr;

private:
    TVlaknoView* view_;
};
