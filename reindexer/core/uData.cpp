#include "reindexer/uData.h"

namespace reindexer {

TfData* fData = nullptr;

TfData::TfData() {
    // The table check binds the table name itself; the table always works on the connection
    // the worker has just connected.
    TabNew.AdsConnection = &ConNew;
    TabNew.IndexCollationMismatch = icmError;
    AdsSet.Apply();
}

}  // namespace reindexer
