#pragma once
// The desktop program's own settings, kept apart from the parameter file (which holds the inputs
// of a run): an INI file in the working folder, read and written at each use so that every
// window sees the same values.

#include <QString>

namespace dorv::ui {

inline constexpr const char* kDesktopSettingsFile = "dorvsettings.ini";

class DesktopSettings {
 public:
  // The file `path`; by default dorvsettings.ini in the working folder.
  explicit DesktopSettings(QString path = QString::fromLatin1(kDesktopSettingsFile));

  // profiles.csv, front.csv, cells.csv and run.json beside the sheets of every run. Off unless
  // set.
  bool WriteTidyTables() const;
  void SetWriteTidyTables(bool on);

  // Herschel-Bulkley runs with the implicit-yield scheme instead of the classic one. Off unless
  // set; the bilinear rheology has only its one scheme.
  bool ImplicitHBScheme() const;
  void SetImplicitHBScheme(bool on);

  const QString& Path() const { return path_; }

 private:
  QString path_;
};

}  // namespace dorv::ui
