/*
 * Converts field values between what callers pass or expect (text, integers, doubles, variants)
 * and the form kept in a Slot. The setters choose by the field's type, parse, check range or width
 * and then fill the slot; a value that does not fit ends in refuse, which never returns. The
 * valueAs functions go the other way from a ValueView, padding character fields and rewriting
 * dates in the display format. That format is the only state shared between calls; dates
 * themselves are stored in ISO form, whatever the format is.
 */
#include "FieldValue.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>

#include "Sqlite.h"
#include "platform/Blanks.h"

namespace adsimpl {
namespace {

// The format is read for every date value and set once at start-up: readers take it without a
// lock. Every format ever set stays in the list (a few bytes per Apply), so a reader never sees
// the text it holds freed.
struct DateFormats {
    std::mutex writers;
    std::list<std::string> all{"dd.MM.ccyy"};
    // Members are initialized in declaration order, so this must stay below the list whose first
    // element it points to.
    std::atomic<const std::string*> current{&all.front()};
};
// A function-local static is built on first use and exactly once, even when several threads arrive
// together.
DateFormats& formats() {
    static DateFormats f;
    return f;
}

constexpr double kPowersOfTen[] = {1,    10,   100,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
double powerOfTen(int n) { return n >= 0 && n <= 20 ? kPowersOfTen[n] : std::pow(10.0, n); }

// Needs both def and owner of the context to be set, since the message names the field and its
// owner. Callers rely on it not returning: they put no return or break after it.
[[noreturn]] void refuse(const FieldContext& f, const std::string& value, const std::string& why) {
    raise(adscode::ValueRefused, "Hodnotu '" + value + "' pole " + f.def->name + " " + *f.owner + " neprijalo: " + why);
}

// from_chars accepts no leading plus, so one is removed first. The whole trimmed text must be
// consumed: "12a" fails, as do an empty text and a number too large for 64 bits.
bool parseInteger(const std::string& text, std::int64_t& out) {
    std::string t = plat::trimSpacesAndTabs(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Takes a decimal comma as well as a point: "1,5" gives 1.5. Thousands separators are not
// understood, so "1,234.5" turns into "1.234.5", stops at the second point and fails. The isfinite
// test is needed because from_chars also accepts "inf" and "nan".
bool parseReal(const std::string& text, double& out) {
    std::string t = plat::trimSpacesAndTabs(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(out);
}

// to_chars without a precision writes the shortest text that reads back as the same double, with a
// point whatever the locale: 0.1 gives "0.1".
std::string formatReal(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
bool validDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    return d <= days[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
}

// Reads at most maxLen digits and leaves any further ones for the caller. On failure pos and out
// may already have moved, so a caller that tries another form must start from its own position.
bool readDigits(const std::string& s, size_t& pos, int minLen, int maxLen, int& out) {
    int n = 0;
    out = 0;
    while (pos < s.size() && n < maxLen && s[pos] >= '0' && s[pos] <= '9') {
        out = out * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minLen;
}

// Parses a date by the format's tokens (dd, d, MM, M, yyyy, ccyy, yy); other characters are
// separators that must match.
bool parseDateWithFormat(const std::string& text, const std::string& fmt, int& y, int& m, int& d, size_t& used) {
    size_t p = 0, i = 0;
    y = m = d = -1;
    while (i < fmt.size()) {
        // Longer tokens must be tested before their prefixes: were "yy" tried first, "yyyy" would
        // be read as two two-digit years.
        auto starts = [&](const char* tok) { return fmt.compare(i, std::char_traits<char>::length(tok), tok) == 0; };
        if (starts("yyyy") || starts("ccyy")) {
            if (!readDigits(text, p, 4, 4, y)) return false;
            i += 4;
        } else if (starts("yy")) {
            if (!readDigits(text, p, 2, 2, y)) return false;
            // Two-digit years pivot at 50: "49" is 2049 and "50" is 1950.
            y += y < 50 ? 2000 : 1900;
            i += 2;
        } else if (starts("MM") || starts("M")) {
            // One or two digits are taken for either spelling of the token, so "5.3.2024" matches
            // "dd.MM.ccyy".
            if (!readDigits(text, p, 1, 2, m)) return false;
            i += starts("MM") ? 2 : 1;
        } else if (starts("dd") || starts("d")) {
            if (!readDigits(text, p, 1, 2, d)) return false;
            i += starts("dd") ? 2 : 1;
        } else {
            if (p >= text.size() || text[p] != fmt[i]) return false;
            ++p;
            ++i;
        }
    }
    // Text left after the format is no error here; the caller reads it as a time or refuses it. A
    // format lacking day, month or year leaves that part at -1 and so never yields a date.
    used = p;
    return y > 0 && m > 0 && d > 0;
}

// Keeps only the last two decimal digits, padded with a zero: 5 gives "05". four builds on it by
// splitting 2024 into 20 and 24.
std::string two(int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); }
std::string four(int v) { return two(v / 100) + two(v % 100); }

std::string formatDate(int y, int m, int d) {
    // One copy of the format serves the whole date, so a change on another thread cannot mix two
    // formats. Unlike in parsing, the token length matters: 5 March 2024 is "05.03.2024" with
    // "dd.MM.ccyy" but "5.3.24" with "d.M.yy".
    std::string fmt = dateFormat(), out;
    for (size_t i = 0; i < fmt.size();) {
        auto starts = [&](const char* tok) { return fmt.compare(i, std::char_traits<char>::length(tok), tok) == 0; };
        if (starts("yyyy") || starts("ccyy")) {
            out += four(y);
            i += 4;
        } else if (starts("yy")) {
            out += two(y % 100);
            i += 2;
        } else if (starts("MM")) {
            out += two(m);
            i += 2;
        } else if (starts("M")) {
            out += std::to_string(m);
            i += 1;
        } else if (starts("dd")) {
            out += two(d);
            i += 2;
        } else if (starts("d")) {
            out += std::to_string(d);
            i += 1;
        } else out += fmt[i++];
    }
    return out;
}

// Stored forms: "YYYY-MM-DD" and "YYYY-MM-DD hh:mm:ss".
bool parseIsoDate(const std::string& t, int& y, int& m, int& d, size_t& used) {
    // Checks only the shape; 2024-02-30 passes here and is left to validDate. On success used is
    // 10, where a time may follow.
    size_t p = 0;
    if (!readDigits(t, p, 4, 4, y) || p >= t.size() || t[p++] != '-') return false;
    if (!readDigits(t, p, 2, 2, m) || p >= t.size() || t[p++] != '-') return false;
    if (!readDigits(t, p, 2, 2, d)) return false;
    used = p;
    return true;
}

bool parseTime(const std::string& t, size_t p, int& hh, int& mi, int& ss) {
    hh = mi = ss = 0;
    while (p < t.size() && (t[p] == ' ' || t[p] == 'T')) ++p;
    // A date with no time after it counts as midnight.
    if (p == t.size()) return true;
    // The hour may have one digit but minutes need two: "8:05" is accepted, "8:5" is not. Seconds
    // may be left out.
    if (!readDigits(t, p, 1, 2, hh) || p >= t.size() || t[p++] != ':' || !readDigits(t, p, 2, 2, mi)) return false;
    if (p < t.size() && t[p] == ':') {
        ++p;
        if (!readDigits(t, p, 2, 2, ss)) return false;
        if (p < t.size() && t[p] == '.') {  // fractions of a second are dropped
            ++p;
            while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
        }
    }
    return p == t.size() && hh < 24 && mi < 60 && ss < 60;
}

// Text (in the date format or stored form) -> stored form; false when it is no valid date.
bool toStoredDate(const std::string& text, bool withTime, std::string& out) {
    // The stored form itself (a value copied from another table) needs no rebuilding.
    if (!withTime && text.size() == 10 && text[4] == '-' && text[7] == '-') {
        int y, m, d;
        size_t used = 0;
        if (parseIsoDate(text, y, m, d, used) && used == 10 && validDate(y, m, d)) {
            out = text;
            return true;
        }
    }
    std::string t = plat::trimSpacesAndTabs(text);
    int y, m, d;
    size_t used = 0;
    // The stored form is tried first, whatever the display format is. If it fails, the second
    // parser starts again from the beginning of the text and resets the three numbers.
    if (!parseIsoDate(t, y, m, d, used) && !parseDateWithFormat(t, dateFormat(), y, m, d, used)) return false;
    if (!validDate(y, m, d)) return false;
    int hh = 0, mi = 0, ss = 0;
    if (withTime) {
        if (!parseTime(t, used, hh, mi, ss)) return false;
    } else if (used != t.size()) {
        // A date-only field refuses trailing text instead of dropping it, so "5.3.2024 10:00" is
        // no valid value for it.
        return false;
    }
    // Fixed width with leading zeros, largest unit first, makes plain text comparison of stored
    // values follow the calendar.
    out = four(y) + "-" + two(m) + "-" + two(d);
    if (withTime) out += " " + two(hh) + ":" + two(mi) + ":" + two(ss);
    return true;
}

bool isInteger(TFieldType t) {
    return t == TFieldType::ftInteger || t == TFieldType::ftSmallint || t == TFieldType::ftAutoInc;
}

void storeInteger(const FieldContext& f, std::int64_t v, Slot& out, const std::string& shown) {
    // Small integers must fit 16 bits and the other integer types 32, though the slot holds 64.
    // The slot is filled only after the checks, and shown is the value as the caller gave it, for
    // the message.
    if (f.def->type == TFieldType::ftSmallint && (v < -32768 || v > 32767)) refuse(f, shown, "mimo povoleného rozsahu");
    if (f.def->type != TFieldType::ftSmallint && (v < INT32_MIN || v > INT32_MAX))
        refuse(f, shown, "mimo povoleného rozsahu");
    out.kind = Slot::Int;
    out.i = v;
}

void storeReal(const FieldContext& f, double v, Slot& out, const std::string& shown) {
    if (!std::isfinite(v)) refuse(f, shown, "nie je číslo");
    if (f.def->type == TFieldType::ftBCD) {
        double scale = powerOfTen(f.def->decimals);
        v = std::round(v * scale) / scale;
        // The width counts the decimal point too: width 8 with 2 decimals leaves 5 integer digits,
        // so the limit is 100000. The test follows the rounding because 99999.996 becomes
        // 100000.00 and no longer fits.
        int intDigits = f.def->width - f.def->decimals - (f.def->decimals > 0 ? 1 : 0);
        if (std::fabs(v) >= powerOfTen(intDigits)) refuse(f, shown, "príliš veľa číslic");
    }
    out.kind = Slot::Real;
    out.d = v;
}

// Character text: cut to the width (in characters), trailing blanks dropped (they read back
// from the width anyway). The empty text stands for null.
void storeCharacter(const TAdsFieldDef& def, const std::string& v, Slot& out) {
    size_t end = v.size();
    int chars = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // A UTF-8 continuation byte has the top bits 10; any other byte starts a character. The
        // cut thus falls on the start of the first character too many and never splits one: "čaj"
        // at width 2 keeps "ča", three bytes.
        if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80) {
            if (chars == def.width) {
                end = i;
                break;
            }
            ++chars;
        }
    }
    while (end > 0 && v[end - 1] == ' ') --end;
    out.kind = Slot::Text;
    out.s.assign(v, 0, end);
}

}  // namespace

// Here n is a length in bytes and the result is in characters, counted as storeCharacter counts
// them, so cutting and padding agree on the width.
int utf8Length(const char* s, int n) {
    int chars = 0;
    for (int i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
    return chars;
}

void setDateFormat(const std::string& format) {
    DateFormats& f = formats();
    std::lock_guard<std::mutex> g(f.writers);
    // An empty format brings back the default. The text is in the list before its address is
    // published, and a std::list never moves its elements, so pointers taken earlier stay valid.
    f.all.push_back(format.empty() ? "dd.MM.ccyy" : format);
    f.current.store(&f.all.back());
}

std::string dateFormat() { return *formats().current.load(); }

void setFromString(const FieldContext& f, const std::string& v, Slot& out) {
    const TAdsFieldDef& def = *f.def;
    switch (def.type) {
    // Character and memo fields are handled before the blank test below, because blanks are
    // content there; in the other types a blank text means null.
    case TFieldType::ftString: storeCharacter(def, v, out); return;
    case TFieldType::ftMemo:
        if (v.empty()) out.kind = Slot::Null;
        else {
            out.kind = Slot::Text;
            out.s = v;
        }
        return;
    default: break;
    }
    if (plat::trimSpacesAndTabs(v).empty()) {
        out.kind = Slot::Null;
        return;
    }
    if (isInteger(def.type)) {
        std::int64_t i;
        if (!parseInteger(v, i)) refuse(f, v, "nie je celé číslo");
        storeInteger(f, i, out, v);
    } else if (def.type == TFieldType::ftFloat || def.type == TFieldType::ftBCD) {
        double d;
        if (!parseReal(v, d)) refuse(f, v, "nie je číslo");
        storeReal(f, d, out, v);
    } else if (def.type == TFieldType::ftDate || def.type == TFieldType::ftDateTime) {
        std::string stored;
        if (!toStoredDate(v, def.type == TFieldType::ftDateTime, stored)) refuse(f, v, "nie je platný dátum");
        out.kind = Slot::Text;
        out.s = stored;
    } else if (def.type == TFieldType::ftBoolean) {
        std::string t = plat::trimSpacesAndTabs(v);
        for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (t == "TRUE" || t == "T" || t == "Y" || t == "YES" || t == "1") {
            out.kind = Slot::Int;
            out.i = 1;
        } else if (t == "FALSE" || t == "F" || t == "N" || t == "NO" || t == "0") {
            out.kind = Slot::Int;
            out.i = 0;
        } else refuse(f, v, "nie je logická hodnota");
    }
}

void setFromInteger(const FieldContext& f, std::int64_t v, Slot& out) {
    switch (f.def->type) {
    case TFieldType::ftString: storeCharacter(*f.def, std::to_string(v), out); return;
    case TFieldType::ftMemo:
        out.kind = Slot::Text;
        out.s = std::to_string(v);
        return;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: storeReal(f, double(v), out, std::to_string(v)); return;
    case TFieldType::ftBoolean:
        out.kind = Slot::Int;
        // Any nonzero number counts as true, while text for a logical field must be one of a few
        // fixed words.
        out.i = v != 0;
        return;
    case TFieldType::ftDate:
    // No break is needed, since refuse does not return and the default case is not reached from
    // here.
    case TFieldType::ftDateTime: refuse(f, std::to_string(v), "nie je platný dátum");
    default: storeInteger(f, v, out, std::to_string(v)); return;
    }
}

void setFromFloat(const FieldContext& f, double v, Slot& out) {
    const std::string shown = formatReal(v);
    switch (f.def->type) {
    case TFieldType::ftString: storeCharacter(*f.def, shown, out); return;
    case TFieldType::ftMemo:
        out.kind = Slot::Text;
        out.s = shown;
        return;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: storeReal(f, v, out, shown); return;
    case TFieldType::ftBoolean:
        out.kind = Slot::Int;
        out.i = v != 0;
        return;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: refuse(f, shown, "nie je platný dátum");
    default:
        // llround has no defined result outside 64 bits, so larger values, infinities and NaN are
        // refused first; 9.2e18 lies just under the limit of about 9.223e18. What passes is
        // rounded with halves away from zero (2.5 gives 3) and then checked against the field's
        // own range.
        if (!std::isfinite(v) || std::fabs(v) > 9.2e18) refuse(f, shown, "mimo povoleného rozsahu");
        storeInteger(f, std::llround(v), out, shown);
        return;
    }
}

void setFromVariant(const FieldContext& f, const TAdsValue& v, Slot& out) {
    if (std::holds_alternative<std::monostate>(v)) {
        // A character field has no separate null: it takes the empty text, just as setFromString
        // would store it.
        if (f.def->type == TFieldType::ftString) {
            out.kind = Slot::Text;
            out.s.clear();
        } else out.kind = Slot::Null;
    } else if (auto* i = std::get_if<std::int64_t>(&v)) {
        setFromInteger(f, *i, out);
    } else if (auto* d = std::get_if<double>(&v)) {
        setFromFloat(f, *d, out);
    } else {
        setFromString(f, std::get<std::string>(v), out);
    }
}

// Empty text counts as null in character and memo fields, matching how the setters store it.
bool valueIsNull(const TAdsFieldDef& def, const ValueView& v) {
    if (v.kind == Slot::Null) return true;
    return (def.type == TFieldType::ftString || def.type == TFieldType::ftMemo) && v.kind == Slot::Text && v.n == 0;
}

std::string valueAsString(const TAdsFieldDef& def, const ValueView& v) {
    switch (v.kind) {
    case Slot::Null: return std::string();
    case Slot::Int:
        if (def.type == TFieldType::ftBoolean) return v.i ? "True" : "False";
        return std::to_string(v.i);
    case Slot::Real: return formatReal(v.d);
    case Slot::Text: break;
    }
    if (def.type == TFieldType::ftString) {
        if (v.n == 0) return std::string();
        std::string s(v.s, size_t(v.n));
        int len = utf8Length(v.s, v.n);
        // Puts back the blanks dropped on storing: "ab" in a field of width 5 reads as "ab" and
        // three blanks. An empty value has already returned without padding.
        if (len < def.width) s.append(size_t(def.width - len), ' ');
        return s;
    }
    if (def.type == TFieldType::ftDate || def.type == TFieldType::ftDateTime) {
        std::string t(v.s, size_t(v.n));
        int y, m, d;
        size_t used = 0;
        // Text that does not start with a stored date is handed back unchanged instead of failing
        // the read.
        if (!parseIsoDate(t, y, m, d, used)) return t;
        std::string out = formatDate(y, m, d);
        // The time is appended as stored, with its separator: "2024-03-05 14:30:00" becomes
        // "05.03.2024 14:30:00" in the default format.
        if (def.type == TFieldType::ftDateTime && used < t.size()) out += t.substr(used);
        return out;
    }
    return std::string(v.s, size_t(v.n));
}

std::int64_t valueAsInteger(const FieldContext& f, const ValueView& v) {
    switch (v.kind) {
    case Slot::Null: return 0;
    case Slot::Int: return v.i;
    case Slot::Real: return std::llround(v.d);
    case Slot::Text: break;
    }
    std::string t(v.s, size_t(v.n));
    if (plat::trimSpacesAndTabs(t).empty()) return 0;
    std::int64_t i;
    // The integer parse comes first because a double cannot hold every integer above 2^53. Text
    // such as "2,6" fails it, goes through the real parse and gives 3.
    if (parseInteger(t, i)) return i;
    double d;
    if (parseReal(t, d)) return std::llround(d);
    refuse(f, t, "nie je celé číslo");
}

double valueAsFloat(const FieldContext& f, const ValueView& v) {
    switch (v.kind) {
    case Slot::Null: return 0;
    case Slot::Int: return double(v.i);
    case Slot::Real: return v.d;
    case Slot::Text: break;
    }
    std::string t(v.s, size_t(v.n));
    // Null and blank text both read as 0, so a caller that must tell them from a real zero has to
    // ask valueIsNull.
    if (plat::trimSpacesAndTabs(t).empty()) return 0;
    double d;
    if (!parseReal(t, d)) refuse(f, t, "nie je číslo");
    return d;
}

TAdsValue valueAsVariant(const TAdsFieldDef& def, const ValueView& v) {
    // Must come before the switch, or an empty character or memo value would be returned as an
    // empty string instead of null.
    if (valueIsNull(def, v)) return std::monostate{};
    switch (v.kind) {
    case Slot::Int: return v.i;
    case Slot::Real: return v.d;
    case Slot::Text:
        if (def.type == TFieldType::ftString) return valueAsString(def, v);
        // Dates leave here in their stored form, not in the display format that valueAsString
        // uses, and memo text is unpadded.
        return std::string(v.s, size_t(v.n));
    default: return std::monostate{};
    }
}

}  // namespace adsimpl
