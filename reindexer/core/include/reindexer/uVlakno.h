#pragma once
// The worker of a reindex run. Execute and pReindex run on the worker's own thread; every
// change to a window (labels, progress bar, protocol lines, dialogs, the close flag) goes
// through the view or the shared unit, carried to the GUI thread and waited for.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ProtocolList.h"

namespace reindexer {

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
    void Execute();                       // the whole run; reads the run values of uRunParams

    // Starts Execute on a thread of its own; the object deletes itself when Execute has ended.
    // Throws std::system_error when no thread can be made (the object is then still owned by
    // the caller). Called on the GUI thread.
    void Start();

    // Hand-over to the GUI thread.
    void DoLabel();
    void DoGauge();
    void DoGaugeMax();
    void DoEditUkoncit2();

    void pReindex(const std::string& vLabProcessCaptionZac, const std::string& TabNaz, const std::string& AdiAdm,
                  int Medzery, int& Rei, int& Opr, int& Neuspesne);

    std::string vLabProcessCaption;
    int vGaugeProgress = 0;
    int vGaugeMax = 0;
    TProtocolList* vListBox = nullptr;
    // Where pReindex restores a missing index or memo file from: the template subdirectory of
    // the kind of database being reindexed (set by Execute before each database's tables).
    std::string vDirDefa;

private:
    void Label(const std::string& caption);
    void Advance();
    void ShowError(const std::string& text);
    // A protocol line of the worker's own (pProtokolTyp), handed over like every other call.
    void Protocol(const std::string& Typ, const std::string& Name, const std::string& Middle, const std::string& Status,
                  bool NewLine);
    // Every call of the worker to the window goes through here: runs f on the GUI thread, in one
    // hand-over with the calls deferred before it.
    void HandOver(const std::function<void()>& f);
    // One database of the plan: existence check, connection, its tables, disconnection, then
    // Inner (the years of an organisation), all under the database's guard. A database with a
    // Problem (names of its folder or of its list that differ only in letter case) is reported
    // with it and left as it is.
    void pDatabase(const std::string& LineName, const std::string& StepName, const std::string& DictPath,
                   const std::string& SubDefa, const std::vector<std::string_view>& Tables,
                   const std::function<void()>& Inner, const std::string& Problem = "");
    void pYears(const std::string& Ico);
    void pFinish();
    TVlaknoView* view_;
    // The end of a table's step (its completed line and progress), waiting for the next hand-over.
    std::function<void()> deferred_;
};

}  // namespace reindexer
