/*
 * Keeps two on/off choices in an INI file. Each call opens its own QSettings on path_, so no value
 * is cached in this class, and a choice that was not stored reads as false.
 */
#include "ui/DesktopSettings.h"

#include <QSettings>
#include <utility>

namespace dorv::ui {

namespace {
constexpr const char* kTidyTablesKey = "results/writeTidyTables";
constexpr const char* kImplicitHBKey = "schemes/implicitHerschelBulkley";
}  // namespace

DesktopSettings::DesktopSettings(QString path) : path_(std::move(path)) {}

bool DesktopSettings::WriteTidyTables() const {
  return QSettings(path_, QSettings::IniFormat).value(kTidyTablesKey, false).toBool();
}

void DesktopSettings::SetWriteTidyTables(bool on) {
  QSettings settings(path_, QSettings::IniFormat);
  settings.setValue(kTidyTablesKey, on);
  // Brings the change to the file before returning, ahead of the next reader.
  settings.sync();
}

bool DesktopSettings::ImplicitHBScheme() const {
  return QSettings(path_, QSettings::IniFormat).value(kImplicitHBKey, false).toBool();
}

void DesktopSettings::SetImplicitHBScheme(bool on) {
  QSettings settings(path_, QSettings::IniFormat);
  settings.setValue(kImplicitHBKey, on);
  settings.sync();
}

}  // namespace dorv::ui
