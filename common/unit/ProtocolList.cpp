/*
 * Keeps a log file in step with a list of lines while writing as little as it can. Each change
 * raises a revision counter, and a successful save records the revision, the file's size and the
 * start of its last line. A save exactly one revision behind tries to rewrite only the file's
 * tail; otherwise the whole list is written anew.
 */
#include "ProtocolList.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "uFunkcie.h"

#include <stdexcept>

namespace {

std::string encodedLine(const std::string& line) { return plat::utf8ToCp1250(line + "\r\n"); }

}  // namespace

std::vector<std::string> TProtocolList::Lines() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) out.push_back(Line(i));
    return out;
}

void TProtocolList::Append(const std::string& line) {
    AppendRow(line);
    ++revision_;
}

void TProtocolList::Replace(int index, const std::string& line) {
    ReplaceRow(index, line);
    ++revision_;
}

void TProtocolList::Clear() {
    ClearRows();
    ++revision_;
}

void TProtocolList::SaveLogAfterChange(bool appended) {
    if (LogFile.empty()) return;
    const int count = Count();
    // The file holds the list as it was before this one change: write the changed line only.
    if (saved_.known && saved_.fileName == LogFile && saved_.revision + 1 == revision_ && count > 0) {
        const std::string bytes = encodedLine(Line(count - 1));
        // With 100 bytes in the file and its last line starting at 60, an appended line goes to
        // 100 and a replaced last line to 60.
        const std::uint64_t at = appended ? saved_.size : saved_.lastStart;
        if (logTail_.rewriteTail(LogFile, saved_.size, at, bytes)) {
            saved_.revision = revision_;
            saved_.lastStart = at;
            saved_.size = at + bytes.size();
            return;
        }
    }
    saveWholeLog();
}

void TProtocolList::saveWholeLog() {
    // Forgotten first, so that after a failed write the next save does not rely on old sizes and
    // writes everything.
    saved_.known = false;
    logTail_.close();  // the file is replaced: the next line opens the new one
    std::string text;
    std::uint64_t lastStart = 0;
    for (int i = 0; i < Count(); ++i) {
        lastStart = text.size();
        text += encodedLine(Line(i));
    }
    if (!plat::writeFileBytes(LogFile, text)) throw std::runtime_error("Súbor " + LogFile + " nie je možné vytvoriť.");
    saved_ = SavedLog{true, LogFile, revision_, text.size(), lastStart};
}
