#pragma once
// The data module of the reindexer: one connection and one table, used only by the worker.
#include "engine/AdsEngine.h"

namespace reindexer {

class TfData {
public:
    TfData();
    TAdsConnection ConNew;
    TAdsTable TabNew;  // bound to ConNew, opened exclusively
    TAdsSettings AdsSet;
};

extern TfData* fData;

}  // namespace reindexer
