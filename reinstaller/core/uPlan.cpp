// The migration plan: the body of a reinstallation run (being written; runs nothing yet).
#include "core/uVlakno.h"

void TVlakno::pMigrationPlan() {}
void TVlakno::pFinish() {}
