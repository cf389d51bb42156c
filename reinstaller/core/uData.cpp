/*
 * Puts both tables into icmReindex mode and applies the engine settings at construction.
 */
#include "reinstaller/uData.h"

#include "uFunkcie.h"

namespace reinstaller {

TfData* fData = nullptr;

TfData::TfData() {
    TabOld.IndexCollationMismatch = icmReindex;
    TabNew.IndexCollationMismatch = icmReindex;
    AdsSet.Apply();
}

}  // namespace reinstaller
