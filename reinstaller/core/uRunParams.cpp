/*
 * Run-wide globals shared by worker and main program, initially empty, zero or false.
 */
#include "reinstaller/uRunParams.h"

namespace reinstaller {

std::string xDatDef, xDat, xDatOld, xDatNew;
TProtocolList* xListBox = nullptr;
int xFirCount = 0;
std::vector<std::string> xFirList;
int xNeuspesne = 0;
bool xSpustene = false;

}  // namespace reinstaller
