#pragma once
// A database directory of our own for each test: a dictionary and small tables made with the
// engine's creation functions, and a connection to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "kit/TestDir.h"

namespace enginetest {

inline TAdsFieldDef chr(const std::string& n, int w) { return {n, TFieldType::ftString, w, 0}; }
inline TAdsFieldDef fld(const std::string& n, TFieldType t, int w = 0, int d = 0) { return {n, t, w, d}; }

class EngineTest : public ::testing::Test {
protected:
    testkit::TestDir dir;

    // C:\<rel>\<name>.add with the default administrator.
    std::string makeDictionary(const std::string& rel, const std::string& name, const ads::DictionaryDef& def = {}) {
        std::filesystem::create_directories(dir.host(rel));
        std::string add = dir.win(rel) + "\\" + name + ".add";
        ads::createDictionary(add, def, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
        return add;
    }

    std::unique_ptr<TAdsConnection> connect(const std::string& add) {
        auto c = std::make_unique<TAdsConnection>();
        c->ConnectPath = add;
        c->Connect();
        return c;
    }

    // Appends rows of texts, field by field in order ("" leaves the field null).
    static void appendRows(TAdsTable& t, const std::vector<std::vector<std::string>>& rows) {
        for (const auto& row : rows) {
            t.Append();
            for (size_t i = 0; i < row.size(); ++i)
                if (!row[i].empty()) t.Fields(int(i)).SetAsString(row[i]);
            t.Post();
        }
    }

    static std::vector<std::string> column(TAdsTable& t, const std::string& field) {
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field).AsString());
        return out;
    }
};

// Runs f and returns the database error it raised; fails the test when none was raised.
template <class F>
EADSDatabaseError expectDbError(F&& f) {
    try {
        f();
    } catch (const EADSDatabaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no database error was raised";
    return EADSDatabaseError(0, 0, "");
}

}  // namespace enginetest
