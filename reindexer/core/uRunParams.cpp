/*
 * Holds the single definitions of the values a run shares.
 */
#include "reindexer/uRunParams.h"

namespace reindexer {

std::string xDatDef, xDat;
bool xComplet = false;
TProtocolList* xListBox = nullptr;
std::vector<std::string> xIcoList, xRokList;
// Execute itself zeroes only xNeuspesne; xRei and xOpr carry on.
int xRei = 0, xOpr = 0, xNeuspesne = 0;
bool xSpustene = false;

}  // namespace reindexer
