#pragma once
// Text for a person: what the engine (and SQLite beneath it) says in English, with host paths,
// becomes Slovak with Windows paths before it reaches the protocol or a dialog. Code numbers
// and everything else in the text stay as they are. Any thread.
#include <string>

// Every host path (/srv/ucto/c/UCTO/...) as the programs name it (C:\UCTO\...), and the
// engine's English phrases in Slovak.
std::string fPersonText(const std::string& Text);
