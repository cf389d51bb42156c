#pragma once
// The protocol: an ordered list of fixed-width lines, shown by the main window and saved after
// every change as the log file. The core writes through this interface; the GUI implements it
// with its list control, tests with TMemoryProtocol. Called on the GUI thread only
// (pProtokol/pProtokolTyp carry a worker's call over by the hand-over).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TailFile.h"

class TProtocolList {
public:
    virtual ~TProtocolList() = default;
    virtual int Count() const = 0;
    virtual std::string Line(int index) const = 0;
    // Every change goes through these, so that the log knows whether the file still holds the
    // list but for the one line just added or replaced.
    void Append(const std::string& line);
    void Replace(int index, const std::string& line);
    void Clear();
    // Repaint, make the last line current and scroll it into view.
    virtual void ShowLast() {}
    // The log file (relative name such as "reinstaller.log"); "" writes none.
    std::string LogFile;
    std::vector<std::string> Lines() const;

    // Saves the list to LogFile after the one change just made by Append (appended true) or by
    // Replace of the last line: only that line's bytes are written when the file is still as
    // this list last left it, else the whole list. Throws std::runtime_error when it cannot.
    void SaveLogAfterChange(bool appended);

protected:
    virtual void AppendRow(const std::string& line) = 0;
    virtual void ReplaceRow(int index, const std::string& line) = 0;
    virtual void ClearRows() = 0;

private:
    // The log file as this list last wrote it.
    struct SavedLog {
        bool known = false;
        std::string fileName;
        std::uint64_t revision = 0;   // revision_ the file matches
        std::uint64_t size = 0;       // bytes in the file
        std::uint64_t lastStart = 0;  // where its last line begins
    };
    std::uint64_t revision_ = 0;  // counts every change of the list
    SavedLog saved_;
    plat::TailFile logTail_;  // the log, kept open between the saves of single lines
    void saveWholeLog();
};

// A protocol held in memory (tests, tools).
class TMemoryProtocol : public TProtocolList {
public:
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Line(int index) const override { return lines_.at(static_cast<std::size_t>(index)); }

protected:
    void AppendRow(const std::string& line) override { lines_.push_back(line); }
    void ReplaceRow(int index, const std::string& line) override { lines_.at(static_cast<std::size_t>(index)) = line; }
    void ClearRows() override { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};
