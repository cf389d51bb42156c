// The protocol: line layout, the log file and the line colouring.
#include "uFunkcie.h"

#include "PersonText.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/HandOver.h"

#include <algorithm>
#include <stdexcept>

// Width is counted in characters, not bytes, so accented text still lines up: "Účet" is 6 bytes
// but 4 characters, and at width 6 it gets two blanks. Longer text is cut to the width.
std::string fPadRight(const std::string& Text, int Width) {
    // A negative width would turn into a huge unsigned number, so it is limited before the cast.
    const std::size_t w = static_cast<std::size_t>(std::clamp(Width, 0, 255));
    const std::size_t len = plat::utf8Length(Text);
    // The length test also keeps the unsigned w - len from wrapping round.
    return len > w ? plat::utf8Left(Text, w) : Text + std::string(w - len, ' ');
}

// Text that is too long loses its right end here too: "12345" at width 3 gives "123".
std::string fPadLeft(const std::string& Text, int Width) {
    const std::size_t w = static_cast<std::size_t>(std::clamp(Width, 0, 255));
    const std::size_t len = plat::utf8Length(Text);
    return len > w ? plat::utf8Left(Text, w) : std::string(w - len, ' ') + Text;
}

// Both texts are built before the call, so neither may depend on the condition being true.
std::string fIfStr(bool Condition, const std::string& TrueText, const std::string& FalseText) {
    return Condition ? TrueText : FalseText;
}

int fIfInt(bool Condition, int TrueValue, int FalseValue) { return Condition ? TrueValue : FalseValue; }

// A count of zero or less gives an empty text.
std::string fReplicate(const std::string& Piece, int Count) {
    std::string out;
    for (int i = 0; i < Count; ++i) out += Piece;
    return out;
}

std::string fProtokolLine(const std::string& Name, const std::string& Middle, const std::string& Status) {
    // A long name without a middle text takes both columns.
    if (plat::utf8Length(Name) > 32 && Middle.empty()) return fPadRight(Name, 61) + Status;
    // Status starts after 61 characters in either layout (32 + 29 = 61); a long name that has a
    // middle text is cut to 32.
    return fPadRight(Name, 32) + fPadRight(Middle, 29) + Status;
}

std::string fProtokolTypLine(const std::string& Typ, const std::string& Name, const std::string& Middle,
                             const std::string& Status) {
    // Both splits add up to 61 (26 + 35 and 48 + 13), so the status column matches that of
    // fProtokolLine.
    if (Typ == "T") return fPadRight(Name, 26) + fPadRight(Middle, 35) + Status;
    return fPadRight(Name, 48) + fPadRight(Middle, 13) + Status;
}

namespace {

// Adds or completes the last line, shows it and saves the log (that line's bytes only, as a
// rule), on the GUI thread.
void putProtocolLine(TProtocolList* List, const std::string& Name, const std::string& Middle, const std::string& Status,
                     bool NewLine, const std::string& formatted) {
    if (!List) return;
    // The lambda refers to the caller's strings, so it must have run before this call returns.
    plat::runOnGuiThread([&] {
        const int count = List->Count();
        // An empty list has no last line to complete, so the line is appended even when NewLine is
        // false.
        const bool appended = NewLine || count == 0;
        // The whole last line is replaced, so a call that completes it must pass the name again. A
        // name on its own is appended without padding.
        if (!appended) List->Replace(count - 1, formatted);
        else if (!Middle.empty() || !Status.empty()) List->Append(formatted);
        else List->Append(Name);
        List->ShowLast();
        List->SaveLogAfterChange(appended);
    });
}

}  // namespace

void pProtokol(TProtocolList* List, const std::string& Name, const std::string& Middle, const std::string& Status,
               bool NewLine) {
    // Converted before the layout, because the columns are measured on the final text.
    const std::string name = fPersonText(Name), middle = fPersonText(Middle), status = fPersonText(Status);
    putProtocolLine(List, name, middle, status, NewLine, fProtokolLine(name, middle, status));
}

void pProtokolTyp(TProtocolList* List, const std::string& Typ, const std::string& Name, const std::string& Middle,
                  const std::string& Status, bool NewLine) {
    const std::string name = fPersonText(Name), middle = fPersonText(Middle), status = fPersonText(Status);
    putProtocolLine(List, name, middle, status, NewLine, fProtokolTypLine(Typ, name, middle, status));
}

// The last line gets its line end too, which fLoadLog does not turn into an extra empty line.
void pSaveLog(const std::vector<std::string>& Lines, const std::string& FileName) {
    std::string text;
    for (const auto& line : Lines) {
        text += line;
        text += "\r\n";
    }
    if (!plat::writeFileBytes(FileName, plat::utf8ToCp1250(text))) {
        throw std::runtime_error("Súbor " + FileName + " nie je možné vytvoriť.");
    }
}

bool fLoadLog(const std::string& FileName, std::vector<std::string>& Lines) {
    Lines.clear();
    std::string bytes;
    if (!plat::readFileBytes(FileName, bytes)) return false;
    const std::string text = plat::cp1250ToUtf8(bytes);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF, a lone CR and a lone LF each end one line: "a\r\n\nb" gives "a", "" and "b".
        if (text[i] != '\r' && text[i] != '\n') continue;
        Lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Keeps a last line that has no line end.
    if (start < text.size()) Lines.push_back(text.substr(start));
    return true;
}

namespace {

bool contains(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

TLineStyle lineStyle(const std::string& Line, const char* yearWord) {
    // Tested first, so an error line that also names a database or year is red.
    if (contains(Line, " Chyba ") || contains(Line, "Počet chýb")) return TLineStyle::BoldRed;
    if (contains(Line, "Databáza ") || contains(Line, yearWord)) return TLineStyle::Bold;
    return TLineStyle::Normal;
}

}  // namespace

TLineStyle fLineStyleRein(const std::string& Line) { return lineStyle(Line, "Rok "); }

// The search is case-sensitive, so "Rok " does not match here.
TLineStyle fLineStyleIndex(const std::string& Line) { return lineStyle(Line, "ROK-"); }
