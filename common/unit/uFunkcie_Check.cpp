// Table check and reindex: makes a table openable before it is copied into or rebuilt.
//
// The check restores missing index and memo files from the template directory (where allowed),
// opens the table with collation mismatches reported as errors, and rebuilds the indexes of a
// table built under another collation. Every operation leaves the table closed and never
// raises; a failure is the false result and its message. All run on a worker thread; the
// reindexer's alerts go through the dialog service, which shows them on the GUI thread.
#include <exception>
#include <string>

#include "platform/Blanks.h"
#include "platform/ChangeWatch.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionMessage.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

bool AcceptCopyDef = false;

namespace {

bool hasLetter(const std::string& adiAdm, char letter) { return adiAdm.find(letter) != std::string::npos; }

// The directory that holds the table files. A table that is not open yet may not know it,
// so the directory of its connection's dictionary stands in.
std::string tableDirectory(TAdsTable& tab) {
    std::string dir;
    try {
        dir = tab.DatabasePath();
    } catch (...) {
        dir.clear();
    }
    if (dir.empty() && tab.AdsConnection != nullptr) dir = plat::winDirName(tab.AdsConnection->ConnectPath);
    return dir;
}

// "<dir>\<table>" as the messages show it.
std::string tablePath(TAdsTable& tab) { return tableDirectory(tab) + "\\" + tab.TableName; }

bool isCollationMismatch(const EADSDatabaseError& e) {
    return e.ACEErrorCode == adscode::CollationMismatch || e.SQLErrorCode == adscode::CollationMismatch;
}

void closeQuietly(TAdsTable& tab) {
    try {
        tab.Close();
    } catch (...) {
        // Nothing more can be done with a table that refuses to close; the caller already
        // has its result.
    }
}

// Leaves the table closed on every way out; with a mode given, also in that collation mode.
class TableExitGuard {
public:
    explicit TableExitGuard(TAdsTable& tab) : tab_(tab) {}
    TableExitGuard(TAdsTable& tab, TAdsIndexCollationMismatch mode) : tab_(tab), setMode_(true), mode_(mode) {}
    ~TableExitGuard() {
        if (!keepOpen_) closeQuietly(tab_);
        if (setMode_) tab_.IndexCollationMismatch = mode_;
    }
    TableExitGuard(const TableExitGuard&) = delete;
    TableExitGuard& operator=(const TableExitGuard&) = delete;

    // The operation succeeded and its caller uses the table next: it stays open.
    void keepOpen() { keepOpen_ = true; }

private:
    TAdsTable& tab_;
    bool keepOpen_ = false;
    bool setMode_ = false;
    TAdsIndexCollationMismatch mode_ = icmError;
};

// The reindexer's alert: an error dialog with one OK button, waited for.
void alertCheck(const std::string& text) {
    try {
        plat::showMessage(plat::DialogKind::Error, text, plat::btnOk);
    } catch (...) {
        // A dialog that cannot be shown must not turn the failure into an exception.
    }
}

// Restores one missing companion file (".adi" or ".adm") from the template directory. A file
// already there is never replaced, not even by a copy racing with us.
bool restoreCompanion(const std::string& dir, const std::string& dirDefa, const std::string& tabNaz,
                      const std::string& ext, std::string& chyba) {
    const std::string target = dir + "\\" + tabNaz + ext;
    if (plat::fileExists(target)) return true;
    const std::string source = dirDefa + "\\" + tabNaz + ext;
    if (plat::fileExists(source)) {
        if (plat::copyFile(source, target, false)) return true;
        chyba = "Pri kontrole súboru " + tabNaz + " kopírovanie súboru " + target + " z defaultu sa nevydarilo !";
        return false;
    }
    chyba = "Súbor " + target +
            " neexistuje ! Nekompletná inštalácia programu ! Súbor neexistuje ani v defaultnom adresári !";
    return false;
}

// Index file first, then the memo file, each only when the table has one.
bool restoreCompanions(const std::string& dir, const std::string& dirDefa, const std::string& tabNaz,
                       const std::string& adiAdm, std::string& chyba) {
    if (hasLetter(adiAdm, 'i') && !restoreCompanion(dir, dirDefa, tabNaz, ".adi", chyba)) return false;
    if (hasLetter(adiAdm, 'm') && !restoreCompanion(dir, dirDefa, tabNaz, ".adm", chyba)) return false;
    return true;
}

// The table's companion file tells whether the table exists; the table file itself may be
// damaged or missing and is judged by the open.
bool tablePresent(const std::string& dir, const std::string& tabNaz, const std::string& adiAdm) {
    if (hasLetter(adiAdm, 'i') && plat::fileExists(dir + "\\" + tabNaz + ".adi")) return true;
    if (hasLetter(adiAdm, 'm') && plat::fileExists(dir + "\\" + tabNaz + ".adm")) return true;
    return false;
}

// Reindexer: a failed open or rebuild, told to the user (waited for) and to the caller.
bool reportFailure(const std::string& chybaStart, const std::string& message, std::string& chyba) {
    chyba = chybaStart;
    alertCheck("POZOR !\r" + chyba + "\r\r" + message);
    chyba += " " + message;
    return false;
}

// Reindexer: a table whose indexes were built under another collation is opened with the
// mismatch accepted and rebuilt.
bool repairIndexes(TAdsTable& tab, int& rei, int& opr, std::string& stav, std::string& chyba) {
    try {
        tab.Close();
        tab.IndexCollationMismatch = icmReindex;
        tab.Open();
        tab.AdsReindex();
        ++opr;
        ++rei;
        stav = "Reindexovaný - oprava indexov";
        return true;
    } catch (...) {
        return reportFailure("Reindexácia tabuľky " + tablePath(tab) + " sa nevydarila !",
                             plat::exceptionMessage(std::current_exception()), chyba);
    }
}

bool openTestReindexer(bool complet, TAdsTable& tab, int& rei, int& opr, std::string& stav, std::string& chyba) {
    try {
        tab.Close();
        tab.IndexCollationMismatch = icmError;
        tab.Open();
        if (complet) {
            tab.AdsReindex();
            ++rei;
            stav = "Reindexovaný";
        } else {
            stav = "Bez zmeny";
        }
        return true;
    } catch (const EADSDatabaseError& e) {
        if (isCollationMismatch(e)) return repairIndexes(tab, rei, opr, stav, chyba);
        return reportFailure(
            "Chyba č." + std::to_string(e.ACEErrorCode) + " pri otváraní tabuľky " + tablePath(tab) + " !!", e.what(),
            chyba);
    } catch (...) {
        // The message stands twice here: once in the text, once appended like in the other cases.
        const std::string message = plat::exceptionMessage(std::current_exception());
        return reportFailure("Chyba neznáma pri otváraní tabuľky " + tablePath(tab) + " ! " + message, message, chyba);
    }
}

bool openTestReinstaller(TAdsTable& tab, std::string& chyba) {
    try {
        tab.Close();
        tab.IndexCollationMismatch = icmError;
        tab.Open();
        return true;
    } catch (const EADSDatabaseError& e) {
        if (!isCollationMismatch(e)) {
            chyba = "Chyba č." + std::to_string(e.ACEErrorCode) + " pri otváraní tabuľky " + tablePath(tab) + " !!" +
                    " " + e.what();
            return false;
        }
    } catch (...) {
        chyba = "Chyba pri otváraní tabuľky " + tablePath(tab) + " !" + " " +
                plat::exceptionMessage(std::current_exception());
        return false;
    }

    // Indexes of another collation: rebuild them, then the table must open as it is.
    if (!fReindexTable(tab, chyba)) return false;
    try {
        tab.Open();
        return true;
    } catch (...) {
        chyba = "Reindexácia tabuľky " + tablePath(tab) + " sa nevydarila !" + " " +
                plat::exceptionMessage(std::current_exception());
    }
    return false;
}

}  // namespace

bool fCheckTable(bool Complet, TAdsTable& Tab, const std::string& DirDefa, const std::string& TabNaz,
                 const std::string& AdiAdm, int& Rei, int& Opr, std::string& Stav, std::string& Chyba) {
    const std::string tabNaz = plat::trimControls(TabNaz);
    Stav.clear();
    Chyba.clear();

    TableExitGuard guard(Tab, icmError);
    closeQuietly(Tab);
    Tab.TableName = tabNaz;
    const std::string dir = tableDirectory(Tab);
    // The companions' look and the open are one operation: the change reports are read once
    // for both (again after a change of our own, such as a restored companion).
    plat::ChangeCheckScope once;

    if (AcceptCopyDef && !restoreCompanions(dir, DirDefa, tabNaz, AdiAdm, Chyba)) return false;

    // Companions just found or restored answer for the table without a second look.
    const bool companionsChecked = AcceptCopyDef && (hasLetter(AdiAdm, 'i') || hasLetter(AdiAdm, 'm'));
    if (!companionsChecked && !tablePresent(dir, tabNaz, AdiAdm)) {
        Chyba = "Tabuľka " + dir + "\\" + tabNaz + " neexistuje ! ";
        alertCheck("POZOR !\r" + Chyba);
        return false;
    }

    return openTestReindexer(Complet, Tab, Rei, Opr, Stav, Chyba);
}

namespace {

bool checkTableReinstaller(bool CopyDef, TAdsTable& Tab, const std::string& DirDefa, const std::string& TabNaz,
                           const std::string& AdiAdm, std::string& Chyba, bool KeepOpen) {
    Chyba.clear();
    const std::string tabNaz = plat::trimControls(TabNaz);

    TableExitGuard guard(Tab, icmReindex);
    closeQuietly(Tab);
    plat::ChangeCheckScope once;  // the companions' look and the open: one read of the reports

    if (CopyDef && !restoreCompanions(tableDirectory(Tab), DirDefa, tabNaz, AdiAdm, Chyba)) return false;

    if (!openTestReinstaller(Tab, Chyba)) return false;
    if (KeepOpen) guard.keepOpen();
    return true;
}

}  // namespace

bool fCheckTable(bool CopyDef, TAdsTable& Tab, const std::string& DirDefa, const std::string& TabNaz,
                 const std::string& AdiAdm, std::string& Chyba) {
    return checkTableReinstaller(CopyDef, Tab, DirDefa, TabNaz, AdiAdm, Chyba, false);
}

bool fCheckTableKeepOpen(bool CopyDef, TAdsTable& Tab, const std::string& DirDefa, const std::string& TabNaz,
                         const std::string& AdiAdm, std::string& Chyba) {
    return checkTableReinstaller(CopyDef, Tab, DirDefa, TabNaz, AdiAdm, Chyba, true);
}

bool fReindexTable(TAdsTable& Tab, std::string& Chyba) {
    Chyba.clear();
    TableExitGuard guard(Tab, icmReindex);
    try {
        Tab.Close();
        Tab.IndexCollationMismatch = icmReindex;
        Tab.Open();
        Tab.AdsReindex();
        return true;
    } catch (...) {
        Chyba = "Chyba pri reindexácii tabuľky " + tablePath(Tab) + " !" + " " +
                plat::exceptionMessage(std::current_exception());
    }
    return false;
}

namespace {

// With KeepOpen the table is emptied as it stands (open after the check) and stays open for
// its caller; without, it is opened anew and closed again.
bool emptyTable(TAdsTable& Tab, std::string& Chyba, bool KeepOpen) {
    Chyba.clear();
    TableExitGuard guard(Tab);
    try {
        if (!KeepOpen) Tab.Close();
        Tab.Open();  // nothing to do when the check left it open
        Tab.EmptyTable();
        if (KeepOpen) guard.keepOpen();
        return true;
    } catch (...) {
        Chyba = "Chyba pri mazaní tabuľky " + tablePath(Tab) + " !" + " " +
                plat::exceptionMessage(std::current_exception());
    }
    return false;
}

}  // namespace

bool fEmptyTable(TAdsTable& Tab, std::string& Chyba) { return emptyTable(Tab, Chyba, false); }

bool fEmptyTableKeepOpen(TAdsTable& Tab, std::string& Chyba) { return emptyTable(Tab, Chyba, true); }
