// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up and the handlers around the conversion run.

#include <QTimer>
#include <exception>

#include "SelectDirForm.h"
#include "TcamvexAVIForm.h"
#include "TkvAction.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvPageControl.h"
#include "compressor/CompressorList.h"
#include "conversion/ConversionRun.h"
#include "general/CommandLine.h"
#include "general/Paths.h"
#include "general/RemanentRegistry.h"
#include "general/WindowSettings.h"

namespace camvex {

void TcamvexAVIForm::StartupAction() {
    if (startupDone_) return;
    startupDone_ = true;
    PageControl->setCurrentWidget(MainTabSheet);
    for (const auto& compressor : CompressorList()) {
        CodecComboBox->addItem(QString::fromStdString(compressor->DisplayText()),
                               QVariant::fromValue(reinterpret_cast<quintptr>(compressor.get())));
    }
    // After the list is filled, so that the stored codec text finds its item.
    RestoreRemanentValues();
    if (SourceDirEdit->text().isEmpty())
        SourceDirEdit->setText(QString::fromStdString(DefaultSourceDir(GetExeFileName())));
    if (DestDirEdit->text().isEmpty())
        DestDirEdit->setText(QString::fromStdString(DefaultDestDir(SourceDirEdit->text().toStdString())));
    if (CodecComboBox->currentIndex() < 0 && CodecComboBox->count() > 0) CodecComboBox->setCurrentIndex(0);
    if (FindCmdLineSwitch("Start")) ConvertAction->trigger();
}

TCompressor* TcamvexAVIForm::SelectedCompressor() const {
    const int index = CodecComboBox->currentIndex();
    if (index < 0) return nullptr;
    // A stored codec text that matches no installed codec is an item without a compressor.
    return reinterpret_cast<TCompressor*>(CodecComboBox->itemData(index).value<quintptr>());
}

void TcamvexAVIForm::SelectSourceActionExecute() {
    QString dir = SourceDirEdit->text();
    if (SelectDirectory(dir)) SourceDirEdit->setText(dir);
}

void TcamvexAVIForm::SelectDestActionExecute() {
    QString dir = DestDirEdit->text();
    if (SelectDirectory(dir)) DestDirEdit->setText(dir);
}

void TcamvexAVIForm::ConvertActionExecute() {
    // The action is disabled during a run; this guards a direct call from the pump as well.
    if (running_) return;
    running_ = true;
    try {
        run_->Execute();
    } catch (const std::exception& error) {
        // A failure before any file is touched ("No video codec selected", a codec that cannot be set
        // up, an unreadable source folder): on the log page, where an unattended "Start" run leaves
        // it, instead of a message box that would wait for someone to click it.
        AppendLog(QString::fromUtf8(error.what()));
    }
    running_ = false;
}

void TcamvexAVIForm::CancelConvertActionExecute() { run_->CancelConvertActionExecute(); }

void TcamvexAVIForm::RestartTimerTimer() {
    RestartTimer->stop();
    ConvertAction->trigger();
}

void TcamvexAVIForm::SetCancelRequested(bool value) { run_->SetCancelRequested(value); }

bool TcamvexAVIForm::CancelRequested() const { return run_->CancelRequested(); }

std::int64_t TcamvexAVIForm::SourceSize() const { return run_->SourceSize(); }

std::int64_t TcamvexAVIForm::DestSize() const { return run_->DestSize(); }

}  // namespace camvex
