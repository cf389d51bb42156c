/*
 * Predicts what one step of the plan would do to one old database, reading the old files and the
 * new templates and noting the outcome in the shared Result. predictStep makes a StepPredictor,
 * which picks the method for the step's kind and adds a step line with its findings, conversions,
 * moves and database totals. Some state passes from step to step through StepContext: the
 * transfers of den_uct and den_roz decide whether the later maintenance step is walked, so steps
 * must come in the order of the plan. Old databases are connected on first use, read-only, and the
 * connection is then reused.
 */
#include "PreviewSteps.h"

#include <map>

#include "PersonText.h"
#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"
#include "uFunkcie_Rules.h"

using namespace reinstaller;

namespace preview {

namespace {

// Limits the keys and examples kept for the report, never the counts: 12 filtered records give a
// count of 12 and 5 keys.
constexpr std::size_t kKeysShown = 5;

// Removes the blanks at the end only; tabs and leading blanks stay. A text of nothing but blanks
// has no last other character, so it is erased from position 0 and becomes empty.
std::string trimRight(std::string text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// The form in which tables are noted in Reached. Anything looked up there must be built the same
// way, or names that differ only in case would not match.
std::string lowerKey(const std::string& dir, const std::string& table) {
    return plat::foldCaseForNames(dir + "\\" + table);
}

bool hasLetter(const std::string& ext, char letter) { return ext.find(letter) != std::string::npos; }

// Keeps the first keys and silently drops the rest, so callers count the records themselves.
void addKey(std::vector<std::string>& keys, const std::string& key) {
    if (keys.size() < kKeysShown) keys.push_back(key);
}

// Leaves the keys empty, to be filled by the caller. The default count of 0 makes the text report
// print no number.
Finding finding(Severity severity, const std::string& category, const std::string& database, const std::string& subject,
                const std::string& detail, long long count = 0) {
    Finding f;
    f.severity = severity;
    f.category = category;
    f.database = database;
    f.subject = subject;
    f.detail = detail;
    f.count = count;
    return f;
}

// The message fCopyDefaFile gives when a template file cannot be copied, or "".
std::string missingTemplate(const std::string& templates, const std::string& name, const std::string& ext) {
    // Ext "i" asks for name.adt and name.adi, "m" for name.adt and name.adm. Any other text is
    // itself the extension of a single file, so the list is replaced and no .adt is looked for.
    std::vector<std::string> exts = {"adt"};
    if (ext == "i" || ext == "m") {
        if (hasLetter(ext, 'i')) exts.push_back("adi");
        if (hasLetter(ext, 'm')) exts.push_back("adm");
    } else {
        exts = {ext};
    }
    // The first missing file decides the message, and the .adt is looked for before its index or
    // memo file.
    for (const std::string& e : exts) {
        const std::string source = templates + "\\" + name + "." + e;
        if (!plat::fileExists(source)) return "Chyba pri kopírovaní default súboru " + source + " !";
    }
    return "";
}

// The records a rule leaves out of a transfer, with their keys.
struct Filtered {
    // Counts all the records left out, while keys holds only the first few. The rule text becomes
    // the detail of the warning.
    long long count = 0;
    std::vector<std::string> keys;
    std::string rule;
};

// Finds the records by querying the old table through the open connection. A filter value other
// than the two handled here leaves the count at 0, so the transfer keeps all its records.
Filtered filterRecords(TRuleValue filter, TAdsConnection& con, const std::string& subO) {
    Filtered out;
    TAdsQuery query(con);
    if (filter == TRuleValue::IbanNotEmpty) {
        out.rule = "firms without an IBAN (bIba) get no entry in cis_fiu";
        query.SQL = {"SELECT Ico, Naz, bIba FROM " + subO};
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            if (!query.FieldByName("bIba").AsString().empty()) continue;
            ++out.count;
            addKey(out.keys, trimRight(query.FieldByName("Ico").AsString()) + " " +
                                 trimRight(query.FieldByName("Naz").AsString()));
        }
    } else if (filter == TRuleValue::RozOsnExists) {
        out.rule = "budget lines whose item (Id) is missing from roz_osn";
        query.SQL = {"SELECT Id FROM " + subO};
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            // The Id is looked up exactly as read and trimmed only for display. A line whose item
            // exists is kept; the others are counted as filtered.
            const std::string id = query.FieldByName("Id").AsString();
            if (fRozOsnExists(con, id)) continue;
            ++out.count;
            addKey(out.keys, "Id " + trimRight(id));
        }
    }
    query.Close();
    return out;
}

// The fak_poh lines whose section code Vyk1 the conversion changes.
Conversion sectionCodes(TAdsConnection& con, const std::string& database, const std::string& subO) {
    // Computes the new code of every line with fFakPohVyk1 and compares it with the stored one.
    // Only lines that differ are counted, and the first five become examples of the form: fak
    // dok/por: "old" -> "new".
    Conversion c;
    c.database = database;
    c.subject = subO + ".Vyk1";
    c.what = "section codes of invoice lines that change";
    TAdsQuery query(con);
    query.SQL = {"SELECT Fak, Dok, Por, Dph, dSad, Vyk1 FROM " + subO};
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
        const std::string fak = query.FieldByName("Fak").AsString();
        const std::string dok = query.FieldByName("Dok").AsString();
        const std::string now = trimRight(query.FieldByName("Vyk1").AsString());
        const std::string then = fFakPohVyk1(con, fak, dok, query.FieldByName("Dph").AsFloat(),
                                             static_cast<int>(query.FieldByName("dSad").AsInteger()));
        // Both sides are compared without their trailing blanks, so the padding of the field alone
        // does not count as a change.
        if (trimRight(then) == now) continue;
        ++c.count;
        if (c.examples.size() < kKeysShown)
            c.examples.push_back(trimRight(fak) + " " + trimRight(dok) + "/" +
                                 trimRight(query.FieldByName("Por").AsString()) + ": \"" + now + "\" -> \"" +
                                 trimRight(then) + "\"");
    }
    query.Close();
    return c;
}

// Field names match regardless of case. The result is -1 when the table lacks the field, so
// callers test for a negative number and not for 0, which is the first field.
int fieldIndex(const std::vector<TAdsFieldDef>& fields, const std::string& name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (plat::equalsNoCase(fields[i].name, name)) return int(i);
    return -1;
}

// Lives for one step and holds only references, so the Result, the context, the step and Reached
// must outlive it. It also refers to an element of r.databases, so c.database must be a valid
// index and that vector must not grow while the step runs.
class StepPredictor {
public:
    StepPredictor(Result& r, StepContext& c, const TPlanStep& s, Reached& reached)
        : r_(r), c_(c), s_(s), reached_(reached), db_(r.databases[c.database]) {}

    // Returns the predicted number of records brought over: that of a transfer, or 1 or 0 for an
    // old file. The other kinds return 0 because they carry no old records into the new version.
    int run() {
        switch (s_.Kind) {
        case TPlanStepKind::Transfer: return transfer();
        case TPlanStepKind::Template: templateStep(); return 0;
        case TPlanStepKind::OldFile: return oldFile();
        case TPlanStepKind::TemplateFile: templateFile(); return 0;
        case TPlanStepKind::Settings: settings(); return 0;
        case TPlanStepKind::Maintenance: maintenance(); return 0;
        }
        return 0;
    }

private:
    // A step that asks for the organisation's database falls back to the database's own when the
    // context has none.
    OldDatabase& source() const {
        return s_.Source == TPlanSource::OldOrganisation && c_.organisation != nullptr ? *c_.organisation : *c_.own;
    }

    Step makeStep(const char* kind) const {
        Step step;
        step.database = db_.label;
        step.kind = kind;
        step.oldName = s_.SubO;
        step.newName = s_.SubN;
        return step;
    }

    // Marks the step and adds a failure with the same text, but neither ends the step nor adds it
    // to the Result. The caller goes on, or returns through finish.
    void fail(Step& step, const std::string& error) {
        step.error = error;
        r_.findings.push_back(finding(Severity::Failure, "failure", db_.label, step.newName, error));
    }

    // Checks in turn the template, the connection, the old files, the records and the new fields,
    // and the first failure ends the step. Every way out goes through finish, so the step is
    // listed once and its counts reach the database's totals whether it failed or not.
    int transfer() {
        Step step = makeStep("transfer");
        OldDatabase& from = source();
        const std::string oldTable = from.directoryWin + "\\" + s_.SubO;
        // Noted before the first check, so a table whose transfer fails still counts as one that
        // the plan reaches.
        reached_.tables.insert(lowerKey(from.directoryWin, s_.SubO));
        if (const std::string error = missingTemplate(c_.templates, s_.SubN, s_.Ext); !error.empty()) {
            fail(step, error);
            return finish(step);
        }
        TAdsConnection* con = from.connection();
        if (con == nullptr) {
            fail(step, "Pripojenie na databázu zdrojovej tabuľky " + from.dictionaryWin + " neexistuje !");
            return finish(step);
        }
        if (!plat::fileExists(oldTable + ".adt")) {  // the template stays, 0 and 0, unless the file is damaged
            if (const std::string missing = fMissingTableFile(from.directoryWin, s_.SubO); !missing.empty())
                fail(step, missing);
            return finish(step);
        }

        std::vector<TAdsFieldDef> oldFields, newFields;
        try {
            // A missing index is thrown as a database error so that the handler below words it
            // just like a table that cannot be opened. Tables whose Ext has no "i" are not asked
            // for one.
            if (hasLetter(s_.Ext, 'i') && !plat::fileExists(oldTable + ".adi"))
                throw EADSDatabaseError(adscode::FileNotFound, 0, "Index file " + oldTable + ".adi does not exist");
            oldFields = ads::readFieldDefs(oldTable + ".adt");
        } catch (const EADSDatabaseError& e) {
            fail(step,
                 "Chyba č." + std::to_string(e.ACEErrorCode) + " pri otváraní tabuľky " + oldTable + " !! " + e.what());
            return finish(step);
        }
        // Every record read as the run reads it, so that damage the run would meet is predicted.
        long long records = 0;
        try {
            records = ads::readEveryRecord(oldTable + ".adt");
        } catch (const EADSDatabaseError& e) {
            // The run counts the records it ought to move as the table says, whole or not.
            try {
                step.oldRecords = ads::countRecords(oldTable + ".adt");
            } catch (const EADSDatabaseError&) {
                // Here records is still 0, because the exception came before its assignment. So a
                // table that can be neither read nor counted shows 0 old records.
                step.oldRecords = records;
            }
            step.srcRec = step.oldRecords;
            fail(step, "Chyba pri prevode do tabuľky " + s_.SubN + " !!!" + fPersonText(e.what()));
            return finish(step);
        }
        // The collation stored with the table is compared with the current one, and only for
        // tables with an index. A difference is a warning and the transfer goes on; failing to
        // read it ends the step.
        try {
            step.oldRecords = records;
            if (hasLetter(s_.Ext, 'i'))
                step.rebuild = ads::readCollationIdentity(oldTable + ".adt") != ads::currentCollationIdentity();
        } catch (const EADSDatabaseError& e) {
            fail(step,
                 "Chyba č." + std::to_string(e.ACEErrorCode) + " pri otváraní tabuľky " + oldTable + " !! " + e.what());
            return finish(step);
        }
        if (step.rebuild)
            r_.findings.push_back(finding(
                Severity::Warning, "indexes rebuilt", db_.label, s_.SubO,
                "indexes built under another collation: the run rebuilds them in the old table", step.oldRecords));
        // Starts from all the old records, and rules then subtracts the filtered ones. With 100
        // records and 3 filtered, srcRec ends at 97, and desRec takes that value below.
        step.srcRec = step.oldRecords;
        try {
            newFields = ads::readFieldDefs(c_.templates + "\\" + s_.SubN + ".adt");
        } catch (const EADSDatabaseError& e) {
            fail(step, "Chyba pri otváraní cieľovej tabuľky " + c_.templates + "\\" + s_.SubN + " ! " + e.what());
            return finish(step);
        }
        // An empty table is not put through the rules: with no record to convert, neither a filter
        // nor a missing field can have an effect.
        if (step.oldRecords > 0) rules(step, *con, oldFields, newFields);
        if (step.error.empty() || step.srcRec > 0) step.desRec = step.srcRec;
        return finish(step);
    }

    // What the conversion rules do to the records of a transfer with records.
    void rules(Step& step, TAdsConnection& con, const std::vector<TAdsFieldDef>& oldFields,
               const std::vector<TAdsFieldDef>& newFields) {
        try {
            // The filter goes first because the recomputed counts and the check of new fields
            // below work with srcRec as it stands after filtering.
            if (const TConversionRule* filter = fFindRule(s_.SubO, s_.SubN, TRuleKind::RecordFilter, "")) {
                const Filtered f = filterRecords(filter->Value, con, s_.SubO);
                step.filtered = f.count;
                step.srcRec -= f.count;
                if (f.count > 0) {
                    Finding w = finding(Severity::Warning, "filtered", db_.label, s_.SubN, f.rule, f.count);
                    w.keys = f.keys;
                    r_.findings.push_back(w);
                }
            }
            for (const TAdsFieldDef& field : oldFields) {
                // Unless a rule marks the field as dropped, its loss is a warning with the full
                // number of old records, filtered ones included. Such a field is then skipped, as
                // there is no new field to recompute.
                if (fieldIndex(newFields, field.name) < 0) {
                    // An old field the new table lacks: known differences are the new version's design.
                    if (fFindRule(s_.SubO, s_.SubN, TRuleKind::Dropped, field.name) == nullptr)
                        r_.findings.push_back(
                            finding(Severity::Warning, "left behind", db_.label, s_.SubO + "." + field.name,
                                    "field without a place in the new table " + s_.SubN, step.oldRecords));
                    continue;
                }
                const TConversionRule* rule = fFindRule(s_.SubO, s_.SubN, TRuleKind::Recomputed, field.name);
                if (rule == nullptr) continue;
                recomputed(*rule, con, step);
            }
            for (const TAdsFieldDef& field : newFields) {
                // The message comes with the first record converted: never when every record is filtered.
                if (step.srcRec <= 0 || fieldIndex(oldFields, field.name) >= 0) continue;
                // A new field needs a rule only when the old table has no field of that name. The
                // loop goes on after a miss, so the message left in step.error names the last such
                // field, and one failure is added for the step.
                if (fFindRule(s_.SubO, s_.SubN, TRuleKind::NewField, field.name) == nullptr)
                    step.error =
                        "V novej tabuľke " + s_.SubN + " na údaj " + field.name + " nie sú vytvorené výnimky !";
            }
            if (!step.error.empty())
                r_.findings.push_back(finding(Severity::Failure, "failure", db_.label, s_.SubN, step.error));
        } catch (const std::exception& e) {
            // Added directly and not through fail, because the trouble lies in the old table: the
            // finding names SubO, where fail would name SubN. The exception stops here, so the
            // transfer still reaches finish.
            r_.findings.push_back(finding(Severity::Failure, "failure", db_.label, s_.SubO,
                                          std::string("the old records cannot be read: ") + e.what()));
            step.error = e.what();
        }
    }

    // Turns a recompute rule into a line for the report. The two data-centre blocks are counted
    // once for each record left after filtering and shown by a single example; for section codes
    // only the lines that really change are counted. Other rule values return without a line.
    void recomputed(const TConversionRule& rule, TAdsConnection& con, Step& step) {
        Conversion c;
        c.database = db_.label;
        switch (rule.Value) {
        case TRuleValue::DcoConnection:
            c.subject = s_.SubN + ".Dcom";
            c.what = "data-centre connection blocks written";
            c.count = step.srcRec;
            c.examples.push_back(fDcoConnection("", fDcoDefaultHost(), "22"));
            break;
        case TRuleValue::DcoAccount:
            c.subject = s_.SubN + ".Acc";
            c.what = "data-centre account blocks written";
            c.count = step.srcRec;
            c.examples.push_back(fDcoAccount("E", fDcoUserName(c_.ico), ""));
            break;
        case TRuleValue::FakVyk1: c = sectionCodes(con, db_.label, s_.SubO); break;
        default: return;
        }
        // The blocks may span several lines, while the report gives each example one line, so
        // "a\r\nb" becomes "a | b". The loop ends because the text put in holds no line break.
        for (std::string& example : c.examples)
            for (std::size_t at; (at = example.find("\r\n")) != std::string::npos;) example.replace(at, 2, " | ");
        // A rule that changes nothing leaves no trace in the report.
        if (c.count > 0) r_.conversions.push_back(c);
    }

    // Closes a transfer: adds its counts to the database, notes the state of the journals and
    // moves the step into the Result. The caller's step is emptied by the move and must not be
    // used afterwards.
    int finish(Step& step) {
        db_.oldRecords += step.oldRecords;
        db_.transferred += step.desRec;
        db_.filtered += step.filtered;
        // den_uct sets the flag and den_roz can only lower it, so it is true when both went
        // through without an error. With den_roz first, a failure there would be overwritten by
        // den_uct.
        if (s_.SubN == "den_uct" || s_.SubN == "den_roz") {
            if (s_.SubN == "den_uct") c_.journalsTransferred = step.error.empty();
            else c_.journalsTransferred = c_.journalsTransferred && step.error.empty();
        }
        const int desRec = int(step.desRec);
        r_.steps.push_back(std::move(step));
        return desRec;
    }

    // The new table comes from the template whatever the old one holds, so the old records are
    // counted only to tell the user what does not come along. A missing template is noted as a
    // failure and the counting still goes on.
    void templateStep() {
        Step step = makeStep("template");
        if (const std::string error = missingTemplate(c_.templates, s_.SubN, s_.Ext); !error.empty()) fail(step, error);
        OldDatabase& from = source();
        const std::string oldTable = from.directoryWin + "\\" + s_.SubO + ".adt";
        reached_.tables.insert(lowerKey(from.directoryWin, s_.SubO));
        if (plat::fileExists(oldTable)) {
            try {
                step.oldRecords = ads::countRecords(oldTable);
            } catch (const EADSDatabaseError& e) {
                // Only a warning, as the step does not need the old table's contents. The step
                // then shows no count of old records.
                r_.findings.push_back(
                    finding(Severity::Warning, "left behind", db_.label, s_.SubO,
                            std::string("old table not read (") + e.what() + "); the template replaces it"));
            }
        }
        if (step.oldRecords > 0) {
            // Records that would have been transferred are a loss: 40 of them give a warning and
            // add 40 to the database's leftBehind. For a code list that the plan renews anyway,
            // the same 40 give just a note and leave the total alone.
            if (s_.InsteadOfTransfer) {
                r_.findings.push_back(finding(Severity::Warning, "left behind", db_.label, s_.SubO,
                                              "records not transferred: the plan takes the empty template because the "
                                              "table it depends on brought no records",
                                              step.oldRecords));
                db_.leftBehind += step.oldRecords;
            } else {
                r_.findings.push_back(finding(Severity::Note, "renewed", db_.label, s_.SubO,
                                              "code list renewed from the new version's template", step.oldRecords));
            }
        }
        // Added directly and not through finish, so the database's totals of old and transferred
        // records cover transfers only.
        r_.steps.push_back(step);
    }

    // Treats a file as one record: 1 and 1 when it exists. A missing file is no failure, and the
    // step is listed either way. The file is sought in the database's own directory, whatever
    // source the step names.
    int oldFile() {
        Step step = makeStep("file");
        const std::string source = c_.own->directoryWin + "\\" + s_.SubO + "." + s_.Ext;
        // The key includes the extension, unlike the keys of tables, which are noted by name
        // alone.
        reached_.tables.insert(lowerKey(c_.own->directoryWin, s_.SubO + "." + s_.Ext));
        if (plat::fileExists(source)) step.srcRec = step.desRec = step.oldRecords = 1;
        const int desRec = int(step.desRec);
        r_.steps.push_back(step);
        return desRec;
    }

    // The old version has no part in this step; only a missing template can make it fail.
    void templateFile() {
        Step step = makeStep("template file");
        if (const std::string error = missingTemplate(c_.templates, s_.SubN, s_.Ext); !error.empty()) fail(step, error);
        r_.steps.push_back(step);
    }

    // Runs the migration of the settings in memory and compares its result with the old file, to
    // tell which keys are lost, renamed or changed.
    void settings() {
        Step step = makeStep("settings");
        const std::string path = c_.own->directoryWin + "\\" + s_.SubO + "." + s_.Ext;
        const std::string file = s_.SubO + "." + s_.Ext;
        step.srcRec = step.desRec = 1;  // the protocol line shows 1 and 1 whether or not the file exists
        // Added before the file is looked for, so a database without the file still gets its line
        // but no findings.
        r_.steps.push_back(step);
        if (!plat::fileExists(path)) return;
        const bool yearFile = c_.year != 0;
        const plat::IniDocument old = plat::IniFile(path).load();
        // Year 0 in the context means that this is not a year's database. The same flag must go to
        // the migration and to the key plan, or the comparison below would match keys of two
        // different files.
        const plat::IniDocument migrated = fMigratedIni(yearFile, old);
        const std::vector<TIniKeyPlan> plan = fIniKeyPlan(yearFile);

        Finding behind =
            finding(Severity::Note, "not carried", db_.label, file, "settings keys without a place in the new file");
        // A key is placed when some plan entry has its section and old name, regardless of case.
        // Entries with an empty OldKey have no source in the old file and are passed over, so they
        // cannot claim a key.
        for (const auto& [section, key] : iniKeys(old)) {
            bool placed = false;
            for (const TIniKeyPlan& k : plan)
                placed = placed || (!k.OldKey.empty() && plat::equalsNoCase(k.Section, section) &&
                                    plat::equalsNoCase(k.OldKey, key));
            if (placed) continue;
            ++behind.count;
            addKey(behind.keys, "[" + section + "] " + key);
        }
        if (behind.count > 0) r_.findings.push_back(behind);

        Conversion renamed{db_.label, file, "settings keys renamed", 0, {}};
        Conversion recomputed{db_.label, file, "settings keys recomputed or set by the new version", 0, {}};
        for (const TIniKeyPlan& k : plan) {
            const bool had = !k.OldKey.empty() && old.hasKey(k.Section, k.OldKey);
            const std::string before = had ? old.readString(k.Section, k.OldKey, "") : "";
            const bool written = migrated.hasKey(k.Section, k.NewKey);
            const std::string after = migrated.readString(k.Section, k.NewKey, "");
            // Renaming is tested first, so a key whose name and value both change is counted once,
            // as renamed. A name that differs only in case is no renaming and goes on to the
            // comparison of values.
            if (had && written && !plat::equalsNoCase(k.OldKey, k.NewKey)) {
                ++renamed.count;
                addKey(renamed.examples, k.OldKey + " -> " + k.NewKey);
            } else if (written &&
                       (k.Fixed ? old.hasKey(k.Section, k.NewKey) && old.readString(k.Section, k.NewKey, "") != after
                                : had && before != after)) {
                // A Fixed key is compared with the old value under its new name, any other with
                // the value under its old name. A key the old file did not have is not counted,
                // since there is no former value to show.
                ++recomputed.count;
                addKey(recomputed.examples, k.NewKey + ": \"" +
                                                (k.Fixed ? old.readString(k.Section, k.NewKey, "") : before) +
                                                "\" -> \"" + after + "\"");
            }
        }
        if (renamed.count > 0) r_.conversions.push_back(renamed);
        if (recomputed.count > 0) r_.conversions.push_back(recomputed);
    }

    // Lists section and key pairs in two passes: the section names are picked from the raw lines,
    // then the document is asked for the keys of each.
    static std::vector<std::pair<std::string, std::string>> iniKeys(const plat::IniDocument& doc) {
        std::vector<std::pair<std::string, std::string>> keys;
        std::vector<std::string> sections;
        for (const std::string& line : doc.lines()) {
            const std::string t = plat::trimSpacesAndTabs(line);
            // The length test keeps front and back away from empty lines and the subtraction from
            // going below 0. "[abc]" has 5 characters, and the 3 between the brackets are the
            // name.
            if (t.size() >= 2 && t.front() == '[' && t.back() == ']') sections.push_back(t.substr(1, t.size() - 2));
        }
        for (const std::string& section : sections)
            for (const std::string& key : doc.readSectionKeys(section)) keys.emplace_back(section, key);
        return keys;
    }

    // The year maintenance, walked over the old journals: they are what the run transfers.
    void maintenance() {
        Step step = makeStep("maintenance");
        step.oldName = step.newName = "den_uct, den_roz";
        // Without both journals there is nothing to walk, so the step is listed without counts and
        // without a finding.
        if (!c_.journalsTransferred) {
            r_.steps.push_back(step);
            return;
        }
        TAdsConnection* con = c_.own->connection();
        const std::string year = std::to_string(c_.year);
        // The predicted moves are only remembered here, not made in the old tables. Both callbacks
        // below share this list, so each answer takes the earlier moves into account.
        std::vector<Move> moves;
        const TDenRokWalk walk{
            [&](const std::string& den, const std::string& dok, int dok2, std::string& msg) {
                // Counts the rows already under the target number: those in the old table plus
                // those that earlier moves would have put there. If the table has none and an
                // earlier move brought 3, the answer is 3 and the number counts as taken. A
                // negative result is an error and is passed on unchanged.
                int taken = fDenDokCount(*con, year, den, dok, dok2, msg);
                if (taken < 0) return taken;
                for (const Move& m : moves)
                    if (m.newDok2 == dok2 && trimRight(m.den) == trimRight(den) && trimRight(m.dok) == trimRight(dok))
                        taken += m.rows;
                return taken;
            },
            [&](const std::string& oRok, const std::string& den, const std::string& dok, int oDok2, int nDok2, int rows,
                std::string&) {
                // Takes the place of the real move: it notes the group and reports success, so
                // that the walk carries on to the next one.
                moves.push_back({db_.label, trimRight(oRok), den, dok, oDok2, nDok2, rows});
                return true;
            }};
        int found = 0, repaired = 0;
        std::string msg;
        // A walk that stops early gives a note and not a failure, and what was found, repaired and
        // moved up to that point is still reported below.
        if (!fCheckDenRokWalk(*con, year, found, msg, repaired, walk)) {
            r_.findings.push_back(finding(Severity::Note, "not predicted", db_.label, "den_uct, den_roz",
                                          "the year maintenance could not be predicted: " + msg));
        }
        // For this step the two counts mean problems found and repaired, not records, and they go
        // to their own totals of the database.
        step.srcRec = found;
        step.desRec = repaired;
        db_.maintenanceFound += found;
        db_.maintenanceRepaired += repaired;
        for (Move& m : moves) {
            m.den = trimRight(m.den);
            m.dok = trimRight(m.dok);
            r_.moves.push_back(m);
        }
        r_.steps.push_back(step);
    }

    Result& r_;
    StepContext& c_;
    const TPlanStep& s_;
    Reached& reached_;
    // Refers to the entry inside the Result, so totals added here show up in the report without
    // being copied back.
    DatabaseSummary& db_;
};

}  // namespace

// Only stores the paths; nothing is opened until connection is first called.
OldDatabase::OldDatabase(std::string directory, std::string dictionary)
    : directoryWin(std::move(directory)), dictionaryWin(std::move(dictionary)) {}

// Connects on the first call and gives the same connection afterwards, or null when connecting
// failed, with the reason kept in error. The object keeps ownership, so the pointer must not be
// deleted or outlive it.
TAdsConnection* OldDatabase::connection() {
    if (!tried_) {
        // Set before the attempt, so a database that cannot be opened is tried once and not again
        // for each of its steps.
        tried_ = true;
        con_.ConnectPath = dictionaryWin;
        // Must be set before Connect, as the preview has to leave the old data as it is.
        con_.ReadOnly = true;
        try {
            con_.Connect();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    return con_.IsConnected() ? &con_ : nullptr;
}

// The context must be the same object for all steps of a database, because the result of the
// journal transfers is carried in it to the maintenance step.
int predictStep(Result& result, StepContext& context, const TPlanStep& step, Reached& reached) {
    return StepPredictor(result, context, step, reached).run();
}

// Counts the .adt files in a directory and all its subdirectories.
long long countTables(const std::string& directoryWin) {
    long long n = 0;
    for (const plat::DirEntry& e : plat::listDirectory(directoryWin)) {
        // Links are skipped, so a link back to a parent directory cannot make the recursion
        // endless, and a linked table is not counted twice.
        if (e.isLink) continue;
        const std::string path = directoryWin + "\\" + e.name;
        // The extension matches in any case, and the length test asks for a name before it:
        // "a.ADT" counts, a file called just ".adt" does not. A directory is entered even if its
        // own name ends in .adt and is not counted itself.
        if (e.isDirectory) n += countTables(path);
        else if (e.name.size() > 4 && plat::equalsNoCase(e.name.substr(e.name.size() - 4), ".adt")) ++n;
    }
    return n;
}

}  // namespace preview
