// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormConversionSettings.h"

#include "TcamvexAVIForm.h"
#include "TkvCheckBox.h"
#include "TkvEdit.h"
#include "TkvValue.h"

namespace camvex {

// Each member is a snapshot taken once, on the GUI thread because it reads widgets. Later edits to
// the form do not reach the run. Only a reference to live is kept, so that object must outlive
// this one; preview and CPU pause are read from it at every call.
FormConversionSettings::FormConversionSettings(const TcamvexAVIForm& form, const LiveRunSettings& live)
    : live_(live),
      compressor_(form.SelectedCompressor()),
      qualityPercent_(form.QualityValue->Value()),
      frameRate_(form.FrameRateValue->Value()),
      sourceDir_(form.SourceDirEdit->text().toStdString()),
      destDir_(form.DestDirEdit->text().toStdString()),
      skipExisting_(form.SkipCheckBox->isChecked()),
      oneAviPerDay_(form.OneAVIPerDayCheckBox->isChecked()),
      useTimeStamp_(form.UseTimeStampCheckBox->isChecked()),
      realtime_(form.RealtimeCheckBox->isChecked()),
      autoRestart_(form.AutoRestartCheckBox->isChecked()),
      restartPauseMinutes_(form.PauseValue->Value()) {}

}  // namespace camvex
