// Transfer of one table from the old data version into the new one (fReinTable).
//
// The table is copied record by record, fields matched by name. Which rule each field follows
// is worked out once per table (TRecordConverter), so the record loop only walks prepared
// steps: a table of a million records pays for the name matching once.
#include <exception>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "platform/Blanks.h"
#include "platform/ChangeWatch.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionMessage.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "uFunkcie.h"
#include "uFunkcie_Rules.h"

namespace {

enum class TOldFieldAction {
    TakeText,       // character field: empty stays empty, trailing blanks are removed
    TakeValue,      // any other type: the value as it is, null included
    DcoConnection,  // recomputed: the data-centre connection block
    DcoAccount,     // recomputed: the data-centre account block
    FakVyk1,        // recomputed: the section code of an invoice line
    Drop,           // the new table lacks the field
    DropNoted       // likewise, but not a known difference: developers are told under a debugger
};

struct TOldFieldStep {
    TField* Old;
    TField* New;  // nullptr for a dropped field
    TOldFieldAction Action;
};

struct TNewFieldStep {
    TField* New;
    TRuleValue Value;         // TRuleValue::None: the field has no rule
    std::string MissingRule;  // the message for a field without a rule
};

bool hasLetter(const std::string& ext, char letter) { return ext.find(letter) != std::string::npos; }

TAdsConnection& lookupConnection(TAdsConnection* connection) {
    if (connection == nullptr)
        throw EADSDatabaseError(adscode::NotConnected, 0, "Pripojenie na databázu pre vyhľadávanie nie je nastavené !");
    return *connection;
}

// The conversion of one old record into the record being appended to the new table.
class TRecordConverter {
public:
    TRecordConverter(TAdsTable& tabOld, TAdsTable& tabNew, TAdsConnection& conOld, const std::string& subO,
                     const std::string& subN, const std::string& dirNew, const TLookupConnections& lookup)
        : tabOld_(tabOld), conOld_(conOld), subN_(subN), lookup_(lookup) {
        if (const TConversionRule* filter = fFindRule(subO, subN, TRuleKind::RecordFilter, "")) filter_ = filter->Value;
        // The debugger test reads a file of the process; asked only for a field that needs it.
        int debugger = -1;
        auto underDebugger = [&debugger] {
            if (debugger < 0) debugger = plat::isDebuggerAttached() ? 1 : 0;
            return debugger == 1;
        };

        for (int i = 0; i < tabOld.FieldCount(); ++i) {
            TField& oldField = tabOld.Fields(i);
            const std::string& name = oldField.FieldName();
            TField* newField = tabNew.FindField(name);
            if (newField == nullptr) {
                const bool known = fFindRule(subO, subN, TRuleKind::Dropped, name) != nullptr;
                oldSteps_.push_back({&oldField, nullptr,
                                     known || !underDebugger() ? TOldFieldAction::Drop : TOldFieldAction::DropNoted});
                continue;
            }
            TOldFieldAction action =
                oldField.DataType() == TFieldType::ftString ? TOldFieldAction::TakeText : TOldFieldAction::TakeValue;
            if (const TConversionRule* rule = fFindRule(subO, subN, TRuleKind::Recomputed, name)) {
                switch (rule->Value) {
                case TRuleValue::DcoConnection:
                    action = TOldFieldAction::DcoConnection;
                    dcoConnection_ = fDcoConnection("", fDcoDefaultHost(), "22");
                    break;
                case TRuleValue::DcoAccount: {
                    // The organisation database lies in a directory named by the organisation's id.
                    const std::size_t length = plat::utf8Length(dirNew);
                    const std::string ico = length > 8 ? plat::utf8Mid(dirNew, length - 8) : dirNew;
                    action = TOldFieldAction::DcoAccount;
                    dcoAccount_ = fDcoAccount("E", fDcoUserName(ico), "");
                    break;
                }
                case TRuleValue::FakVyk1: action = TOldFieldAction::FakVyk1; break;
                default: break;
                }
            }
            oldSteps_.push_back({&oldField, newField, action});
        }

        for (int i = 0; i < tabNew.FieldCount(); ++i) {
            TField& newField = tabNew.Fields(i);
            const std::string& name = newField.FieldName();
            if (tabOld.FindField(name) != nullptr) continue;
            const TConversionRule* rule = fFindRule(subO, subN, TRuleKind::NewField, name);
            if (rule != nullptr) {
                newSteps_.push_back({&newField, rule->Value, ""});
            } else {
                newSteps_.push_back({&newField, TRuleValue::None,
                                     "V novej tabuľke " + subN + " na údaj " + name + " nie sú vytvorené výnimky !"});
            }
        }
    }

    // Record filter: whether the current old record goes into the new table.
    bool Keep() {
        switch (filter_) {
        case TRuleValue::RozOsnExists:
            return fRozOsnExists(lookupConnection(lookup_.ConRokOld), oldField(id_, "Id").AsString());
        case TRuleValue::IbanNotEmpty: return !oldField(iban_, "bIba").AsString().empty();
        default: return true;
        }
    }

    // Both passes over the fields; a new field without a rule leaves its message in Msg.
    void Convert(std::string& Msg) {
        for (const TOldFieldStep& step : oldSteps_) {
            lastField_ = &step.Old->FieldName();
            switch (step.Action) {
            case TOldFieldAction::TakeText: takeText(*step.Old, *step.New); break;
            case TOldFieldAction::TakeValue: step.New->SetAsVariant(step.Old->AsVariant()); break;
            case TOldFieldAction::DcoConnection: step.New->SetAsString(dcoConnection_); break;
            case TOldFieldAction::DcoAccount: step.New->SetAsString(dcoAccount_); break;
            case TOldFieldAction::FakVyk1: step.New->SetAsString(vyk1()); break;
            case TOldFieldAction::Drop: break;
            case TOldFieldAction::DropNoted:
                plat::showPlainMessage("Údaj " + step.Old->FieldName() + " neexistuje v novej tabuľke " + subN_ + " !");
                break;
            }
        }
        for (const TNewFieldStep& step : newSteps_) {
            lastField_ = &step.New->FieldName();
            setStartValue(step);
            if (step.Value == TRuleValue::None) Msg = step.MissingRule;
        }
    }

    const std::string& LastField() const { return lastField_ != nullptr ? *lastField_ : kNoField; }

private:
    static inline const std::string kNoField;

    // An old field a rule reads; looked up on first use, so that a table without it fails the
    // record that needs it with the engine's message.
    TField& oldField(TField*& cache, const char* name) {
        if (cache == nullptr) cache = &tabOld_.FieldByName(name);
        return *cache;
    }

    static void takeText(TField& from, TField& to) {
        if (from.IsNull()) {
            to.SetAsString(std::string());
            return;
        }
        to.SetAsString(plat::trimSpacesRight(from.AsString()));
    }

    std::string vyk1() {
        return fFakPohVyk1(conOld_, oldField(fak_, "Fak").AsString(), oldField(dok_, "Dok").AsString(),
                           oldField(dph_, "Dph").AsFloat(), static_cast<int>(oldField(sad_, "dSad").AsInteger()));
    }

    void setStartValue(const TNewFieldStep& step) {
        switch (step.Value) {
        case TRuleValue::EmptyText: step.New->SetAsString(""); break;
        case TRuleValue::Text0: step.New->SetAsString("0"); break;
        case TRuleValue::Text1: step.New->SetAsString("1"); break;
        case TRuleValue::Number1: step.New->SetAsInteger(1); break;
        case TRuleValue::FirIban:
            step.New->SetAsString(fFirIban(lookupConnection(lookup_.ConIcoOld), oldField(ico_, "Ico").AsString()));
            break;
        default: break;  // no rule: left unset
        }
    }

    TAdsTable& tabOld_;
    TAdsConnection& conOld_;
    std::string subN_;
    const TLookupConnections& lookup_;  // the old databases the lookups query
    TRuleValue filter_ = TRuleValue::None;
    std::vector<TOldFieldStep> oldSteps_;
    std::vector<TNewFieldStep> newSteps_;
    std::string dcoConnection_, dcoAccount_;
    TField *id_ = nullptr, *iban_ = nullptr, *ico_ = nullptr;
    TField *dph_ = nullptr, *fak_ = nullptr, *dok_ = nullptr, *sad_ = nullptr;
    const std::string* lastField_ = nullptr;
};

void closeQuietly(TAdsTable& table) noexcept {
    try {
        table.Close();
    } catch (...) {}
}

void cancelQuietly(TAdsTable& table) noexcept {
    try {
        table.Cancel();
    } catch (...) {}
}

// Step 10 with old records at hand: the record loop and the count check.
//
// A record error ends the loop, so the count check then finds a shortfall as well. Msg keeps the
// record error's message: it names the probable field and the engine's reason, which the
// shortfall message would hide.
void copyRecords(TAdsTable& TabOld, TAdsTable& TabNew, TAdsConnection& ConOld, const std::string& SubO,
                 const std::string& SubN, const std::string& DirNew, int& SrcRec, int& DesRec, std::string& Msg,
                 const TLookupConnections& Lookup) {
    const std::string target = TabNew.DatabasePath() + "\\" + SubN;
    // The whole loop is one operation for the change watch: the lookups of every record ask
    // whether their files changed, and the reports are read once for all of them, and again
    // after each write of ours. A file another program replaces during the copy is then seen as
    // it was when the copy began, which every record's lookup then agrees on.
    plat::ChangeCheckScope once;
    try {
        TRecordConverter converter(TabOld, TabNew, ConOld, SubO, SubN, DirNew, Lookup);
        bool recordError = false;
        TabOld.First();
        while (!TabOld.Eof()) {
            try {
                if (converter.Keep()) {
                    TabNew.Append();
                    converter.Convert(Msg);
                    TabNew.Post();
                } else {
                    --SrcRec;
                }
                TabOld.Next();
            } catch (...) {
                const std::string reason = plat::exceptionMessage(std::current_exception(), "Neznáma chyba");
                cancelQuietly(TabNew);
                Msg = "Chyba pri prevode do tabuľky " + target + " !!!" + "\r" + "(pravdepodobne údaj " +
                      converter.LastField() + ")" + "\r\r" + reason;
                recordError = true;
                break;
            }
        }
        DesRec = TabNew.RecordCount();
        if (SrcRec > DesRec && !recordError) Msg = "Do tabuľky " + target + " neboli všetky záznamy prevedené !";
    } catch (...) {
        Msg = "Chyba pri prevode do tabuľky " + target + " !" + " " +
              plat::exceptionMessage(std::current_exception(), "Neznáma chyba");
    }
}

// Steps 7 to 11: the new table checked, emptied, opened and filled.
void fillNewTable(const std::string& DirDef, const std::string& DirNew, TAdsConnection& ConOld, TAdsTable& TabOld,
                  const std::string& SubO, TAdsConnection& ConNew, TAdsTable& TabNew, const std::string& SubN,
                  const std::string& Ext, int& SrcRec, int& DesRec, std::string& Msg,
                  const TLookupConnections& Lookup) {
    // 7.
    if (!ConNew.IsConnected()) {
        Msg = "Pripojenie na databázu cieľovej tabuľky " + ConNew.ConnectPath + " neexistuje !";
        return;
    }
    // 8. Missing index and memo files of the new table are restored from the templates. The
    // checked table stays open for the emptying and the copy: one open instead of three.
    TabNew.Close();
    TabNew.AdsConnection = &ConNew;
    TabNew.TableName = SubN;
    if (!fCheckTableKeepOpen(true, TabNew, DirDef, SubN, Ext, Msg)) return;
    if (!fEmptyTableKeepOpen(TabNew, Msg)) {
        TabNew.Close();
        return;
    }
    // 9. and 10. The open finds the table open already.
    try {
        TabNew.Open();
        if (SrcRec <= 0) {
            std::string chyba;
            if (!fReindexTable(TabNew, chyba)) Msg = chyba;
        } else {
            copyRecords(TabOld, TabNew, ConOld, SubO, SubN, DirNew, SrcRec, DesRec, Msg, Lookup);
        }
    } catch (...) {
        Msg = "Chyba pri otváraní cieľovej tabuľky " + TabNew.DatabasePath() + "\\" + SubN + " !" + " " +
              plat::exceptionMessage(std::current_exception(), "Neznáma chyba");
    }
    // 11.
    TabNew.Close();
}

}  // namespace

// The steps are numbered as in the design of the transfer:
//  1. counts and message reset;  2. the new table replaced by its template files;
//  3. the old database must be connected;  4. no old table: done, the template stays;
//  5. the old table checked;  6. opened and counted;  7.-11. the new table checked, emptied,
//  opened, filled and closed;  12. the old table closed.
bool fReinTable(const std::string& DirDef, const std::string& DirNew, TAdsConnection& ConOld, TAdsTable& TabOld,
                const std::string& SubO, TAdsConnection& ConNew, TAdsTable& TabNew, const std::string& SubN,
                const std::string& Ext, int& SrcRec, int& DesRec, std::string& Msg, const TLookupConnections& Lookup) {
    // 1.
    SrcRec = 0;
    DesRec = 0;
    Msg.clear();
    const std::string subO = plat::trimSpaces(SubO);
    const std::string subN = plat::trimSpaces(SubN);

    // 2.
    if (!fCopyDefaFile(DirDef, DirNew, subN, subN, "adt", Msg)) return false;
    if (hasLetter(Ext, 'i') && !fCopyDefaFile(DirDef, DirNew, subN, subN, "adi", Msg)) return false;
    if (hasLetter(Ext, 'm') && !fCopyDefaFile(DirDef, DirNew, subN, subN, "adm", Msg)) return false;

    // 3.
    if (!ConOld.IsConnected()) {
        Msg = "Pripojenie na databázu zdrojovej tabuľky " + ConOld.ConnectPath + " neexistuje !";
        return false;
    }
    // 4. A table file gone while its index or memo file stayed is damage, not an empty table.
    if (!plat::fileExists(ConOld.DatabaseDirectory() + "\\" + subO + ".adt")) {
        Msg = fMissingTableFile(ConOld.DatabaseDirectory(), subO);
        return Msg.empty();
    }

    // 5. The checked table stays open for step 6.
    closeQuietly(TabOld);
    TabOld.AdsConnection = &ConOld;
    TabOld.TableName = subO;
    if (!fCheckTableKeepOpen(false, TabOld, DirDef, subO, Ext, Msg)) {
        closeQuietly(TabOld);
        return false;
    }

    // 6. to 11.
    try {
        TabOld.Open();
        SrcRec = TabOld.RecordCount();
        fillNewTable(DirDef, DirNew, ConOld, TabOld, subO, ConNew, TabNew, subN, Ext, SrcRec, DesRec, Msg, Lookup);
    } catch (...) {
        Msg = "Chyba pri otváraní zdrojovej tabuľky " + TabOld.DatabasePath() + "\\" + subO + " !" + " " +
              plat::exceptionMessage(std::current_exception(), "Neznáma chyba");
    }
    // A close that failed inside the guard was reported there; the tables are left closed.
    closeQuietly(TabNew);

    // 12.
    try {
        TabOld.Close();
    } catch (...) {
        if (Msg.empty())
            Msg = "Chyba pri otváraní zdrojovej tabuľky " + TabOld.DatabasePath() + "\\" + subO + " !" + " " +
                  plat::exceptionMessage(std::current_exception(), "Neznáma chyba");
        closeQuietly(TabOld);
    }
    return Msg.empty();
}
