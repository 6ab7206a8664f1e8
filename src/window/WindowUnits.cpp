// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowUnits.h"

#include "SelectDirForm.h"
#include "SkinFrame.h"
#include "TkvLanguage.h"
#include "WindowMessages.h"
#include "compressor/CompressorList.h"
#include "language/Language.h"
#include "log/ThreadLog.h"
#include "runtimejpeg/IjlBinding.h"
#include "startup/Units.h"
#include "startup/kvGeneral.h"

namespace camvex {

// The registration order is the start-up order. announceExport only chooses which of the two
// language units is installed first.
void RegisterWindowUnits(bool announceExport) {
    if (announceExport)
        InstallFrameworkLanguageUnit();
    else
        InstallLanguageUnit();
    // The run-time JPEG library is bound before the JPEG unit decides whether to use it.
    Units::Register("kvIJL", IjlUnitStartUp, IjlUnitShutDown);
    // The JPEG unit has no shut-down step.
    Units::Register("jpeg", JpegUnitStartUp, nullptr);
    Units::Register("kvGeneral", kvGeneralStartUp, kvGeneralShutDown);
    Units::Register("kvCompressor", CompressorUnitStartUp, CompressorUnitShutDown);
    Units::Register("kvFSelectDir", SelectDirUnitStartUp, SelectDirUnitShutDown);
    // Starts after the directory dialog's unit and before the skin frame and the thread log, which
    // therefore shut down before it.
    Units::Register("kvWindowMessages", WindowMessagesStartUp, WindowMessagesShutDown);
    Units::Register("kvSkinFrame", SkinFrameStartUp, SkinFrameShutDown);
    Units::Register("kvThread", kvThreadStartUp, kvThreadShutDown);
}

}  // namespace camvex
