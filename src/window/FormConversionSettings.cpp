// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormConversionSettings.h"

#include "TcamvexAVIForm.h"
#include "TkvCheckBox.h"
#include "TkvEdit.h"
#include "TkvValue.h"

namespace camvex {

TCompressor* FormConversionSettings::Compressor() const { return form_.SelectedCompressor(); }
int FormConversionSettings::QualityPercent() const { return form_.QualityValue->Value(); }
int FormConversionSettings::FrameRate() const { return form_.FrameRateValue->Value(); }
std::string FormConversionSettings::SourceDir() const { return form_.SourceDirEdit->text().toStdString(); }
std::string FormConversionSettings::DestDir() const { return form_.DestDirEdit->text().toStdString(); }
bool FormConversionSettings::SkipExisting() const { return form_.SkipCheckBox->isChecked(); }
bool FormConversionSettings::OneAviPerDay() const { return form_.OneAVIPerDayCheckBox->isChecked(); }
bool FormConversionSettings::UseTimeStamp() const { return form_.UseTimeStampCheckBox->isChecked(); }
int FormConversionSettings::CpuPauseMs() const { return form_.CPUPauseValue->Value(); }
bool FormConversionSettings::Realtime() const { return form_.RealtimeCheckBox->isChecked(); }
bool FormConversionSettings::Preview() const { return form_.PreviewCheckBox->isChecked(); }
bool FormConversionSettings::AutoRestart() const { return form_.AutoRestartCheckBox->isChecked(); }
int FormConversionSettings::RestartPauseMinutes() const { return form_.PauseValue->Value(); }

}  // namespace camvex
