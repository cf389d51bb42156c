#pragma once
// The data module: the connections and tables a reinstallation uses. Created once at program
// start; used only by the worker during a run.
#include "engine/AdsEngine.h"
#include "uFunkcie.h"

namespace reinstaller {

class TfData {
public:
    TfData();  // sets the table modes
    TAdsConnection ConComOld, ConComNew;
    TAdsConnection ConIcoOld, ConIcoNew;
    TAdsConnection ConRokOld, ConRokNew;
    TAdsTable TabOld, TabNew;  // start in icmReindex mode
    TAdsSettings AdsSet;
    // The conversion lookups of the table transfer query the old organisation and year.
    const TLookupConnections Lookup{&ConIcoOld, &ConRokOld};
};

extern TfData* fData;

}  // namespace reinstaller
