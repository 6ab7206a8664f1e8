// SPDX-License-Identifier: GPL-3.0-or-later
#include "SelectDirForm.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "FrameworkComponent.h"
#include "ScreenReaderNames.h"
#include "Skin.h"
#include "SkinFrame.h"
#include "TkvButton.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvLabel.h"
#include "TkvLanguage.h"
#include "TkvPanel.h"
#include "WindowMessages.h"
#include "base/CommandLine.h"
#include "language/Language.h"

namespace camvex {
namespace {

// The dialog's client size in pixels; the constructor resizes to it, and the splitter's starting
// sizes and the path text's first width are taken from its width.
constexpr int kClientWidth = 322;
constexpr int kClientHeight = 337;
// Minimum widths of the two splitter columns; the splitter keeps either column from collapsing
// below them.
constexpr int kLeftColumnMinWidth = 220;
constexpr int kRightColumnMinWidth = 100;
constexpr int kSplitterWidth = 3;
// Fixed heights of the path-text panel and the bottom button bar; the top area, added with stretch
// 1, takes every other pixel.
constexpr int kEditPanelHeight = 55;
constexpr int kButtonBarHeight = 41;
// The left margin of the path text, also used as its right margin, the gap between the two buttons
// and the button bar's right margin.
constexpr int kEditLeft = 8;
constexpr int kButtonWidth = 107;
constexpr int kButtonHeight = 25;

// Indexes of the registered messages, -1 until SelectDirUnitStartUp registers them; each is passed
// to RegisteredText together with its English text.
struct DialogMessages {
    int dirCreateAsk = -1;
    int createDirFailed = -1;
    int folders = -1;
    int files = -1;
    int volumes = -1;
    int yes = -1;
    int no = -1;
    int cancel = -1;
};

// One set for every dialog, kept in a function-local static; SelectDirUnitShutDown resets all of
// it to -1.
DialogMessages& Messages() {
    static DialogMessages messages;
    return messages;
}

// The error_code overload makes a missing or unreadable path yield false instead of throwing; an
// empty path is false at once.
bool IsDirectory(const QString& path) {
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_directory(path.toStdString(), error);
}

// A typed path that is not absolute is taken below the user's home folder ("~" stands for it too), so
// what is created, returned and stored never depends on the folder the program was started in.
QString AbsoluteAgainstHome(const QString& typed) {
    // Examples traced: "~" gives the home folder, "~/Videos" and "Videos" both give Videos below
    // the home folder, "/tmp/x" stays as it is and an empty text stays empty.
    if (typed.isEmpty() || QDir::isAbsolutePath(typed)) return typed;
    QString relative = typed;
    if (relative == QLatin1String("~"))
        relative.clear();
    else if (relative.startsWith(QLatin1String("~/")))
        relative = relative.mid(2);
    return relative.isEmpty() ? QDir::homePath() : QDir::home().absoluteFilePath(relative);
}

bool CreateDirectoryPath(const QString& path) {
    if (path.isEmpty()) return false;
    std::error_code error;
    std::filesystem::create_directories(path.toStdString(), error);
    // Success needs both no error and a directory at the path afterwards, so a plain file already
    // standing at the path counts as a failure.
    return !error && IsDirectory(path);
}

// The mounted volumes that hold files, the root first, then by mount point.
QList<QStorageInfo> Volumes() {
    QList<QStorageInfo> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are not valid or not ready are left out of the list.
        if (volume.isValid() && volume.isReady()) volumes.append(volume);
    }
    // The root volume sorts before all others; the rest go by rootPath in string order, e.g. "/",
    // "/boot", "/home".
    std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
        if (a.isRoot() != b.isRoot()) return a.isRoot();
        return a.rootPath() < b.rootPath();
    });
    return volumes;
}

}  // namespace

TSelectDirForm::TSelectDirForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SelectDirForm"));
    setWindowTitle(QStringLiteral("Select Directory"));
    // Order of set-up: components, then the drive list, then the current folder, which fills the
    // path text and file list through DirectoryListBoxChange.
    BuildComponents();
    FillDriveList();
    // FormCreate: the path text starts at the tree's current directory; nothing is accepted yet.
    ShowDirectory(QDir::currentPath());
    // Reset after ShowDirectory, so only Ok can set it.
    accepted_ = false;
    resize(kClientWidth, kClientHeight);
    // The skin's frame goes around the client area, which keeps its size.
    kvBusinessSkinForm_->SetDrawn(SkinDrawsFrames());
    // Centred on the primary screen's available area; with no screen the position is left as it
    // is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    FinishLoading(this);
    // Named from the captions the controls hold after FinishLoading.
    NameForScreenReaders();
    // Keyboard users start in the folder tree: the first arrow moves between folders, not volumes.
    directoryListBox_->setFocus();
}

TSelectDirForm::~TSelectDirForm() {
    // The models signal while they are torn down; nothing may reach this half-destroyed dialog.
    if (folderModel_ != nullptr) folderModel_->disconnect(this);
    if (directoryListBox_ != nullptr && directoryListBox_->selectionModel() != nullptr)
        directoryListBox_->selectionModel()->disconnect(this);
    if (driveComboBox_ != nullptr) driveComboBox_->disconnect(this);
}

void TSelectDirForm::BuildComponents() {
    // Three stacked panels: the browsing area, the path text and the button bar.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    kvPanel1_ = new TkvPanel(this, QStringLiteral("kvPanel1"));
    editPanel_ = new TkvPanel(this, QStringLiteral("EditPanel"));
    editPanel_->setFixedHeight(kEditPanelHeight);
    kvPanel7_ = new TkvPanel(this, QStringLiteral("kvPanel7"));
    kvPanel7_->setFixedHeight(kButtonBarHeight);
    outer->addWidget(kvPanel1_, 1);
    outer->addWidget(editPanel_);
    outer->addWidget(kvPanel7_);

    // The top area: the drive list above the folder tree on the left, the plain files on the right.
    auto* topLayout = new QHBoxLayout(kvPanel1_);
    topLayout->setContentsMargins(0, 0, 0, 0);
    splitter1_ = new QSplitter(Qt::Horizontal, kvPanel1_);
    splitter1_->setObjectName(QStringLiteral("Splitter1"));
    splitter1_->setHandleWidth(kSplitterWidth);
    splitter1_->setChildrenCollapsible(false);
    topLayout->addWidget(splitter1_);

    kvPanel3_ = new TkvPanel(splitter1_, QStringLiteral("kvPanel3"));
    kvPanel3_->setMinimumWidth(kLeftColumnMinWidth);
    auto* leftLayout = new QVBoxLayout(kvPanel3_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    kvPanel4_ = new TkvPanel(kvPanel3_, QStringLiteral("kvPanel4"));
    kvPanel5_ = new TkvPanel(kvPanel3_, QStringLiteral("kvPanel5"));
    leftLayout->addWidget(kvPanel4_);
    leftLayout->addWidget(kvPanel5_, 1);

    auto* driveLayout = new QVBoxLayout(kvPanel4_);
    driveLayout->setContentsMargins(2, 2, 2, 2);
    // A framework combo box that persists nothing: its items are this machine's volumes, which no
    // language file may replace (a standard combo box's items take part in translation).
    auto* driveComboBox = new TkvComboBox(kvPanel4_, QStringLiteral("DriveComboBox"));
    driveComboBox->SetRemanent(false);
    driveComboBox_ = driveComboBox;
    driveLayout->addWidget(driveComboBox_);

    auto* treeLayout = new QVBoxLayout(kvPanel5_);
    treeLayout->setContentsMargins(2, 0, 2, 2);
    directoryListBox_ = new QTreeView(kvPanel5_);
    directoryListBox_->setObjectName(QStringLiteral("DirectoryListBox"));
    // The folder model shows only directories and drives and is rooted at the file-system root so
    // the whole tree can be reached; the separate file model below lists plain files and is
    // re-rooted each time the folder changes.
    folderModel_ = new QFileSystemModel(this);
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setRootPath(QDir::rootPath());
    directoryListBox_->setModel(folderModel_);
    // Only the name column stays visible; the model's other columns are hidden.
    for (int column = 1; column < folderModel_->columnCount(); ++column)
        directoryListBox_->hideColumn(column);
    directoryListBox_->header()->hide();
    treeLayout->addWidget(directoryListBox_);

    kvPanel6_ = new TkvPanel(splitter1_, QStringLiteral("kvPanel6"));
    kvPanel6_->setMinimumWidth(kRightColumnMinWidth);
    auto* fileLayout = new QVBoxLayout(kvPanel6_);
    fileLayout->setContentsMargins(0, 2, 2, 2);
    fileListBox_ = new QListView(kvPanel6_);
    fileListBox_->setObjectName(QStringLiteral("FileListBox"));
    fileModel_ = new QFileSystemModel(this);
    fileModel_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    fileListBox_->setModel(fileModel_);
    fileLayout->addWidget(fileListBox_);
    // On a resize the file column takes all the change and the folder column keeps its width.
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
    // The folder column starts at its minimum width and the file column takes the rest of the
    // client width less the splitter handle.
    splitter1_->setSizes({kLeftColumnMinWidth, kClientWidth - kLeftColumnMinWidth - kSplitterWidth});

    dirEdit_ = new TkvEdit(editPanel_, QStringLiteral("DirEdit"));
    dirEdit_->SetRemanent(false);
    selectedDirLabel_ = new TkvLabel(editPanel_, QStringLiteral("SelectedDirLabel"),
                                     QString::fromUtf8("Ausgewähltes Verzeichnis:"));
    selectedDirLabel_->move(kEditLeft, 6);
    // The buddy link is what NameControlsForScreenReaders uses to name the path text by this
    // label's text.
    selectedDirLabel_->setBuddy(dirEdit_);
    // Only the starting geometry; FormResize keeps the width matched to the panel afterwards.
    dirEdit_->setGeometry(kEditLeft, 24, kClientWidth - 2 * kEditLeft, 21);

    okButton_ = new TkvButton(kvPanel7_, QStringLiteral("OKButton"), QStringLiteral("Ok"));
    // Enter in the dialog presses Ok; Cancel is not auto-default, so focusing it does not make it
    // the default button.
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    cancelButton_ = new TkvButton(kvPanel7_, QStringLiteral("CancelButton"), QStringLiteral("Cancel"));
    cancelButton_->setAutoDefault(false);
    okButton_->resize(kButtonWidth, kButtonHeight);
    cancelButton_->resize(kButtonWidth, kButtonHeight);

    kvLanguage_ = new TkvLanguage(this, QStringLiteral("kvLanguage"));
    kvBusinessSkinForm_ = new SkinFrame(this, QStringLiteral("kvBusinessSkinForm"));

    // The lambdas use this as their context; the destructor also disconnects the models, the
    // tree's selection model and the drive list before the children go.
    connect(driveComboBox_, &QComboBox::currentIndexChanged, this, [this] { DriveComboBoxChange(); });
    // currentChanged follows clicks, keys and the setCurrentIndex in ShowDirectory alike.
    connect(directoryListBox_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { DirectoryListBoxChange(); });
    connect(okButton_, &QPushButton::clicked, this, [this] {
        // An existing or created folder, or Cancel to the question, closes the dialog; No or a failed
        // creation leaves it open for another choice.
        if (OKButtonClick()) done(accepted_ ? QDialog::Accepted : QDialog::Rejected);
    });
    // The tree fills in as the file system answers; each folder that arrives can move the selected one,
    // so it is brought into view again until the user moves.
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (!scrollPending_) return;
        const QModelIndex current = directoryListBox_->currentIndex();
        if (current.isValid()) directoryListBox_->scrollTo(current, QAbstractItemView::PositionAtCenter);
    });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelectDirForm::FillDriveList() {
    // Blocked so that filling the list does not call DriveComboBoxChange and move the tree to the
    // first volume.
    const QSignalBlocker blocker(driveComboBox_);
    driveComboBox_->clear();
    for (const QStorageInfo& volume : Volumes()) {
        const QString name = volume.displayName();
        // The text is the root path alone, or with the volume's name in brackets, e.g. "/media/usb
        // [STICK]"; the item data always holds the root path, which ShowDirectory finds with
        // findData.
        const QString text = name.isEmpty() || name == volume.rootPath()
                                 ? volume.rootPath()
                                 : volume.rootPath() + QStringLiteral("  [") + name + QStringLiteral("]");
        driveComboBox_->addItem(text, volume.rootPath());
    }
}

void TSelectDirForm::DriveComboBoxChange() {
    const QString root = driveComboBox_->currentData().toString();
    // No current item gives empty data, which is ignored.
    if (!root.isEmpty()) ShowDirectory(root);
}

QString TSelectDirForm::TreeDirectory() const {
    const QModelIndex current = directoryListBox_->currentIndex();
    // With nothing selected it falls back to the process's current folder.
    return current.isValid() ? folderModel_->filePath(current) : QDir::currentPath();
}

void TSelectDirForm::NameForScreenReaders() {
    NameControlsForScreenReaders(this);
    // The three controls with no caption get fixed names after the general pass; NameScrollParts
    // then runs again so their scroll bars and the drive list's pop-up take these names.
    driveComboBox_->setAccessibleName(RegisteredText(Messages().volumes, "Volumes"));
    directoryListBox_->setAccessibleName(RegisteredText(Messages().folders, "Folders"));
    fileListBox_->setAccessibleName(RegisteredText(Messages().files, "Files"));
    NameScrollParts(this);
}

void TSelectDirForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Set on each show: from now on every folder the tree loads re-centres the current one, until
    // the user moves in the tree.
    scrollPending_ = true;
    const QModelIndex current = directoryListBox_->currentIndex();
    if (current.isValid()) directoryListBox_->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

void TSelectDirForm::DirectoryListBoxChange() {
    // A folder the user picks ends the bringing into view of the preselected one.
    if (isVisible() && directoryListBox_->hasFocus()) scrollPending_ = false;
    const QString directory = TreeDirectory();
    dirEdit_->setText(directory);
    // setRootPath starts loading that folder and returns its index, which the list takes as its
    // root, so the list shows that folder's files.
    fileListBox_->setRootIndex(fileModel_->setRootPath(directory));
}

void TSelectDirForm::ShowDirectory(const QString& directory) {
    const QModelIndex index = folderModel_->index(directory);
    // A path the folder model gives no index for leaves the tree, the path text and the drive list
    // unchanged.
    if (!index.isValid()) return;
    directoryListBox_->setCurrentIndex(index);
    directoryListBox_->expand(index);
    directoryListBox_->scrollTo(index);
    // The drive list follows the volume that holds the folder.
    const int drive = driveComboBox_->findData(QStorageInfo(directory).rootPath());
    if (drive >= 0) {
        const QSignalBlocker blocker(driveComboBox_);
        driveComboBox_->setCurrentIndex(drive);
    }
    // Called directly because setCurrentIndex on the index that is already current emits no
    // currentChanged; this keeps the text and the file list in step either way.
    DirectoryListBoxChange();
}

void TSelectDirForm::Preselect(const QString& directory) {
    // ChosenDirectory reports this even when the dialog is cancelled; SelectDirectory reads it
    // only after Accepted.
    chosenDirectory_ = directory;
    ShowDirectory(directory);
}

bool TSelectDirForm::OKButtonClick() {
    const QString typed = AbsoluteAgainstHome(dirEdit_->text());
    // The absolute form is written back, so the user sees the folder that will be created or
    // returned.
    if (typed != dirEdit_->text()) dirEdit_->setText(typed);
    if (IsDirectory(typed)) {
        chosenDirectory_ = typed;
        accepted_ = true;
        return true;
    }
    const QString question =
        typed + QLatin1Char(' ') + RegisteredText(Messages().dirCreateAsk, "does not exist. Create it?");
    QMessageBox box(QMessageBox::Question, windowTitle(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    // The buttons speak the window's language (Qt's own texts would stay English).
    box.button(QMessageBox::Yes)->setText(RegisteredText(Messages().yes, "Yes"));
    box.button(QMessageBox::No)->setText(RegisteredText(Messages().no, "No"));
    box.button(QMessageBox::Cancel)->setText(RegisteredText(Messages().cancel, "Cancel"));
    const int answer = box.exec();
    // No keeps the dialog open; any answer other than No or Yes, such as Cancel, returns true with
    // accepted_ still false, so the dialog closes as rejected.
    if (answer == QMessageBox::No) return false;
    if (answer != QMessageBox::Yes) return true;
    if (CreateDirectoryPath(typed)) {
        chosenDirectory_ = typed;
        accepted_ = true;
        return true;
    }
    // A failed creation is reported and the dialog stays open.
    QMessageBox::information(this, windowTitle(), RegisteredText(Messages().createDirFailed, "Create failed"),
                             QMessageBox::Ok);
    return false;
}

void TSelectDirForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TSelectDirForm::FormResize() {
    // The path text keeps equal margins; the buttons stay at the right of the bottom bar.
    dirEdit_->resize(editPanel_->width() - 2 * kEditLeft, dirEdit_->height());
    // Worked numbers at a bar width of 322: top is (41 - 25) / 2 = 8, Cancel sits at x = 322 - 8 -
    // 107 = 207 and Ok at 207 - 8 - 107 = 92.
    const int top = (kButtonBarHeight - kButtonHeight) / 2;
    cancelButton_->move(kvPanel7_->width() - kEditLeft - kButtonWidth, top);
    okButton_->move(cancelButton_->x() - kEditLeft - kButtonWidth, top);
}

bool SelectDirectory(QString& dir) {
    TSelectDirForm dialog;
    // A dir that is not an existing directory is not preselected; the dialog then opens at the
    // folder the constructor showed.
    if (IsDirectory(dir)) dialog.Preselect(dir);
    dialog.exec();
    if (!dialog.Accepted()) return false;
    // The path as OKButtonClick stored it, made absolute against the home folder.
    dir = dialog.ChosenDirectory();
    return true;
}

void SelectDirUnitStartUp() {
    // Each message is registered with its key and English text; the returned indexes are what
    // RegisteredText is given later.
    Messages().dirCreateAsk = RegisterMessage(kDirCreateAskKey, "does not exist. Create it?");
    Messages().createDirFailed = RegisterMessage(kCreateDirFailedKey, "Create failed");
    Messages().folders = RegisterMessage(kFoldersKey, "Folders");
    Messages().files = RegisterMessage(kFilesKey, "Files");
    Messages().volumes = RegisterMessage(kVolumesKey, "Volumes");
    Messages().yes = RegisterMessage(kYesKey, "Yes");
    Messages().no = RegisterMessage(kNoKey, "No");
    Messages().cancel = RegisterMessage(kCancelKey, "Cancel");
    ReapplyActiveLanguage();
    if (FindCmdLineSwitch("ExportLanguage")) {
        // Loading the dialog has its language component write the dialog's texts.
        const auto dialog = std::make_unique<TSelectDirForm>();
    }
}

// Back to all -1, as before start-up.
void SelectDirUnitShutDown() { Messages() = DialogMessages{}; }

}  // namespace camvex
