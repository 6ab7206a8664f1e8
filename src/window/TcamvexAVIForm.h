// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: every setting of the conversion on four pages ("Main", "Codec", "Properties",
// "Log"), the progress of a run, and the actions that start and stop the run and pick the two folders.
// Shortly after it is shown (a posted start-up message) it fills its codec list, lets the persisted
// controls restore their values, fills in default folders and, with the switch "Start", converts.
//
// The run happens on the GUI thread inside ConvertActionExecute; it lets the window handle its pending
// messages between frames, so Cancel, closing the window, a settings change and the restart timer
// arrive in the middle of a run. Closing only hides the window and asks the run to stop; the window is
// destroyed by its owner after the run has returned.

#include <QEvent>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

class QTimer;
class QComboBox;

namespace camvex {

class ConversionRun;
class PreviewArea;
class QtOverlayCanvas;
class QtTimeFormatter;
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
class FormConversionSettings;
class FormConversionView;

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
    [[nodiscard]] bool Running() const { return running_; }
    // The compressor attached to the selected codec item; nullptr for none.
    [[nodiscard]] TCompressor* SelectedCompressor() const;

    // The log page gains a line.
    void AppendLog(const QString& line);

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
    QObject* BusinessSkinForm = nullptr;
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

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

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

    std::unique_ptr<FormConversionSettings> settings_;
    std::unique_ptr<FormConversionView> view_;
    std::unique_ptr<QtOverlayCanvas> canvas_;
    std::unique_ptr<QtTimeFormatter> timeFormatter_;
    std::unique_ptr<ConversionRun> run_;
    bool running_ = false;
    bool startupDone_ = false;
    std::set<std::string> shownFailures_;
};

}  // namespace camvex
