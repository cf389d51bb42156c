/*
 * Points the reinstaller's global variables at one installation and executes its worker on the
 * calling thread. Those globals are shared, so only one run may exist at a time.
 */
#include "kit/ReinstallRun.h"

#include "reinstaller/uConst.h"
#include "reinstaller/uFirList.h"
#include "reinstaller/uRunParams.h"
#include "reinstaller/uVlakno.h"

namespace testkit {

using namespace reinstaller;

ReinstallRun::ReinstallRun(const std::string& installationWin, const std::string& dataWin, TMemoryProtocol& protocol) {
    xDatDef = installationWin + "\\DEFA";
    xDat = dataWin;
    xDatOld = xDat + "\\" + cDirOld;
    xDatNew = xDat + "\\" + cDirNew;
    xListBox = &protocol;
    // Needs xDatOld from above, and fills xFirCount along with the list.
    xFirList = fFirList(xDatOld, xFirCount);
    xNeuspesne = 0;
    xSpustene = true;
    fData = &data_;
}

ReinstallRun::~ReinstallRun() {
    fData = nullptr;
    xListBox = nullptr;
}

int ReinstallRun::execute() {
    TVlakno(nullptr).Execute();
    return xNeuspesne;
}

}  // namespace testkit
