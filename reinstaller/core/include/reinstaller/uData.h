#pragma once
// The data module: the connections and tables a reinstallation uses. Created once at program
// start; used only by the worker during a run.
#include "engine/AdsEngine.h"

namespace reinstaller {

class TfData {
public:
    TfData(); // sets the table modes and the lookup connections of the shared unit
    TAdsConnection ConComOld, ConComNew;
    TAdsConnection ConIcoOld, ConIcoNew;
    TAdsConnection ConRokOld, ConRokNew;
    TAdsTable TabOld, TabNew; // start in icmReindex mode
    TAdsSettings AdsSet;
};

extern TfData* fData;

}  // namespace reinstaller
