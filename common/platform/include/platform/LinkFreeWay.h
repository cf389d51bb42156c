#pragma once
// Whether a folder is reached from the host's root without a symbolic link, remembered while the
// change watch reports nothing about any folder on the way.
//
// Every table use asked this of its folder by opening or reading every component (a no-follow
// walk for writes, readlink for the canonical name): 5 to 10 calls per file. A folder's way is
// looked at once; afterwards one read of the pending change reports tells whether any entry on
// the way was created, deleted or renamed since (a folder swapped for a link is both). The
// kernel queues that report inside the call that makes the change, so a change finished before
// a check is seen by it, whoever made it. Any doubt (nothing watchable, a queue overflow, a folder
// on the way moved) means the way is looked at again.
//
// Only the answer is kept. The writes themselves still walk with no-follow (NoFollow.h).
//
// Thread-safe.
#include "platform/ChangeWatch.h"

#include <filesystem>
#include <string>
#include <vector>

namespace plat {

// True when hostDir (absolute) and every folder above it are real folders, none a link.
bool reachedWithoutLinks(const std::filesystem::path& hostDir);
// The same, with the watches on the way to hostDir: while allUnchanged(watches), it is still so
// (watches stays empty when nothing could be watched).
bool reachedWithoutLinks(const std::filesystem::path& hostDir, std::vector<NameChangeTicket>& watches);
// One read of the pending change reports answers for all the watches.
bool allUnchanged(const std::vector<NameChangeTicket>& watches);

// std::filesystem::weakly_canonical of host, looked up without a readlink per component while its
// folder is reached without links; empty when it cannot be made. nameIsNoLink: the caller's
// lstat of host a moment ago found no link there, so the name itself is not looked at again.
std::filesystem::path canonicalHostPath(const std::filesystem::path& host, bool nameIsNoLink = false);

// linkOnTheWay for the files of one table (or any files), kept while the change watch reports
// nothing about their folders on the way or about their own names.
class LinkCheck {
public:
    // The first link on the way to any of winPaths (Windows form; "" when none): looked up
    // on the first call and again after a reported change.
    const std::string& firstLink(const std::vector<std::string>& winPaths);

private:
    bool kept_ = false;
    std::string link_;
    std::vector<NameChangeTicket> watches_;  // the folders on the way and the files' own names
};

}  // namespace plat
