#include "reinstaller/uData.h"

#include "uFunkcie.h"

namespace reinstaller {

TfData* fData = nullptr;

TfData::TfData() {
    TabOld.IndexCollationMismatch = icmReindex;
    TabNew.IndexCollationMismatch = icmReindex;
    // The conversion lookups query the old organisation and the old year database.
    LookupConnections.ConIcoOld = &ConIcoOld;
    LookupConnections.ConRokOld = &ConRokOld;
    AdsSet.Apply();
}

}  // namespace reinstaller
