#pragma once
// Run values shared by the main window, the process window and the worker.
#include <string>
#include <vector>

#include "ProtocolList.h"

namespace reindexer {

extern std::string xDatDef;
extern std::string xDat;  // the data-version directory
extern bool xComplet;
extern TProtocolList* xListBox;
extern std::vector<std::string> xIcoList;
extern std::vector<std::string> xRokList;
extern int xRei;
extern int xOpr;
extern int xNeuspesne;
extern bool xSpustene;

}  // namespace reindexer
