/*
 * Provides three lists for choosing a file (drives, folders, the files of one folder) and helpers
 * for window sizes and places. Folders go through Clean before they are stored or compared, so
 * plain string comparison works. A drive or folder change first tests that the folder can be read,
 * then updates state and list, then emits Change; on failure the user is told and the old choice
 * stays. None of the three widgets calls another, so whoever owns them has to carry a change from
 * one to the next.
 */
#include "ui/FileLists.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ui/WinOps.h"

namespace dorv::ui {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPx = 10;

// The folder list draws each folder indented by its depth, like a tree.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    o.rect.adjust(index.data(kDepthRole).toInt() * kIndentPx, 0, 0, 0);
    QStyledItemDelegate::paint(painter, o, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The width grows by the same shift that paint applies, 30 px at depth 3, so that the list
    // reserves room for indented names.
    s.rwidth() += index.data(kDepthRole).toInt() * kIndentPx;
    return s;
  }
};

// True when `inner` is `outer` or lies below it.
bool LiesIn(const QString& inner, const QString& outer) {
  // The root already ends in a slash, so adding one would look for "//". For other folders the
  // added slash keeps /data2 from counting as inside /data.
  if (outer == "/") return inner.startsWith('/');
  return inner == outer || inner.startsWith(outer + '/');
}

// Makes a relative folder absolute from the working folder and drops ".", ".." and a trailing
// slash by text alone; symbolic links are not resolved.
QString Clean(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

}  // namespace

QString WorkingFolder() { return Clean(QDir::currentPath()); }

bool FolderCanBeRead(const QString& folder) {
  std::error_code ec;
  const std::filesystem::path p(folder.toStdString());
  if (!std::filesystem::is_directory(p, ec)) return false;
  // Being a directory is not enough: opening it for listing shows whether its entries may be read.
  // The error codes keep both calls from throwing on a refusal.
  std::filesystem::directory_iterator it(p, ec);
  return !ec;
}

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(TwipsRect(left, top, width, height));
}

void MakeFixedWindow(QWidget* w, int width, int height) {
  // CustomizeWindowHint turns the default title bar hints off, so just the title and the close
  // button are asked for. Setting flags hides a window already shown, so this belongs before
  // show().
  w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  w->setFixedSize(TwipsToPx(width), TwipsToPx(height));
  // The places were laid out for the classic 8.25-point dialog font.
  SetPointSize(w, 8.25);
}

void SetPointSize(QWidget* w, double points) {
  QFont f = w->font();
  f.setPointSizeF(points);
  w->setFont(f);
}

// ---- DriveList ----

QStringList DriveList::Drives() {
  QStringList drives{"/"};
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    if (v.isValid() && v.isReady() && QFileInfo(v.rootPath()).isDir())
      drives << Clean(v.rootPath());
  }
  const QString home = Clean(QDir::homePath());
  if (QFileInfo(home).isDir()) drives << home;
  drives.sort();
  drives.removeDuplicates();
  return drives;
}

QString DriveList::DriveOf(const QString& folder) {
  const QString f = Clean(folder);
  // The longest match wins: /media/disk/maps lies in both / and /media/disk, and gives
  // /media/disk. The root is the answer where nothing longer matches.
  QString best = "/";
  for (const QString& d : Drives())
    if (LiesIn(f, d) && d.size() > best.size()) best = d;
  return best;
}

QString DriveList::CurrentFolderOf(const QString& drive) {
  const QString work = WorkingFolder();
  // The working folder stands for the drive it lies on; another drive opens at its top.
  return DriveOf(work) == drive ? work : drive;
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  addItems(Drives());
  drive_ = DriveOf(WorkingFolder());
  int i = findText(drive_);
  if (i < 0) {
    addItem(drive_);
    i = count() - 1;
  }
  setCurrentIndex(i);
  // activated comes from the user's choice and not from setCurrentIndex, so putting the old drive
  // back does not call Picked again.
  connect(this, &QComboBox::activated, this, &DriveList::Picked);
}

void DriveList::Picked(int index) {
  if (!SetDrive(itemText(index))) setCurrentIndex(findText(drive_));
}

bool DriveList::SetDrive(const QString& drive) {
  const QString d = Clean(drive);
  // Tests the folder the drive would open at, which for the working folder's drive is that folder
  // and not the drive's top.
  if (!FolderCanBeRead(CurrentFolderOf(d))) {
    ShowFault(window(), QString("The drive %1 cannot be read.").arg(d));
    setCurrentIndex(findText(drive_));
    return false;
  }
  int i = findText(d);
  if (i < 0) {
    addItem(d);
    i = count() - 1;
  }
  drive_ = d;
  setCurrentIndex(i);
  emit Change();
  return true;
}

// ---- FolderList ----

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  path_ = WorkingFolder();
  Fill();
  connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::OpenItem);
}

void FolderList::Fill() {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

  // "/" first, then each ancestor down to the current folder.
  QStringList chain{"/"};
  // For /a/b the chain is /, /a and /a/b at depths 0, 1 and 2; the subfolders then follow at depth
  // 3.
  for (const QString& part : path_.split('/', Qt::SkipEmptyParts))
    chain << (chain.last() == "/" ? "/" + part : chain.last() + "/" + part);
  int depth = 0;
  QListWidgetItem* current = nullptr;
  for (const QString& folder : chain) {
    auto* item =
        new QListWidgetItem(open, folder == "/" ? "/" : QFileInfo(folder).fileName(), this);
    item->setData(kPathRole, folder);
    item->setData(kDepthRole, depth++);
    current = item;
  }

  QDir dir(path_);
  const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                         QDir::Name | QDir::IgnoreCase);
  for (const QString& name : subs) {
    auto* item = new QListWidgetItem(closed, name, this);
    item->setData(kPathRole, path_ == "/" ? "/" + name : path_ + "/" + name);
    item->setData(kDepthRole, depth);
  }
  setCurrentItem(current);
  scrollToItem(current);
}

bool FolderList::SetPath(const QString& folder) {
  const QString f = Clean(folder);
  if (!FolderCanBeRead(f)) {
    ShowFault(window(), QString("The folder %1 cannot be read.").arg(f));
    return false;
  }
  // Fill reads path_, so it is set first; listeners of Change then find both the path and the list
  // up to date.
  path_ = f;
  Fill();
  emit Change();
  return true;
}

QListWidgetItem* FolderList::ItemFor(const QString& folder) const {
  const QString f = Clean(folder);
  for (int i = 0; i < count(); ++i)
    if (item(i)->data(kPathRole).toString() == f) return item(i);
  return nullptr;
}

void FolderList::OpenItem(QListWidgetItem* item) {
  // toString gives a text of its own, which matters because SetPath clears the list and so deletes
  // the item it came from.
  if (item) SetPath(item->data(kPathRole).toString());
}

void FolderList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Return opens the folder and goes no further, so that it does not also press a dialog's
    // default button.
    OpenItem(currentItem());
    return;
  }
  QListWidget::keyPressEvent(event);
}

// ---- FileList ----

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  SetPath(WorkingFolder());
  connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit DblClick(); });
}

void FileList::SetPath(const QString& folder) {
  path_ = Clean(folder);
  clear();
  addItems(QDir(path_).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase));
  // Nothing is chosen in a new folder, so FileName is empty until a file is picked. A folder that
  // cannot be read gives an empty list without a message.
  setCurrentItem(nullptr);
  clearSelection();
}

QString FileList::FileName() const {
  const QList<QListWidgetItem*> sel = selectedItems();
  return sel.isEmpty() ? QString() : sel.first()->text();
}

QListWidgetItem* FileList::ItemFor(const QString& fileName) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->text() == fileName) return item(i);
  return nullptr;
}

void FileList::keyPressEvent(QKeyEvent* event) {
  // Moving through the files with the keys selects them as a click does.
  QListWidgetItem* before = currentItem();
  QListWidget::keyPressEvent(event);
  // Click is emitted just when the key reached another item and selected it; a key that moves
  // nowhere, as at the end of the list, gives none.
  if (currentItem() && currentItem() != before && currentItem()->isSelected()) emit Click();
}

}  // namespace dorv::ui
