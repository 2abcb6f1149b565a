#pragma once
// The drive, folder and file lists of the file dialogs. Each keeps its own place: the drive list
// its drive, the folder list its current (last opened) folder, the file list its folder and the
// selected file. Moving a list from the program raises the same event as the user's choice.

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace dorv::ui {

// The working directory, as the lists start there.
QString WorkingFolder();

// True when the folder exists and its entries can be listed.
bool FolderCanBeRead(const QString& folder);

// Places a child by its left, top, width and height in twips.
void PlaceTwips(QWidget* w, int left, int top, int width, int height);
// A window of fixed size in twips, with a close button but no minimise or maximise button.
void MakeFixedWindow(QWidget* w, int width, int height);
void SetPointSize(QWidget* w, double points);

// The roots a user can move between: "/", the mounted volumes and the home folder.
class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);

  QString Drive() const { return drive_; }
  // Moves to the drive (added to the list if it is not there) and raises Change. A drive that
  // cannot be read is reported; the list then stays where it was and false is returned.
  bool SetDrive(const QString& drive);

  // The folder a folder list shows when it moves to the drive: the working directory on the
  // drive that holds it, the drive's root elsewhere.
  static QString CurrentFolderOf(const QString& drive);
  // The drive holding the folder: the deepest root that it lies in.
  static QString DriveOf(const QString& folder);
  static QStringList Drives();

 signals:
  void Change();

 private:
  void Picked(int index);
  QString drive_;
};

// Ancestors of the current folder from the root down, then its subfolders, indented like a tree.
// A click highlights only; a double click or Enter opens the highlighted folder.
class FolderList : public QListWidget {
  Q_OBJECT
 public:
  explicit FolderList(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // Opens the folder and raises Change. A folder that cannot be read is reported; the list then
  // stays where it was and false is returned.
  bool SetPath(const QString& folder);

  // The item that stands for the folder, or null.
  QListWidgetItem* ItemFor(const QString& folder) const;

 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();
  void OpenItem(QListWidgetItem* item);
  QString path_;
};

// Every file of one folder; a click selects (Click), a double click raises DblClick.
class FileList : public QListWidget {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // Shows the files of the folder; no file is selected afterwards.
  void SetPath(const QString& folder);
  // The selected file's name, empty when none is selected.
  QString FileName() const;

  QListWidgetItem* ItemFor(const QString& fileName) const;

 signals:
  void Click();
  void DblClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString path_;
};

}  // namespace dorv::ui
