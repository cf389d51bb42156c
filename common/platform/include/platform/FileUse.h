#pragma once
// Why a file cannot be opened for exclusive reading and writing: someone holds a lock on it
// (a whole-file lock of any process, this one's included, or a record lock of another process),
// or it cannot be written at all (read-only attribute, no permission, read-only file system).
// The answers differ, since only the first passes by waiting. Any thread.
#include <string>

namespace plat {

enum class FileUseKind {
    Free,                // exists and opens for exclusive reading and writing (or does not exist)
    Locked,              // a lock of another program (or this one's whole-file lock) is on it
    ReadOnly,            // its owner may not write it (the read-only attribute)
    NotPermitted,        // the open for writing is refused: no permission (EACCES, EPERM)
    ReadOnlyFileSystem,  // it lies on a file system mounted read-only (EROFS)
    NotOpenable,         // the open for writing fails for another reason (error tells which)
};

struct FileUse {
    FileUseKind kind = FileUseKind::Free;
    int error = 0;  // the errno of a refused open, else 0
};

FileUse fileUse(const std::string& winPath);

}  // namespace plat
