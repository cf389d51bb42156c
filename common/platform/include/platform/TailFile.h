#pragma once
// A file whose end is written again and again, such as the protocol log, which is saved after
// every line: kept open between the writes instead of being looked up and opened for each.
//
// Each write first asks whether anything happened to the file's name since it was opened (the
// change watch: one read of pending reports). When something did (the file was deleted, renamed,
// replaced, or the folder moved), or nothing could be watched, the name is opened again with the
// same checks as the first time. The open file itself is looked at before every write: a
// regular, writable file of the expected size that still has a name. So the write lands where a
// fresh open of the name would land, and never through a link.
//
// One thread at a time.
#include <cstdint>
#include <string>

#include "platform/ChangeWatch.h"

namespace plat {

class TailFile {
public:
    TailFile() = default;
    ~TailFile();
    TailFile(const TailFile&) = delete;
    TailFile& operator=(const TailFile&) = delete;

    // Replaces the end of the file winPath from byte `at` on with bytes, when it is a regular,
    // writable file of exactly expectedSize bytes (not reached through a link); false otherwise,
    // and then the caller writes the whole file (and the file is closed here). A process killed
    // meanwhile leaves the file either as it was, cut at `at`, or complete: never another
    // line's remains after the new one.
    bool rewriteTail(const std::string& winPath, std::uint64_t expectedSize, std::uint64_t at,
                     const std::string& bytes);
    // Lets the file go (before it is replaced as a whole, or deleted).
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    bool open(const std::string& winPath);

    int fd_ = -1;
    std::string winPath_;    // the name it was opened by
    NameChangeTicket name_;  // that name's entry, watched from before the open
};

}  // namespace plat
