#include "core/uData.h"

#include "uFunkcie.h"

TfData* fData = nullptr;

TfData::TfData() {
    TabOld.IndexCollationMismatch = icmReindex;
    TabNew.IndexCollationMismatch = icmReindex;
    // The conversion lookups query the old organisation and the old year database.
    LookupConnections.ConIcoOld = &ConIcoOld;
    LookupConnections.ConRokOld = &ConRokOld;
    AdsSet.Apply();
}
