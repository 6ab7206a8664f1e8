// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's construction: its pages, controls, actions and their arrangement.

#include "TcamvexAVIForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "ActionPicture.h"
#include "FrameworkComponent.h"
#include "PreviewArea.h"
#include "ScreenReaderNames.h"
#include "Skin.h"
#include "SkinFrame.h"
#include "TkvAction.h"
#include "TkvButton.h"
#include "TkvCheckBox.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvGroupBox.h"
#include "TkvLabel.h"
#include "TkvLanguage.h"
#include "TkvMemo.h"
#include "TkvPageControl.h"
#include "TkvSkinGauge.h"
#include "TkvSpeedButton.h"
#include "TkvValue.h"
#include "WindowMessages.h"
#include "config/SettingsTable.h"
#include "startup/kvGeneral.h"

namespace camvex {
namespace {

// The client area's size in pixels; the page control's minimum size below is set from it, so each
// fixed geometry on the pages fits (the codec list on its page, for one, spans x 8 to 391 of 409).
constexpr int kClientWidth = 409;
constexpr int kClientHeight = 447;

// Builds a check box from one entry of the settings table: the table's initial value is ticked
// first and the box is marked remanent, so a value restored at start-up (StartupAction calls
// RestoreRemanentValues) can replace that default.
TkvCheckBox* MakeCheckBox(QWidget* page, const settings::BoolSetting& setting, QRect geometry) {
    auto* checkBox = new TkvCheckBox(page, setting.component, QString::fromUtf8(setting.caption));
    checkBox->setChecked(setting.initial);
    checkBox->SetRemanent(true);
    checkBox->setGeometry(geometry);
    return checkBox;
}

// Builds a value control from one entry of the settings table; the minimum and maximum are set
// before the initial value, so that value is given against the table's limits, not the control's
// earlier ones.
TkvValue* MakeValue(QWidget* page, const settings::IntegerSetting& setting, QPoint position) {
    auto* value = new TkvValue(page, setting.component, QString::fromUtf8(setting.caption));
    value->SetValueMin(setting.minimum);
    value->SetValueMax(setting.maximum);
    value->SetValue(setting.initial);
    value->SetValueUnit(QString::fromUtf8(setting.unit));
    value->move(position);
    return value;
}

// The label is moved first and then sized to its caption; a label created with an empty caption
// starts small and is sized again wherever its caption is later set.
TkvLabel* MakeLabel(QWidget* page, const char* name, const QString& caption, QPoint position) {
    auto* label = new TkvLabel(page, name, caption);
    label->move(position);
    label->adjustSize();
    return label;
}

}  // namespace

// Everything is built in a fixed order: pages, then actions, then the controls that bind to those
// actions, then the language and skin components, and only after all of them the loading step.
TcamvexAVIForm::TcamvexAVIForm(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("camvexAVIForm"));
    setWindowTitle(QStringLiteral("camvex AVI Converter"));
    InstallWindowAccessibility();
    // An icon already set for the application is kept; the program's own icon is used only when
    // there is none.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ProgramIcon());
    resize(kClientWidth, kClientHeight);

    PageControl = new TkvPageControl(this, QStringLiteral("PageControl"));
    // The controls stand where the arrangement puts them, so the client area never gets smaller than
    // that; the pages grow with the window and the log fills its page.
    PageControl->setMinimumSize(kClientWidth, kClientHeight);
    // With zero margins the page control takes the whole client area and grows with the window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl);
    MainTabSheet = PageControl->AddPage(QStringLiteral("MainTabSheet"), QStringLiteral("Main"));
    CodecTabSheet = PageControl->AddPage(QStringLiteral("CodecTabSheet"), QStringLiteral("Codec"));
    PropertiesTabSheet =
        PageControl->AddPage(QStringLiteral("PropertiesTabSheet"), QStringLiteral("Properties"));
    LogTabSheet = PageControl->AddPage(QStringLiteral("LogTabSheet"), QStringLiteral("Log"));

    // The actions must exist before the Main page is built, since its speed buttons and buttons
    // are bound to them through SetAction.
    BuildActions();
    BuildMainPage();
    BuildCodecPage();
    BuildPropertiesPage();
    BuildLogPage();

    Language = new TkvLanguage(this, QStringLiteral("Language"));
    BusinessSkinForm = new SkinFrame(this, QStringLiteral("BusinessSkinForm"));
    RestartTimer = new QTimer(this);
    RestartTimer->setObjectName(QStringLiteral("RestartTimer"));
    // Each timeout calls RestartTimerTimer, which stops the timer and triggers Convert, so a
    // restart happens once per interval that RunReturned sets.
    connect(RestartTimer, &QTimer::timeout, this, [this] { RestartTimerTimer(); });

    // Loading ends here: the persisted controls register, the language component exports and
    // translates. The four run labels are cleared only afterwards.
    FinishLoading(this);
    // The sizes start at 0 and SetSourceSize/SetDestSize change a label only when the total
    // changes, so after this clearing the size labels stay empty until a run reports a nonzero
    // byte count.
    for (TkvLabel* label : {SourceSizeLabel, DestSizeLabel, CurrentSourceLabel, CurrentDestinationLabel})
        label->SetCaption(QString());
    PageControl->setCurrentWidget(MainTabSheet);
    // Screen-reader names are given once the captions are final, and again after each language
    // import, because a translation changes the captions the names are drawn from.
    NameControlsForScreenReaders(this);
    Language->SetAfterImport([this](TkvLanguage&) {
        BusinessSkinForm->Translate();
        NameControlsForScreenReaders(this);
    });

    // The two settings a run reads afresh at every frame follow their controls at once.
    const auto followPreview = [this] { live_.preview.store(PreviewCheckBox->isChecked()); };
    const auto followPause = [this] { live_.cpuPauseMs.store(CPUPauseValue->Value()); };
    // Called once here so live_ matches the controls' initial state; the connections below only
    // fire on later changes.
    followPreview();
    followPause();
    connect(PreviewCheckBox, &QCheckBox::toggled, this, followPreview);
    connect(CPUPauseValue, &TkvValue::valueChanged, this, followPause);
    // Failures of persisted controls go to ShowControlFailure, which writes each distinct text
    // once to the log page.
    SetFrameworkErrorHandler([this](const std::string& message) { ShowControlFailure(message); });
    // Last step: the skin is applied and the start-up message is posted, so StartupAction runs
    // from the event loop after construction.
    FormCreate();
}

TcamvexAVIForm::~TcamvexAVIForm() {
    // A run still working (the owner did not wait for it) is stopped and waited for before anything
    // it reports to goes.
    if (worker_.joinable()) {
        // The worker's lambda captures this and posts to mailbox_, so it has to end before those
        // members go.
        worker_.request_stop();
        worker_.join();
    }
    // Stopped so a pending restart cannot trigger Convert on a window being destroyed.
    RestartTimer->stop();
    // The controls write their pending values as they go; the log page goes with them, so a failing
    // write goes to the framework's own report instead.
    SetFrameworkErrorHandler({});
    // The page control and every control on it are destroyed here, while the error handler is
    // already empty and the form's own members still exist, instead of later by the QWidget base
    // destructor.
    delete PageControl;
}

void TcamvexAVIForm::BuildActions() {
    // Plain objects that serve only as the named parent of the actions; the form owns them.
    kvActionList = new QObject(this);
    kvActionList->setObjectName(QStringLiteral("kvActionList"));
    ImageList = new QObject(this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    // One icon is shared by the two folder-picking actions.
    const QIcon folder(FolderPicture());

    SelectSourceAction = new TkvAction(kvActionList, QStringLiteral("SelectSourceAction"),
                                       QStringLiteral("SelectSourceAction"));
    SelectSourceAction->setIcon(folder);
    SelectDestAction =
        new TkvAction(kvActionList, QStringLiteral("SelectDestAction"), QStringLiteral("SelectDestAction"));
    SelectDestAction->setIcon(folder);
    ConvertAction = new TkvAction(kvActionList, QStringLiteral("ConvertAction"), QStringLiteral("Convert"));
    CancelConvertAction =
        new TkvAction(kvActionList, QStringLiteral("CancelConvertAction"), QStringLiteral("Cancel"));

    connect(SelectSourceAction, &QAction::triggered, this, [this] { SelectSourceActionExecute(); });
    connect(SelectDestAction, &QAction::triggered, this, [this] { SelectDestActionExecute(); });
    connect(ConvertAction, &QAction::triggered, this, [this] { ConvertActionExecute(); });
    connect(CancelConvertAction, &QAction::triggered, this, [this] { CancelConvertActionExecute(); });
    // Cancel has nothing to stop until a run starts.
    CancelConvertAction->setEnabled(false);
}

void TcamvexAVIForm::BuildMainPage() {
    QWidget* page = MainTabSheet;
    SourceLabel = MakeLabel(page, "SourceLabel", QStringLiteral("Source Directory"), {10, 12});
    SourceDirEdit = new TkvEdit(page, QStringLiteral("SourceDirEdit"));
    SourceDirEdit->SetRemanent(true);
    SourceDirEdit->setGeometry(10, 26, 300, 20);
    // The label's mnemonic moves the focus to the field it names.
    SourceLabel->setBuddy(SourceDirEdit);
    kvSpeedButton1 = new TkvSpeedButton(page, QStringLiteral("kvSpeedButton1"));
    kvSpeedButton1->SetAction(SelectSourceAction);
    kvSpeedButton1->setGeometry(316, 22, 24, 24);

    DestLabel = MakeLabel(page, "DestLabel", QStringLiteral("Destination Directory"), {10, 50});
    DestDirEdit = new TkvEdit(page, QStringLiteral("DestDirEdit"));
    DestDirEdit->SetRemanent(true);
    DestDirEdit->setGeometry(10, 64, 300, 20);
    DestLabel->setBuddy(DestDirEdit);
    // A folder from the file manager may be dropped on either field.
    for (TkvEdit* edit : {SourceDirEdit, DestDirEdit}) edit->installEventFilter(this);
    // The action carries its folder in its data; eventFilter sets that data and the enabled state
    // just before each context menu shows, and the trigger opens that stored path.
    OpenDestinationFolderAction = new QAction(QStringLiteral("Open destination folder"), this);
    OpenDestinationFolderAction->setObjectName(QStringLiteral("OpenDestinationFolderAction"));
    connect(OpenDestinationFolderAction, &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(OpenDestinationFolderAction->data().toString()));
    });
    kvSpeedButton2 = new TkvSpeedButton(page, QStringLiteral("kvSpeedButton2"));
    kvSpeedButton2->SetAction(SelectDestAction);
    kvSpeedButton2->setGeometry(316, 60, 24, 24);

    ConvertButton = new TkvButton(page, QStringLiteral("ConvertButton"));
    ConvertButton->SetAction(ConvertAction);
    ConvertButton->setGeometry(10, 108, 150, 25);
    kvButton1 = new TkvButton(page, QStringLiteral("kvButton1"));
    kvButton1->SetAction(CancelConvertAction);
    // Cancel sits right of Convert (10 + 150 = 160), and RunReturned moves the focus from it to
    // Convert when a run ends.
    kvButton1->setGeometry(160, 108, 150, 25);

    SceneGauge = new TkvSkinGauge(page, QStringLiteral("SceneGauge"));
    SceneGauge->setFormat(GaugePercentFormat());
    // The hints say what the bars count; screen readers name the gauges by them.
    SceneGauge->setToolTip(QStringLiteral("Frames of the current file"));
    SceneGauge->setGeometry(10, 169, 249, 20);
    // Empty until SetSourceSize sees a changed total; it stands right of the scene gauge, whose
    // width ends at x 259.
    SourceSizeLabel = MakeLabel(page, "SourceSizeLabel", QString(), {268, 171});
    FileGauge = new TkvSkinGauge(page, QStringLiteral("FileGauge"));
    FileGauge->setFormat(GaugePercentFormat());
    FileGauge->setToolTip(QStringLiteral("Scene files"));
    FileGauge->setGeometry(10, 191, 249, 20);
    DestSizeLabel = MakeLabel(page, "DestSizeLabel", QString(), {268, 191});

    CurrentSourceLabel = MakeLabel(page, "CurrentSourceLabel", QStringLiteral("Source filname"), {10, 218});
    CurrentDestinationLabel =
        MakeLabel(page, "CurrentDestinationLabel", QStringLiteral("Destination filename"), {10, 236});
    // Filtered for its context menu only: it is no TkvEdit, so the drop handling in eventFilter
    // passes it by.
    CurrentDestinationLabel->installEventFilter(this);

    PreviewCheckBox = MakeCheckBox(page, settings::kPreview, {10, 254, 150, 25});
    PreviewPaintBox = new PreviewArea(page, QStringLiteral("PreviewPaintBox"));
    PreviewPaintBox->setGeometry(10, 284, 160, 120);
    PreviewPaintBox->setToolTip(QStringLiteral("Preview of the last written frame"));
}

void TcamvexAVIForm::BuildCodecPage() {
    QWidget* page = CodecTabSheet;
    // Left empty here; StartupAction fills it with the installed compressors before the stored
    // codec text is restored.
    CodecComboBox = new TkvComboBox(page, QStringLiteral("CodecComboBox"));
    CodecComboBox->SetRemanent(true);
    CodecComboBox->setMaxVisibleItems(8);
    CodecComboBox->setGeometry(8, 20, 383, 20);
    FrameRateValue = MakeValue(page, settings::kFrameRate, {10, 66});
    QualityValue = MakeValue(page, settings::kQuality, {10, 136});
}

void TcamvexAVIForm::BuildPropertiesPage() {
    QWidget* page = PropertiesTabSheet;
    SkipCheckBox = MakeCheckBox(page, settings::kSkipExisting, {10, 8, 350, 25});
    UseTimeStampCheckBox = MakeCheckBox(page, settings::kUseTimeStamp, {10, 41, 350, 25});
    RealtimeCheckBox = MakeCheckBox(page, settings::kRealtime, {10, 73, 350, 25});
    OneAVIPerDayCheckBox = MakeCheckBox(page, settings::kOneAviPerDay, {10, 106, 350, 25});
    RestartGroupBox = new TkvGroupBox(page, QStringLiteral("RestartGroupBox"),
                                      QStringLiteral("Automatic restart of conversion"));
    RestartGroupBox->setGeometry(10, 148, 350, 127);
    // Positions in the group box are relative to the box, not to the page.
    AutoRestartCheckBox = MakeCheckBox(RestartGroupBox, settings::kAutoRestart, {10, 28, 329, 25});
    PauseValue = MakeValue(RestartGroupBox, settings::kRestartPause, {12, 58});
    CPUPauseValue = MakeValue(page, settings::kCpuPause, {10, 287});
}

void TcamvexAVIForm::BuildLogPage() {
    LogMemo = new TkvMemo(LogTabSheet, QStringLiteral("LogMemo"));
    // Only the window writes to the log, through AppendLog.
    LogMemo->setReadOnly(true);
    auto* layout = new QVBoxLayout(LogTabSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LogMemo);
}

void TcamvexAVIForm::FormCreate() {
    // No skin description: the window keeps the look it has. The skin draws the frame unless it says
    // it does not.
    LoadSkin(SkinIniFileName());
    BusinessSkinForm->SetDrawn(SkinDrawsFrames());
    // Posted, not called, so StartupAction runs only once the event loop takes the message;
    // event() consumes it.
    QCoreApplication::postEvent(this, new QEvent(kStartupMessage));
}

bool TcamvexAVIForm::event(QEvent* event) {
    if (event->type() == kStartupMessage) {
        StartupAction();
        return true;
    }
    return QWidget::event(event);
}

void TcamvexAVIForm::closeEvent(QCloseEvent* event) {
    // Asks for a cancel in every case; SetCancelRequested asks the worker to stop only while a run
    // is under way.
    FormCloseQuery();
    if (running_) {
        // The run stops after its current source frame; the window closes when it has returned.
        closeWhenRunReturns_ = true;
        event->ignore();
        return;
    }
    // A close deferred above reaches here through the close() in RunReturned, when running_ is
    // already false.
    event->accept();
}

namespace {

// The folder a drop carries: the first of its items when that is a local folder; empty otherwise.
QString DroppedFolder(const QMimeData* data) {
    // Only the first dragged item counts; several items with a folder first still give that
    // folder.
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) return {};
    const QUrl& url = data->urls().constFirst();
    if (!url.isLocalFile()) return {};
    const QFileInfo folder(url.toLocalFile());
    // A file gives an empty string; a folder path such as /tmp/a/../b comes back cleaned as
    // /tmp/b.
    return folder.isDir() ? QDir::cleanPath(folder.absoluteFilePath()) : QString();
}

}  // namespace

bool TcamvexAVIForm::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<TkvEdit*>(watched);
    // A field disabled during a run (SetRunControlsEnabled(false)) is no folder field, so nothing
    // can be dropped on it then.
    const bool folderField =
        edit != nullptr && (edit == SourceDirEdit || edit == DestDirEdit) && edit->isEnabled();
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // Accepted only when a folder is carried, so the cursor shows a refusal over the field
            // for files and text.
            if (folderField && !DroppedFolder(static_cast<QDropEvent*>(event)->mimeData()).isEmpty()) {
                static_cast<QDropEvent*>(event)->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::Drop:
            if (folderField) {
                auto* drop = static_cast<QDropEvent*>(event);
                const QString folder = DroppedFolder(drop->mimeData());
                // The drop is still consumed, so the line edit does not insert the dropped text
                // itself.
                if (folder.isEmpty()) return true;  // a file or a text is no folder: nothing changes
                edit->setText(folder);
                drop->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::ContextMenu:
            if (watched == DestDirEdit || watched == CurrentDestinationLabel) {
                // The current AVI's folder for its label, the destination field's folder for the field.
                const QString tip = CurrentDestinationLabel->toolTip();
                // The label's hint holds the current AVI's full path (ShowRun sets it), so its
                // absolutePath is the AVI's folder; with no hint the destination field's text is
                // used.
                const QString folder = watched == CurrentDestinationLabel && !tip.isEmpty()
                                           ? QFileInfo(tip).absolutePath()
                                           : DestDirEdit->text();
                OpenDestinationFolderAction->setData(folder);
                // Disabled when the folder does not exist, including an empty path.
                OpenDestinationFolderAction->setEnabled(QFileInfo(folder).isDir());
                // Either menu is owned here and deleted when exec returns; the field's standard
                // menu keeps its editing entries.
                std::unique_ptr<QMenu> menu(watched == DestDirEdit ? DestDirEdit->createStandardContextMenu()
                                                                   : new QMenu(this));
                // The new menu for the label starts empty, so it gets no leading separator.
                if (!menu->isEmpty()) menu->addSeparator();
                menu->addAction(OpenDestinationFolderAction);
                menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Called from closeEvent, so a close during a run cancels it.
void TcamvexAVIForm::FormCloseQuery() { SetCancelRequested(true); }

// A screen reader hears the new line: the text control reports it as inserted text.
void TcamvexAVIForm::AppendLog(const QString& line) { LogMemo->appendPlainText(line); }

void TcamvexAVIForm::ShowControlFailure(const std::string& message) {
    // insert reports false for a text already in the set, so a control failing the same way again
    // adds no further line for the life of the window.
    if (shownFailures_.insert(message).second) AppendLog(QString::fromStdString(message));
}

}  // namespace camvex
