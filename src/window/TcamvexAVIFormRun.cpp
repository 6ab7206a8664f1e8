// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up and the handlers around the conversion run.

#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>
#include <filesystem>
#include <limits>

#include "DesktopNotification.h"
#include "FormRunObserver.h"
#include "PreviewArea.h"
#include "QtOverlayCanvas.h"
#include "QtTimeFormatter.h"
#include "SelectDirForm.h"
#include "TcamvexAVIForm.h"
#include "TkvAction.h"
#include "TkvButton.h"
#include "TkvCheckBox.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvLabel.h"
#include "TkvPageControl.h"
#include "TkvSkinGauge.h"
#include "WindowMessages.h"
#include "base/CommandLine.h"
#include "base/Paths.h"
#include "compressor/CompressorList.h"
#include "conversion/ConversionRun.h"
#include "conversion/PathListing.h"
#include "persisted/RemanentRegistry.h"
#include "persisted/WindowSettings.h"

namespace camvex {
namespace {

// A gauge of `count` steps: 0 to count - 1, at least 0 to 1.
int GaugeMaximum(std::int64_t count) {
    return static_cast<int>(std::clamp<std::int64_t>(count - 1, 1, std::numeric_limits<int>::max()));
}

QString MByteCaption(std::int64_t bytes) { return QString::number(bytes / kBytesPerMebibyte) + " MByte"; }

}  // namespace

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
    // The action is disabled during a run; this guards a direct call as well.
    if (running_) return;
    SetSourceSize(0);
    SetDestSize(0);
    SetCancelRequested(false);
    ConvertAction->setEnabled(false);
    CancelConvertAction->setEnabled(true);
    SetRunControlsEnabled(false);
    // Nothing of the last run stays on screen to pass for this one's.
    for (TkvLabel* label : {CurrentSourceLabel, CurrentDestinationLabel}) {
        label->SetCaption(QString());
        label->setToolTip(QString());
    }
    PreviewPaintBox->ShowPicture(QImage());
    FileGauge->setValue(0);
    SceneGauge->setValue(0);
    sourceCaptionBefore_ = CurrentSourceLabel->text();
    sourceHintBefore_ = CurrentSourceLabel->toolTip();
    // A run that finds nothing to convert says so: a missing folder now, an empty one when it ends.
    filesListed_ = -1;
    runSource_ = SourceDirEdit->text();
    std::error_code noFolder;
    sourceMissing_ = !std::filesystem::is_directory(runSource_.toStdString(), noFolder);
    if (sourceMissing_) AppendLog(WindowMessageLine(WindowMessage::SourceMissing, runSource_));
    restartMs_ = -1;
    running_ = true;
    runTimer_.start();

    // Everything the run uses is made here and handed to the worker, which alone uses it from now on.
    auto settings = std::make_unique<FormConversionSettings>(*this, live_);
    auto observer = std::make_unique<FormRunObserver>(mailbox_, PreviewPaintBox->size());
    worker_ = std::jthread(
        [this, settings = std::move(settings), observer = std::move(observer)](std::stop_token stop) {
            try {
                QtOverlayCanvas canvas;
                QtTimeFormatter timeFormatter;
                ConversionRun run(*settings, *observer, canvas, timeFormatter);
                run.ShowPreviewOn(observer.get());
                run.Execute(std::move(stop));
            } catch (const std::exception& error) {
                // A failure before any file is touched ("No video codec selected", a codec that cannot be
                // set up): on the log page, where an unattended "Start" run leaves it, instead of a message
                // box that would wait for someone to click it.
                mailbox_.Post([&error](RunHandover& handover) {
                    handover.logLines.push_back(QString::fromUtf8(error.what()));
                });
            }
            mailbox_.Post([](RunHandover& handover) { handover.returned = true; });
        });
}

void TcamvexAVIForm::TakeRunEvents() {
    RunHandover handover = mailbox_.Take();
    if (handover.display) ShowRun(*handover.display);
    if (!handover.preview.isNull()) ShowPreview(handover.preview);
    for (const QString& line : handover.logLines) AppendLog(line);
    // A failure cancels the window's run, as Cancel does.
    if (handover.failed) CancelConvertActionExecute();
    if (handover.restartMs) restartMs_ = *handover.restartMs;
    // A run that found nothing has said so already; one that listed files says what it did with them.
    if (handover.summary && handover.summary->files > 0) {
        const RunSummary& summary = *handover.summary;
        const QString line = RunSummaryLine({.converted = summary.converted,
                                             .skipped = summary.skipped,
                                             .failed = static_cast<int>(summary.failures.size()),
                                             .bytesRead = sourceSize_,
                                             .bytesWritten = destSize_,
                                             .elapsedMs = runTimer_.elapsed()});
        AppendLog(line);
        if (runTimer_.elapsed() >= notifyAfterMs_ && !isActiveWindow()) {
            NotifyDesktop(QDBusConnection::sessionBus(), windowTitle(), line);
            emit DesktopNotified(line);
        }
    }
    if (handover.returned) RunReturned();
}

void TcamvexAVIForm::RunReturned() {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    // Cancel had the focus: it goes to Convert, not to the next control (Preview), where a Space meant
    // to cancel would untick it.
    const bool cancelHadFocus = kvButton1->hasFocus();
    ConvertAction->setEnabled(true);
    CancelConvertAction->setEnabled(false);
    SetRunControlsEnabled(true);
    if (cancelHadFocus || focusWidget() == nullptr || !focusWidget()->isEnabled()) ConvertButton->setFocus();
    // A listing cut short by Cancel found nothing because it was stopped, not because the folder
    // holds no archive.
    if (filesListed_ == 0 && !sourceMissing_ && !CancelRequested())
        AppendLog(WindowMessageLine(WindowMessage::NoSceneArchives, runSource_));
    if (restartMs_ >= 0) {
        RestartTimer->setInterval(static_cast<int>(std::clamp<std::int64_t>(restartMs_, 0, INT_MAX)));
        RestartTimer->start();
    }
    emit RunEnded();
    if (closeWhenRunReturns_) close();
}

void TcamvexAVIForm::SetRunControlsEnabled(bool enabled) {
    SourceDirEdit->setEnabled(enabled);
    DestDirEdit->setEnabled(enabled);
    SelectSourceAction->setEnabled(enabled);
    SelectDestAction->setEnabled(enabled);
}

void TcamvexAVIForm::ShowRun(const RunDisplay& display) {
    if (display.files >= 0) filesListed_ = display.files;
    if (display.files < 0) {
        // Listing: the folder being read, in the current-file label.
        if (!display.listingFolder.isEmpty()) {
            CurrentSourceLabel->SetCaption(display.listingFolder);
            CurrentSourceLabel->setToolTip(display.listingFolder);
            CurrentSourceLabel->adjustSize();
        }
        return;
    }
    FileGauge->setValue(std::max(display.fileIndex, 0));
    FileGauge->setMaximum(GaugeMaximum(display.files));
    const QString sourceCaption = display.fileIndex >= 0
                                      ? QString::fromStdString(FileNamePart(display.source.toStdString()))
                                      : sourceCaptionBefore_;
    const QString sourceHint = display.fileIndex >= 0 ? display.source : sourceHintBefore_;
    if (CurrentSourceLabel->text() != sourceCaption || CurrentSourceLabel->toolTip() != sourceHint) {
        CurrentSourceLabel->setToolTip(sourceHint);
        CurrentSourceLabel->SetCaption(sourceCaption);
        CurrentSourceLabel->adjustSize();
    }
    if (!display.destination.isEmpty() && CurrentDestinationLabel->toolTip() != display.destination) {
        CurrentDestinationLabel->setToolTip(display.destination);
        CurrentDestinationLabel->SetCaption(
            QString::fromStdString(FileNamePart(display.destination.toStdString())));
        CurrentDestinationLabel->adjustSize();
    }
    if (display.framesKnown) {
        SceneGauge->setValue(display.progress.frame);
        SceneGauge->setMaximum(GaugeMaximum(display.progress.frames));
    }
    SetSourceSize(display.progress.sourceBytes);
    SetDestSize(display.progress.destBytes);
}

void TcamvexAVIForm::ShowPreview(const QImage& picture) {
    // Switched off meanwhile: the area keeps what it shows.
    if (PreviewCheckBox->isChecked()) PreviewPaintBox->ShowPicture(picture);
}

void TcamvexAVIForm::CancelConvertActionExecute() {
    SetCancelRequested(true);
    CancelConvertAction->setEnabled(false);
}

void TcamvexAVIForm::RestartTimerTimer() {
    RestartTimer->stop();
    ConvertAction->trigger();
}

void TcamvexAVIForm::SetCancelRequested(bool value) {
    cancelRequested_ = value;
    if (value && running_) worker_.request_stop();
}

bool TcamvexAVIForm::CancelRequested() const { return cancelRequested_; }

std::int64_t TcamvexAVIForm::SourceSize() const { return sourceSize_; }

std::int64_t TcamvexAVIForm::DestSize() const { return destSize_; }

void TcamvexAVIForm::SetSourceSize(std::int64_t value) {
    if (value == sourceSize_) return;
    sourceSize_ = value;
    SourceSizeLabel->SetCaption(MByteCaption(value));
    SourceSizeLabel->adjustSize();
}

void TcamvexAVIForm::SetDestSize(std::int64_t value) {
    if (value == destSize_) return;
    destSize_ = value;
    DestSizeLabel->SetCaption(MByteCaption(value));
    DestSizeLabel->adjustSize();
}

}  // namespace camvex
