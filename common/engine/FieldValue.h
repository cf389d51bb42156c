#pragma once
// Values of fields: how text, numbers and dates given by the programs become stored values,
// and how stored values read back (Character filled with blanks to its width, dates in the
// date format of the settings).
#include <cstdint>
#include <string>

#include "engine/AdsEngine.h"

namespace adsimpl {

// A stored value as the engine keeps it while a record is being built. Its text keeps its
// capacity between records, so appending a million records does not allocate per value.
struct Slot {
    enum Kind : std::uint8_t { Null, Int, Real, Text };
    Kind kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

// A read-only look at a stored value (a column of the current row, or a slot).
struct ValueView {
    Slot::Kind kind = Slot::Null;
    std::int64_t i = 0;
    double d = 0;
    const char* s = nullptr;
    int n = 0;
};

inline ValueView viewOf(const Slot& slot) {
    return ValueView{slot.kind, slot.i, slot.d, slot.s.data(), int(slot.s.size())};
}

// Names the field in refusals: "pole Dok tabuľky C:\D\fak_evi".
struct FieldContext {
    const TAdsFieldDef* def;
    const std::string* owner;  // table or query in the genitive: "tabuľky ...", "dotazu nad ..."
};

void setFromString(const FieldContext& f, const std::string& v, Slot& out);
void setFromInteger(const FieldContext& f, std::int64_t v, Slot& out);
void setFromFloat(const FieldContext& f, double v, Slot& out);
void setFromVariant(const FieldContext& f, const TAdsValue& v, Slot& out);

bool valueIsNull(const TAdsFieldDef& def, const ValueView& v);
std::string valueAsString(const TAdsFieldDef& def, const ValueView& v);
std::int64_t valueAsInteger(const FieldContext& f, const ValueView& v);
double valueAsFloat(const FieldContext& f, const ValueView& v);
TAdsValue valueAsVariant(const TAdsFieldDef& def, const ValueView& v);

// The process-wide date format for dates as text (TAdsSettings::Apply sets it).
void setDateFormat(const std::string& format);
std::string dateFormat();

// Counts UTF-8 characters.
int utf8Length(const char* s, int n);

}  // namespace adsimpl
