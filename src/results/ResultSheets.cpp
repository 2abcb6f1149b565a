#include "results/ResultSheets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Records.h"

namespace dorv {

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(a, ea);
  const fs::path cb = fs::weakly_canonical(b, eb);
  if (!ea && !eb && ca == cb) return true;
  // Two names of one existing file (a hard link) would still write into each other.
  std::error_code ee;
  return fs::equivalent(a, b, ee) && !ee;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string Reason(int err) { return ErrorText(err); }

// Records 1 to 8, the first naming the sheet; the date-time is read at this moment.
std::string HeaderBytes(const ModelState& ms, const RheologyInfo& rh, const char* title) {
  std::string bytes, line;
  bytes += Record(line).Text(title).DateTime(LocalNow()).End();
  bytes += Record(line).Text("Tail Position").Text("Initial Length(m)")
               .Text("Initial Maximum Depth(m)").End();
  bytes += Record(line).Number(ms.XTail).Number(ms.InitLen).Number(ms.Dmax).End();
  bytes += Record(line).Text("Rheology").Text("Gamma_r (1/s)").Text(rh.exponentTitle)
               .Text(rh.yieldTitle).Text("Mud Density(kg/m^3)").End();
  bytes += Record(line).Text(rh.sheetName).Number(ms.GammaR).Number(ms.HBExp).Number(ms.TauY)
               .Number(ms.RhoMud).End();
  bytes += Record(line).Text("Artificial Viscosity").Text("Nodes").Text("Time Step (s)")
               .Text("End Time (min)").End();
  bytes += Record(line).Number(ms.ArtVisc).Whole(ms.NMax).Number(ms.delt).Number(ms.EndTime)
               .End();
  bytes += Record(line).End();
  return bytes;
}

void CloseQuietly(std::FILE*& f) {
  if (f) std::fclose(f);
  f = nullptr;
}

}  // namespace

ResultSheets::ResultSheets(const std::string& outPath, const std::string& outFile,
                           const std::string& frontFile) {
  sheets_[kOut].name = JoinPath(outPath, outFile);
  sheets_[kFront].name = JoinPath(outPath, frontFile);
}

ResultSheets::~ResultSheets() {
  for (Sheet& sheet : sheets_) CloseQuietly(sheet.file);
}

std::string ResultSheets::Open(const ModelState& ms, Rheology rheology) {
  for (Sheet& sheet : sheets_) {
    CloseQuietly(sheet.file);
    sheet.failed = false;
  }
  fault_.clear();
  const std::string& outName = sheets_[kOut].name;
  const std::string& frontName = sheets_[kFront].name;
  if (SameFile(outName, frontName)) {
    return "The output file and the front tracking file must have different names!";
  }

  // Both sheets are tried before either is truncated, so that a sheet that cannot be created
  // leaves the other one as it was.
  bool created[2] = {false, false};
  // A run that cannot start leaves behind no sheet that it brought into being.
  const auto removeCreated = [&] {
    for (int k = 0; k < 2; ++k) {
      if (created[k]) std::remove(sheets_[k].name.c_str());
    }
  };
  for (int k = 0; k < 2; ++k) {
    const bool existed = Exists(sheets_[k].name);
    std::FILE* probe = std::fopen(sheets_[k].name.c_str(), "ab");
    const int err = errno;
    if (!probe) {
      removeCreated();
      return "Cannot create " + sheets_[k].name + ": " + Reason(err);
    }
    created[k] = !existed;
    std::fclose(probe);
  }

  const RheologyInfo& rh = RheologyOf(rheology);
  const char* titles[2] = {"DORV.  Output Sheet", "DORV.  Front Tracking Sheet"};
  for (int k = 0; k < 2; ++k) {
    Sheet& sheet = sheets_[k];
    std::FILE* f = std::fopen(sheet.name.c_str(), "wb");
    if (!f) {
      const int err = errno;
      CloseQuietly(sheets_[kOut].file);
      removeCreated();
      return "Cannot create " + sheet.name + ": " + Reason(err);
    }
    sheet.file = f;
    std::string bytes = HeaderBytes(ms, rh, titles[k]);
    if (k == kFront) {
      bytes += Record(line_).Text("Time (min)").Text("Front Location (m)")
                   .Text("Front Velocity (m/s)").End();
    }
    errno = 0;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                    std::fflush(f) == 0 && !std::ferror(f);
    if (!ok) {
      const int err = errno ? errno : EIO;
      CloseQuietly(sheets_[kOut].file);
      CloseQuietly(sheets_[kFront].file);
      removeCreated();
      return "Cannot write " + sheet.name + ": " + Reason(err);
    }
  }
  return {};
}

void ResultSheets::Fail(Sheet& sheet, int err) {
  sheet.failed = true;
  if (fault_.empty()) {
    fault_ = "Could not write the result file " + sheet.name + ": " + Reason(err != 0 ? err : EIO);
  }
}

void ResultSheets::Write(Sheet& sheet, std::string_view bytes) {
  if (sheet.failed) return;
  if (!sheet.file) return Fail(sheet, EIO);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), sheet.file) != bytes.size()) Fail(sheet, errno);
}

// Flushed at once, so that a full disk is reported at the record that met it and whatever was
// written survives a crash of the program.
void ResultSheets::Flush(Sheet& sheet) {
  if (sheet.failed || !sheet.file) return;
  errno = 0;
  if (std::fflush(sheet.file) != 0 || std::ferror(sheet.file)) Fail(sheet, errno);
}

void ResultSheets::FrontRow(const ModelState& ms) {
  Sheet& sheet = sheets_[kFront];
  const int n = ms.NMax;
  Write(sheet, Record(line_).Shaped(ms.TotalTime, "#0.0000").Shaped(ms.XNode[n], "#0.0000")
                   .Shaped(ms.Uavg[n], "#0.0000").End());
  Flush(sheet);
}

void ResultSheets::Profile(const ModelState& ms) {
  Sheet& sheet = sheets_[kOut];
  title_ = "Time = ";
  AppendPattern(title_, ms.TotalTime, "#0.000");
  title_ += "min";
  Write(sheet, Record(line_).Text(title_).End());
  Write(sheet, Record(line_).Text("Location(m)").Text("Depth (m)")
                   .Text("Average Velocity (m/s)").End());
  for (int i = 1; !sheet.failed && i <= ms.NMax; ++i) {
    Write(sheet, Record(line_).Shaped(ms.XNode[i], "#0.000").Shaped(ms.DNode[i], "#0.00000000")
                     .Shaped(ms.Uavg[i], "#0.00000000").End());
  }
  Write(sheet, Record(line_).End());
  Flush(sheet);
}

void ResultSheets::Note(const std::string& text) {
  Record(line_).Text(text).End();
  for (Sheet& sheet : sheets_) {
    Write(sheet, line_);
    Flush(sheet);
  }
}

void ResultSheets::Close() {
  for (Sheet& sheet : sheets_) {
    if (!sheet.file) continue;
    const bool clean = !std::ferror(sheet.file);
    errno = 0;
    const bool closed = std::fclose(sheet.file) == 0;
    const int err = errno;
    sheet.file = nullptr;
    if (!sheet.failed && !(closed && clean)) Fail(sheet, err);
  }
}

}  // namespace dorv
