#pragma once
// Deletion of a directory tree (the reinstaller's "Vymazať údaje").
#include <string>

// Deletes every file of the tree; with DeleteRoot also the directories and the directory
// itself. Goes on after a failure; true when everything was deleted. Entries whose names begin
// with "." are left, so the directories above them stay, and so are names no Windows folder
// can hold, unless Everything is set (what a person left in a tree the program made: hidden
// files of a file manager, say). Links are deleted as themselves, never followed, at every step
// (a Path that is itself a link: the link goes, with DeleteRoot); a mount point is never entered
// and stays (so the result is false), as does Path when it is one. A bare drive ("X:") is never
// removed. Any depth with a few open handles.
bool fDeleteDir(const std::string& Path, bool DeleteRoot, bool Everything = false);
