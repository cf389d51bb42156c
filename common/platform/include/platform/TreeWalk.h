#pragma once
// A walk through a whole directory tree that holds at most two directories open at any time,
// however deep the tree (25,000 nested folders need no more handles than one): each level keeps
// only its listing, and the walk climbs back by "..", checking that it arrives in the folder it
// came from (a folder moved meanwhile stops the walk). It never follows a link and never enters
// a mount point (a folder on another mount than the one above it): both are handed to the
// visitor as not entered. Any thread; one walk per visitor.
#include <functional>

#include "platform/NoFollow.h"

namespace plat {

enum class NotEntered { Link, MountPoint, Unreadable };

struct TreeVisitor {
    // Each entry of the folder dir (vanished entries left out); for a folder, true enters it.
    std::function<bool(const DirHandle& dir, const DirHandle::Entry& entry)> entry;
    // A folder entry of dir that was to be entered and was not, and why.
    std::function<void(const DirHandle& dir, const DirHandle::Entry& entry, NotEntered why)> notEntered;
    // After the last entry of the folder `entry`, back in dir, which holds it (post-order).
    std::function<void(const DirHandle& dir, const DirHandle::Entry& entry)> left;
    // Asked before each entry: true ends the walk at once.
    std::function<bool()> stop;
};

// Walks everything below root (root itself is neither visited nor left). kindsOnly: entries
// carry only their kind, as DirHandle::list. false when a folder could not be listed (root
// included) or the walk had to stop because a folder moved; true when it ended or was stopped.
bool walkTree(const DirHandle& root, const TreeVisitor& visitor, bool kindsOnly = false);

}  // namespace plat
