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
#include <QScreen>
#include <QSplitter>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "FrameworkComponent.h"
#include "TkvButton.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvLabel.h"
#include "TkvLanguage.h"
#include "TkvPanel.h"
#include "general/CommandLine.h"
#include "language/Language.h"

namespace camvex {
namespace {

constexpr int kClientWidth = 322;
constexpr int kClientHeight = 337;
constexpr int kLeftColumnMinWidth = 220;
constexpr int kRightColumnMinWidth = 100;
constexpr int kSplitterWidth = 3;
constexpr int kEditPanelHeight = 55;
constexpr int kButtonBarHeight = 41;
constexpr int kEditLeft = 8;
constexpr int kButtonWidth = 107;
constexpr int kButtonHeight = 25;

struct DialogMessages {
    int dirCreateAsk = -1;
    int createDirFailed = -1;
};

DialogMessages& Messages() {
    static DialogMessages messages;
    return messages;
}

// The registered text, or the built-in one when the unit has not started (a dialog in a test).
QString MessageText(int index, const char* builtIn) {
    if (index < 0) return QString::fromUtf8(builtIn);
    return QString::fromStdString(GetMessageText(index));
}

bool IsDirectory(const QString& path) {
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_directory(path.toStdString(), error);
}

bool CreateDirectoryPath(const QString& path) {
    if (path.isEmpty()) return false;
    std::error_code error;
    std::filesystem::create_directories(path.toStdString(), error);
    return !error && IsDirectory(path);
}

// The mounted volumes that hold files, the root first, then by mount point.
QList<QStorageInfo> Volumes() {
    QList<QStorageInfo> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady()) volumes.append(volume);
    }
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
    setAccessibleName(windowTitle());
    BuildComponents();
    FillDriveList();
    // FormCreate: the path text starts at the tree's current directory; nothing is accepted yet.
    ShowDirectory(QDir::currentPath());
    accepted_ = false;
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
    FinishLoading(this);
}

TSelectDirForm::~TSelectDirForm() {
    // The models signal while they are torn down; nothing may reach this half-destroyed dialog.
    if (folderModel_ != nullptr) folderModel_->disconnect(this);
    if (directoryListBox_ != nullptr && directoryListBox_->selectionModel() != nullptr)
        directoryListBox_->selectionModel()->disconnect(this);
    if (driveComboBox_ != nullptr) driveComboBox_->disconnect(this);
}

void TSelectDirForm::BuildComponents() {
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
    driveComboBox_->setAccessibleName(QStringLiteral("DriveComboBox"));
    driveLayout->addWidget(driveComboBox_);

    auto* treeLayout = new QVBoxLayout(kvPanel5_);
    treeLayout->setContentsMargins(2, 0, 2, 2);
    directoryListBox_ = new QTreeView(kvPanel5_);
    directoryListBox_->setObjectName(QStringLiteral("DirectoryListBox"));
    directoryListBox_->setAccessibleName(QStringLiteral("DirectoryListBox"));
    folderModel_ = new QFileSystemModel(this);
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setRootPath(QDir::rootPath());
    directoryListBox_->setModel(folderModel_);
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
    fileListBox_->setAccessibleName(QStringLiteral("FileListBox"));
    fileModel_ = new QFileSystemModel(this);
    fileModel_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    fileListBox_->setModel(fileModel_);
    fileLayout->addWidget(fileListBox_);
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
    splitter1_->setSizes({kLeftColumnMinWidth, kClientWidth - kLeftColumnMinWidth - kSplitterWidth});

    dirEdit_ = new TkvEdit(editPanel_, QStringLiteral("DirEdit"));
    dirEdit_->SetRemanent(false);
    selectedDirLabel_ = new TkvLabel(editPanel_, QStringLiteral("SelectedDirLabel"),
                                     QString::fromUtf8("Ausgewähltes Verzeichnis:"));
    selectedDirLabel_->move(kEditLeft, 6);
    selectedDirLabel_->setBuddy(dirEdit_);
    dirEdit_->setGeometry(kEditLeft, 24, kClientWidth - 2 * kEditLeft, 21);
    dirEdit_->setAccessibleName(selectedDirLabel_->text());

    okButton_ = new TkvButton(kvPanel7_, QStringLiteral("OKButton"), QStringLiteral("Ok"));
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    cancelButton_ = new TkvButton(kvPanel7_, QStringLiteral("CancelButton"), QStringLiteral("Cancel"));
    cancelButton_->setAutoDefault(false);
    okButton_->resize(kButtonWidth, kButtonHeight);
    cancelButton_->resize(kButtonWidth, kButtonHeight);

    kvLanguage_ = new TkvLanguage(this, QStringLiteral("kvLanguage"));
    kvBusinessSkinForm_ = new QObject(this);
    kvBusinessSkinForm_->setObjectName(QStringLiteral("kvBusinessSkinForm"));

    connect(driveComboBox_, &QComboBox::currentIndexChanged, this, [this] { DriveComboBoxChange(); });
    connect(directoryListBox_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { DirectoryListBoxChange(); });
    connect(okButton_, &QPushButton::clicked, this, [this] {
        // The Ok button closes the dialog whatever the answer; the handler only decides what it returns.
        setResult(QDialog::Accepted);
        OKButtonClick();
        done(QDialog::Accepted);
    });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelectDirForm::FillDriveList() {
    const QSignalBlocker blocker(driveComboBox_);
    driveComboBox_->clear();
    for (const QStorageInfo& volume : Volumes()) {
        const QString name = volume.displayName();
        const QString text = name.isEmpty() || name == volume.rootPath()
                                 ? volume.rootPath()
                                 : volume.rootPath() + QStringLiteral("  [") + name + QStringLiteral("]");
        driveComboBox_->addItem(text, volume.rootPath());
    }
}

void TSelectDirForm::DriveComboBoxChange() {
    const QString root = driveComboBox_->currentData().toString();
    if (!root.isEmpty()) ShowDirectory(root);
}

QString TSelectDirForm::TreeDirectory() const {
    const QModelIndex current = directoryListBox_->currentIndex();
    return current.isValid() ? folderModel_->filePath(current) : QDir::currentPath();
}

void TSelectDirForm::DirectoryListBoxChange() {
    const QString directory = TreeDirectory();
    dirEdit_->setText(directory);
    fileListBox_->setRootIndex(fileModel_->setRootPath(directory));
}

void TSelectDirForm::ShowDirectory(const QString& directory) {
    const QModelIndex index = folderModel_->index(directory);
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
    DirectoryListBoxChange();
}

void TSelectDirForm::Preselect(const QString& directory) {
    chosenDirectory_ = directory;
    ShowDirectory(directory);
}

void TSelectDirForm::OKButtonClick() {
    const QString typed = dirEdit_->text();
    if (IsDirectory(typed)) {
        chosenDirectory_ = typed;
        accepted_ = true;
        return;
    }
    const QString question =
        typed + QLatin1Char(' ') + MessageText(Messages().dirCreateAsk, "does not exist. Create it?");
    const auto answer =
        QMessageBox::question(this, windowTitle(), question,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) return;
    if (CreateDirectoryPath(typed)) {
        chosenDirectory_ = typed;
        accepted_ = true;
    } else {
        QMessageBox::information(this, windowTitle(),
                                 MessageText(Messages().createDirFailed, "Create failed"), QMessageBox::Ok);
    }
}

void TSelectDirForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TSelectDirForm::FormResize() {
    // The path text keeps equal margins; the buttons stay at the right of the bottom bar.
    dirEdit_->resize(editPanel_->width() - 2 * kEditLeft, dirEdit_->height());
    const int top = (kButtonBarHeight - kButtonHeight) / 2;
    cancelButton_->move(kvPanel7_->width() - kEditLeft - kButtonWidth, top);
    okButton_->move(cancelButton_->x() - kEditLeft - kButtonWidth, top);
}

bool SelectDirectory(QString& dir) {
    TSelectDirForm dialog;
    if (IsDirectory(dir)) dialog.Preselect(dir);
    dialog.exec();
    if (!dialog.Accepted()) return false;
    dir = dialog.ChosenDirectory();
    return true;
}

void SelectDirUnitStartUp() {
    Messages().dirCreateAsk = RegisterMessage(kDirCreateAskKey, "does not exist. Create it?");
    Messages().createDirFailed = RegisterMessage(kCreateDirFailedKey, "Create failed");
    // The language was selected before any message existed; applying it again gives the two questions
    // their translation too (otherwise they would stay English in a German window).
    if (ActiveLanguageIndex() >= 0) {
        try {
            SetLanguageIndex(ActiveLanguageIndex());
        } catch (const std::exception&) {
            // An unreadable language file leaves the built-in texts, as at the selection itself.
        }
    }
    if (FindCmdLineSwitch("ExportLanguage")) {
        // Loading the dialog has its language component write the dialog's texts.
        const auto dialog = std::make_unique<TSelectDirForm>();
    }
}

void SelectDirUnitShutDown() { Messages() = DialogMessages{}; }

}  // namespace camvex
