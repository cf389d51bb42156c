#pragma once
// The protocol: an ordered list of fixed-width lines, shown by the main window and saved after
// every change as the log file. The core writes through this interface; the GUI implements it
// with its list control, tests with TMemoryProtocol. Called on the GUI thread only
// (pProtokol/pProtokolTyp carry a worker's call over by the hand-over).
#include <string>
#include <vector>

class TProtocolList {
public:
    virtual ~TProtocolList() = default;
    virtual int Count() const = 0;
    virtual std::string Line(int index) const = 0;
    virtual void Append(const std::string& line) = 0;
    virtual void Replace(int index, const std::string& line) = 0;
    virtual void Clear() = 0;
    // Repaint, make the last line current and scroll it into view.
    virtual void ShowLast() {}
    // The log file (relative name such as "reinstaller.log"); "" writes none.
    std::string LogFile;
    std::vector<std::string> Lines() const;
};

// A protocol held in memory (tests, tools).
class TMemoryProtocol : public TProtocolList {
public:
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Line(int index) const override { return lines_.at(static_cast<std::size_t>(index)); }
    void Append(const std::string& line) override { lines_.push_back(line); }
    void Replace(int index, const std::string& line) override { lines_.at(static_cast<std::size_t>(index)) = line; }
    void Clear() override { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};
