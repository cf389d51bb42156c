#pragma once
// The run parameters: written by the GUI thread before the worker starts, read by the worker.
// xNeuspesne is written during a run by the worker, and inside a hand-over, while the worker
// waits for it, by the GUI thread.
#include <string>
#include <vector>

#include "ProtocolList.h"

namespace reinstaller {

extern std::string xDatDef;  // template directory
extern std::string xDat;     // data directory
extern std::string xDatOld;  // <xDat>\UCTO-D14
extern std::string xDatNew;  // <xDat>\UCTO-D15
extern TProtocolList* xListBox;
extern int xFirCount;
extern std::vector<std::string> xFirList;  // INI lines [Fir1]..[FirN] with Ico and Naz
extern int xNeuspesne;
extern bool xSpustene;

}  // namespace reinstaller
