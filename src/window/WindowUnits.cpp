#include "WindowUnits.h"

#include "SelectDirForm.h"
#include "TkvLanguage.h"
#include "compressor/CompressorList.h"
#include "general/Units.h"
#include "general/kvGeneral.h"
#include "language/Language.h"
#include "thread/ThreadLog.h"

namespace camvex {

void RegisterWindowUnits(bool announceExport) {
    if (announceExport)
        InstallFrameworkLanguageUnit();
    else
        InstallLanguageUnit();
    Units::Register("kvGeneral", kvGeneralStartUp, kvGeneralShutDown);
    Units::Register("kvCompressor", CompressorUnitStartUp, CompressorUnitShutDown);
    Units::Register("kvFSelectDir", SelectDirUnitStartUp, SelectDirUnitShutDown);
    Units::Register("kvThread", kvThreadStartUp, kvThreadShutDown);
}

}  // namespace camvex
