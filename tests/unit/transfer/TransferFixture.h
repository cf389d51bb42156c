#pragma once
// Small real databases for the table transfer: an old organisation database (C:\OLD) with its
// year database (C:\OLD\ROK, linking the organisation as LinkIco), a new organisation database
// C:\NEW\<id> and a template directory C:\DEFA. Tables are made per test with only the fields
// the test needs. Dialogs are recorded (and answered with their default button).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"
#include "platform/Dialogs.h"
#include "uFunkcie.h"

namespace transfer_test {

using Row = std::vector<TAdsValue>;

inline TAdsFieldDef chr(const std::string& name, int width) { return {name, TFieldType::ftString, width, 0}; }
inline TAdsFieldDef num(const std::string& name) { return {name, TFieldType::ftInteger, 0, 0}; }
inline TAdsFieldDef dbl(const std::string& name) { return {name, TFieldType::ftFloat, 0, 0}; }
inline TAdsFieldDef bcd(const std::string& name) { return {name, TFieldType::ftBCD, 15, 2}; }
inline TAdsFieldDef date(const std::string& name) { return {name, TFieldType::ftDate, 0, 0}; }
inline TAdsFieldDef memo(const std::string& name) { return {name, TFieldType::ftMemo, 0, 0}; }
inline TAdsValue txt(const std::string& s) { return TAdsValue(s); }
inline TAdsValue int64(std::int64_t v) { return TAdsValue(v); }
inline const TAdsValue kNull{};

class TransferFixture : public testing::Test {
protected:
    explicit TransferFixture(const std::string& newIco = "12345678");
    ~TransferFixture() override;

    // A table with its index on the first field (index file "i") unless it has a memo field.
    void makeTable(const std::string& dirRel, const std::string& name, const std::vector<TAdsFieldDef>& fields,
                   bool withIndex = true);
    void fillTemplate(const std::string& name, const std::vector<Row>& rows);
    void fill(TAdsConnection& con, const std::string& name, const std::vector<Row>& rows);
    // Every record, every field in table order, as the table reads them (AsVariant).
    std::vector<Row> read(TAdsConnection& con, const std::string& name);
    // One field of every record as text, without the blanks that fill it to its width.
    std::vector<std::string> readText(TAdsConnection& con, const std::string& name, const std::string& field);

    // fReinTable from the old organisation (or year) database into the new organisation one.
    bool transfer(TAdsConnection& from, const std::string& subO, const std::string& subN, const std::string& ext);

    testkit::TestDir dir;
    std::string newRel;  // "NEW\<id>"
    TAdsConnection conIcoOld, conRokOld, conNew;
    TAdsTable tabOld, tabNew;
    TLookupConnections lookup{&conIcoOld, &conRokOld};  // what the transfer's lookups query
    int srcRec = -1, desRec = -1;
    std::string msg;
    testkit::DialogRecorder dialogs;
};

}  // namespace transfer_test
