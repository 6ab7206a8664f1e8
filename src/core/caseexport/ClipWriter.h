// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes one camera's clip: every slot of its schedule as the recorded picture (masked, stamped,
// source-preserving where the codec takes JPEG frames) or as a "no recording" picture, into an
// AVI under a partial name that is renamed when complete, with its manifest when asked.

#include <cstdint>

#include "caseexport/CaseFolder.h"

namespace camvex {
class OverlayCanvas;
class TimeFormatter;
class TCompressor;
}  // namespace camvex

namespace camvex::caseexport {

// Recorded frames of the window passed so far, of all cameras, for the view's progress.
struct ClipProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// Writes the clip; false when a cancel stopped it (the partial file is then gone). Failures are
// thrown after the partial file is removed. The compressor is set up (active, rates) already.
bool WriteClip(const CaseRequest& request, const PlannedClip& planned, TCompressor& compressor,
               OverlayCanvas& canvas, const TimeFormatter& timeFormatter, CaseExportView& view,
               ClipProgress& progress, CameraOutcome& outcome);

}  // namespace camvex::caseexport
