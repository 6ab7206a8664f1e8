// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: every setting of the conversion on four pages ("Main", "Codec", "Properties",
// "Log"), the progress of a run, and the actions that start and stop the run and pick the two folders.
// Shortly after it is shown (a posted start-up message) it fills its codec list, lets the persisted
// controls restore their values, fills in default folders and, with the switch "Start", converts.
//
// Convert copies the settings and starts the run on a worker thread of the window's own; the run's
// events come back through a RunMailbox and a queued call of TakeRunEvents, so the
// window answers input during a run as it does idle. Nothing on the GUI thread touches the run's
// objects (its settings copy, its compressor) while it works. Cancel and closing the window ask the
// run to stop through its stop token; a close during a run waits until the run has returned, then
// the window closes.

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "FormConversionSettings.h"
#include "FormRunObserver.h"

class QAction;
class QTimer;
class QComboBox;

namespace camvex {

class PreviewArea;
class SkinFrame;
class TCompressor;
class TkvAction;
class TkvButton;
class TkvCheckBox;
class TkvComboBox;
class TkvEdit;
class TkvGroupBox;
class TkvLabel;
class TkvLanguage;
class TkvMemo;
class TkvPageControl;
class TkvSkinGauge;
class TkvSpeedButton;
class TkvValue;

class TcamvexAVIForm : public QWidget {
    Q_OBJECT
public:
    // The start-up message the window posts to itself: Qt's first user event number.
    static constexpr QEvent::Type kStartupMessage = QEvent::User;

    explicit TcamvexAVIForm(QWidget* owner = nullptr);
    ~TcamvexAVIForm() override;

    // Handlers (public so the tests can drive them as the user would).
    void StartupAction();
    void SelectSourceActionExecute();
    void SelectDestActionExecute();
    void ConvertActionExecute();
    void CancelConvertActionExecute();
    void RestartTimerTimer();

    void SetCancelRequested(bool value);
    [[nodiscard]] bool CancelRequested() const;
    [[nodiscard]] std::int64_t SourceSize() const;
    [[nodiscard]] std::int64_t DestSize() const;
    // A run that lasts at least this long and ends while the window is not active is announced on
    // the desktop, for whoever works in another window meanwhile.
    static constexpr std::int64_t kNotifyAfterMs = 60'000;
    void SetNotifyAfterMs(std::int64_t ms) { notifyAfterMs_ = ms; }  // a test's shorter wait
    [[nodiscard]] bool Running() const { return running_; }
    // The totals behind the two size labels: a label changes only when its total does, and shows
    // whole mebibytes followed by " MByte".
    void SetSourceSize(std::int64_t value);
    void SetDestSize(std::int64_t value);
    // The two settings a run under way follows (the preview, the CPU pause), as their controls stand.
    [[nodiscard]] const LiveRunSettings& LiveSettings() const { return live_; }
    // The compressor attached to the selected codec item; nullptr for none.
    [[nodiscard]] TCompressor* SelectedCompressor() const;

    // The log page gains a line.
    void AppendLog(const QString& line);

    // Shows what the run has handed over since the last call (queued by the run's thread).
    Q_INVOKABLE void TakeRunEvents();

    TkvPageControl* PageControl = nullptr;
    QWidget* MainTabSheet = nullptr;
    QWidget* LogTabSheet = nullptr;
    TkvSpeedButton* kvSpeedButton1 = nullptr;
    TkvLabel* SourceLabel = nullptr;
    TkvSpeedButton* kvSpeedButton2 = nullptr;
    TkvLabel* DestLabel = nullptr;
    TkvLabel* CurrentSourceLabel = nullptr;
    TkvLabel* CurrentDestinationLabel = nullptr;
    TkvEdit* SourceDirEdit = nullptr;
    TkvEdit* DestDirEdit = nullptr;
    TkvButton* ConvertButton = nullptr;
    TkvSkinGauge* SceneGauge = nullptr;
    TkvSkinGauge* FileGauge = nullptr;
    TkvButton* kvButton1 = nullptr;
    QObject* kvActionList = nullptr;
    TkvAction* SelectSourceAction = nullptr;
    TkvAction* SelectDestAction = nullptr;
    TkvAction* ConvertAction = nullptr;
    TkvAction* CancelConvertAction = nullptr;
    SkinFrame* BusinessSkinForm = nullptr;  // the window's frame, when the skin draws it
    TkvLabel* SourceSizeLabel = nullptr;
    TkvLabel* DestSizeLabel = nullptr;
    PreviewArea* PreviewPaintBox = nullptr;
    TkvCheckBox* PreviewCheckBox = nullptr;
    TkvMemo* LogMemo = nullptr;
    QWidget* PropertiesTabSheet = nullptr;
    TkvCheckBox* SkipCheckBox = nullptr;
    TkvCheckBox* UseTimeStampCheckBox = nullptr;
    TkvValue* CPUPauseValue = nullptr;
    TkvCheckBox* RealtimeCheckBox = nullptr;
    QObject* ImageList = nullptr;
    TkvCheckBox* OneAVIPerDayCheckBox = nullptr;
    TkvLanguage* Language = nullptr;
    TkvGroupBox* RestartGroupBox = nullptr;
    TkvCheckBox* AutoRestartCheckBox = nullptr;
    TkvValue* PauseValue = nullptr;
    QTimer* RestartTimer = nullptr;
    QWidget* CodecTabSheet = nullptr;
    TkvComboBox* CodecComboBox = nullptr;
    TkvValue* FrameRateValue = nullptr;
    TkvValue* QualityValue = nullptr;
    // Opens the destination folder in the desktop's file manager (context menu of the destination
    // field and of the current AVI's label); disabled while that folder does not exist.
    QAction* OpenDestinationFolderAction = nullptr;

signals:
    // A run has returned and the window shows its end (the tests wait for it).
    void RunEnded();
    // A run that took long ended while the window was not active: the desktop was told `line`.
    void DesktopNotified(const QString& line);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A folder dropped on a folder field; the context menus that open the destination folder.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMainPage();
    void BuildCodecPage();
    void BuildPropertiesPage();
    void BuildLogPage();
    void BuildActions();
    void FormCreate();
    void FormCloseQuery();
    // A failure of a persisted control (a configuration write) goes to the log page, once per text.
    void ShowControlFailure(const std::string& message);

    void ShowRun(const RunDisplay& display);
    void ShowPreview(const QImage& picture);
    // The run's worker has returned: the window leaves the running state.
    void RunReturned();
    void SetRunControlsEnabled(bool enabled);

    LiveRunSettings live_;
    RunMailbox mailbox_{*this};
    std::jthread worker_;
    bool running_ = false;
    bool cancelRequested_ = false;
    bool closeWhenRunReturns_ = false;
    std::int64_t sourceSize_ = 0;
    std::int64_t destSize_ = 0;
    std::int64_t restartMs_ = -1;  // what the run that returns last asked for
    QElapsedTimer runTimer_;       // since the current or last run began
    std::int64_t notifyAfterMs_ = kNotifyAfterMs;
    // The current-file label before a run's listing showed its folders in it.
    QString sourceCaptionBefore_;
    QString sourceHintBefore_;
    QString runSource_;  // the source folder of the current or last run
    bool sourceMissing_ = false;
    std::int64_t filesListed_ = -1;  // scene archives the run found; -1 until it has listed them
    bool startupDone_ = false;
    std::set<std::string> shownFailures_;
};

}  // namespace camvex
