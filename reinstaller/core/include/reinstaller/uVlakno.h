#pragma once
// The worker of a reinstallation run: the frame of Execute, the migration plan and the steps.
// Runs on its own thread. Everything that touches a window goes through the view, which the
// process window implements; each call is carried to the GUI thread and waited for.
#include <string>

#include "ProtocolList.h"
#include "engine/AdsEngine.h"

namespace reinstaller {

// What the worker shows. Called on the GUI thread only.
class TVlaknoView {
public:
    virtual ~TVlaknoView() = default;
    virtual void ShowLabel(const std::string& caption, int errors) = 0;  // LabProcess, LabErrors
    virtual void SetGaugeMax(int maximum) = 0;
    virtual void ShowGauge(int progress) = 0;
    virtual void CloseWindow() = 0;  // empties EditUkoncit2
};

class TVlakno {
public:
    explicit TVlakno(TVlaknoView* view);  // view may be null (tests): nothing is shown
    void Execute();                       // the whole run (frame + plan)

    // Hand-over to the GUI thread.
    void DoLabel();
    void DoGauge();
    void DoGaugeMax();
    void DoEditUkoncit2();

    // Shorthands of the plan: label text shown; progress advanced and shown.
    void Label(const std::string& caption);
    void Advance(int steps);

    // Steps of the plan.
    void pReinDataExtra(TAdsConnection& ConOld, TAdsConnection& ConNew, const std::string& DirDef,
                        const std::string& SubO, const std::string& SubN, const std::string& Ext,
                        const std::string& Txt, int& Neuspesne, int& DesRec);
    void pCopyDefaAdt(TAdsConnection& ConNew, const std::string& DirOd, const std::string& DirDo,
                      const std::string& SubOd, const std::string& SubDo, const std::string& Ext,
                      const std::string& Txt, int& Neuspesne);
    void pReinDataCopy(const std::string& DirOd, const std::string& DirDo, const std::string& SubO,
                       const std::string& SubN, const std::string& Ext, const std::string& Txt, int& Neuspesne,
                       int& DesRec);
    void pCopyDefaTxt(const std::string& DirOd, const std::string& DirDo, const std::string& SubOd,
                      const std::string& SubDo, const std::string& Ext, const std::string& Txt, int& Neuspesne);
    void pReinData_UcIcoIni(const std::string& DatSubOld, const std::string& DatSubNew, const std::string& Txt,
                            int& Neuspesne);
    void pReinData_UcIcoRokIni(const std::string& DatSubOld, const std::string& DatSubNew, const std::string& Txt,
                               int& Neuspesne);
    void pUdrzbaRok(TAdsConnection& ConRokNew, const std::string& aRok, const std::string& Txt, int& Neuspesne);

    // The migration plan (body of Execute) and its end check.
    void pMigrationPlan();
    void pFinish();

    // Year range of the run (from the clock): last migrated year and their number.
    static int LastYear(const std::string& currentYearText);

    std::string vLabProcessCaption;
    int vGaugeProgress = 0;
    int vGaugeMax = 0;
    TProtocolList* vListBox = nullptr;
    int vLastYear = 2017;
    int vYears = 5;

private:
    TVlaknoView* view_;
};

}  // namespace reinstaller
