/*
 * Walks a folder tree depth first with an explicit stack, holding the current folder open and
 * climbing back through "..". The visitor sees an entry before anything beneath it, and its answer
 * decides whether a folder is entered; left follows once that folder is done. Links and mount
 * points are reported but not entered, and do not make the result false, whereas an unreadable
 * folder does.
 */
#include "platform/TreeWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace plat {

namespace {

// One folder on the way down. The top of the stack describes the folder cur has open; dev and ino
// let the climb recognise it again.
struct Level {
    DirHandle::Entry self;  // its entry in the folder above (none for the root)
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<DirHandle::Entry> entries;
    std::size_t next = 0;
};

bool identify(const DirHandle& dir, Level& level) {
    struct stat st;
    if (::fstat(dir.fd(), &st) != 0) return false;
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    return true;
}

}  // namespace

bool walkTree(const DirHandle& root, const TreeVisitor& visitor, bool kindsOnly) {
    if (!root.isOpen()) return false;
    // cur moves from folder to folder, so it starts on a duplicate of the caller's descriptor.
    DirHandle cur(::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0));
    std::vector<Level> stack(1);
    if (!cur.isOpen() || !identify(cur, stack.back()) || !cur.list(stack.back().entries, kindsOnly)) return false;
    bool ok = true;
    while (!stack.empty()) {
        // Stopping returns the result so far, without calling left for folders still on the stack.
        if (visitor.stop && visitor.stop()) return ok;
        Level& top = stack.back();
        if (top.next < top.entries.size()) {
            const DirHandle::Entry e = top.entries[top.next++];
            if (e.type == 0) continue;  // vanished meanwhile
            if (!visitor.entry(cur, e) || e.type != S_IFDIR) continue;
            bool isLink = false;
            DirHandle child = cur.openChild(e.name, &isLink);
            Level next;
            next.self = e;
            NotEntered why = NotEntered::Unreadable;
            if (!child.isOpen()) {
                why = isLink ? NotEntered::Link : NotEntered::Unreadable;
            } else if (cur.onOtherMount(child)) {
                why = NotEntered::MountPoint;
            } else if (identify(child, next) && child.list(next.entries, kindsOnly)) {
                stack.push_back(std::move(next));
                cur = std::move(child);
                continue;
            }
            if (why == NotEntered::Unreadable) ok = false;
            if (visitor.notEntered) visitor.notEntered(cur, e, why);
            continue;
        }
        // Copied because pop_back destroys the level that top refers to.
        const DirHandle::Entry done = top.self;
        stack.pop_back();
        if (stack.empty()) break;
        // Back up by "..", only into the folder the walk came down from.
        DirHandle parent(::openat(cur.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Level check;
        // If the folder was moved during the walk, ".." leads elsewhere; the remaining entries
        // would then be looked up in the wrong folder, so the walk ends.
        if (!parent.isOpen() || !identify(parent, check) || check.dev != stack.back().dev ||
            check.ino != stack.back().ino)
            return false;
        cur = std::move(parent);
        if (visitor.left) visitor.left(cur, done);
    }
    return ok;
}

}  // namespace plat
