#pragma once
// Deletion of a directory tree (the reinstaller's "Vymazať údaje").
#include <string>

// Deletes every file of the tree; with DeleteRoot also the directories and the directory
// itself. Goes on after a failure; true when everything was deleted. Entries whose names begin
// with "." are left, so the directories above them stay, and so are names no Windows folder
// can hold. Links are deleted as themselves, never followed, at every step (a Path that is
// itself a link: the link goes, with DeleteRoot). A bare drive ("X:") is never removed.
bool fDeleteDir(const std::string& Path, bool DeleteRoot);
