#include "results/ResultSheets.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Records.h"
#include "results/SheetFormat.h"

namespace dorv {

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

namespace fs = std::filesystem;

std::string Reason(int err) { return ErrorText(err); }

constexpr const char* kInUse = "another run is writing it";

SheetHeader HeaderOf(const ModelState& ms) {
  SheetHeader h;
  h.XTail = ms.XTail;
  h.InitLen = ms.InitLen;
  h.Dmax = ms.Dmax;
  h.GammaR = ms.GammaR;
  h.HBExp = ms.HBExp;
  h.TauY = ms.TauY;
  h.RhoMud = ms.RhoMud;
  h.ArtVisc = ms.ArtVisc;
  h.NMax = ms.NMax;
  h.delt = ms.delt;
  h.EndTime = ms.EndTime;
  return h;
}

// Records 1 to 8, the first naming the sheet; the date-time is read at this moment.
std::string HeaderBytes(const ModelState& ms, const RheologyInfo& rh, std::string_view title) {
  const SheetHeader h = HeaderOf(ms);
  std::string bytes, line;
  bytes += Record(line).Text(title).DateTime(LocalNow()).End();
  for (const std::span<const HeaderColumn> pair : kHeaderPairs) {
    Record titles(line);
    for (const HeaderColumn& c : pair) titles.Text(HeaderTitle(c, rh));
    bytes += titles.End();
    Record values(line);
    for (const HeaderColumn& c : pair) {
      switch (c.kind) {
        case HeaderColumn::kNumber: values.Number(h.*c.number); break;
        case HeaderColumn::kRheology: values.Text(rh.sheetName); break;
        case HeaderColumn::kNodes: values.Whole(h.NMax); break;
      }
    }
    bytes += values.End();
  }
  bytes += Record(line).End();
  return bytes;
}

}  // namespace

ResultSheets::ResultSheets(const std::string& outPath, const std::string& outFile,
                           const std::string& frontFile, std::vector<KeptFile> kept)
    : kept_(std::move(kept)) {
  sheets_[kOut].name = JoinPath(outPath, outFile);
  sheets_[kFront].name = JoinPath(outPath, frontFile);
}

ResultSheets::~ResultSheets() {
  for (Sheet& sheet : sheets_) Release(sheet, true);
}

void ResultSheets::Release(Sheet& sheet, bool removeSide) {
  if (sheet.file) std::fclose(sheet.file);
  sheet.file = nullptr;
  if (removeSide && !sheet.side.empty()) ::unlink(sheet.side.c_str());
  sheet.side.clear();
  if (sheet.oldLock >= 0) ::close(sheet.oldLock);
  sheet.oldLock = -1;
}

// Opens the file the sheet is written into until the commit, locked against other runs. A regular
// file (or a new one) is written beside the sheet first; a device or a FIFO is written directly.
std::string ResultSheets::Prepare(Sheet& sheet) {
  std::error_code ec;
  const fs::file_status st = fs::status(sheet.target, ec);
  if (fs::is_directory(st)) return CannotCreate(sheet, EISDIR);
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    const int fd = ::open(sheet.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return CannotCreate(sheet, errno);
    sheet.file = ::fdopen(fd, "wb");
    if (!sheet.file) {
      const int err = errno;
      ::close(fd);
      return CannotCreate(sheet, err);
    }
    return {};
  }

  // An existing sheet is locked for as long as this run may replace it. The name may have been
  // given a new file between the open and the lock: then the new one is locked instead.
  for (int attempt = 0; fs::is_regular_file(fs::status(sheet.target, ec)) && attempt < 5;
       ++attempt) {
    const int fd = ::open(sheet.target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return InUse(sheet);
      return CannotCreate(sheet, err);
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(sheet.target.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      sheet.oldLock = fd;
      break;
    }
    ::close(fd);
  }

  RemoveStaleSideFiles(sheet.target, kSideInfix);
  int fd = -1;
  int err = 0;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    sheet.side = SideFileName(sheet.target, kSideInfix, attempt);
    fd = ::open(sheet.side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    err = errno;
    if (fd < 0 && err != EEXIST) break;
  }
  if (fd < 0) {
    sheet.side.clear();
    return CannotCreate(sheet, err);
  }
  (void)::flock(fd, LOCK_EX | LOCK_NB);  // a file of its own: the lock is free
  struct stat old {};
  if (sheet.oldLock >= 0 && ::fstat(sheet.oldLock, &old) == 0) {
    (void)::fchmod(fd, old.st_mode & 07777);  // a private sheet stays private
  }
  sheet.file = ::fdopen(fd, "wb");
  if (!sheet.file) {
    err = errno;
    ::close(fd);
    return CannotCreate(sheet, err);
  }
  return {};
}

std::string ResultSheets::Open(const ModelState& ms, Rheology rheology) {
  for (Sheet& sheet : sheets_) {
    Release(sheet, true);
    sheet.failed = false;
    sheet.whole = -1;
    sheet.unflushed = 0;
    sheet.target = FollowLinks(sheet.name);
  }
  committed_ = false;
  fault_.clear();
  file_ = {};
  if (SameFileWritten(sheets_[kOut].target, sheets_[kFront].target)) {
    return "The output file and the front tracking file must have different names!";
  }
  for (const Sheet& sheet : sheets_) {
    for (const KeptFile& k : kept_) {
      if (!k.path.empty() && SameFileWritten(sheet.target, k.path)) {
        file_ = {sheet.name, 0};
        return "Cannot create " + sheet.name + ": it is the " + k.what +
               " of this run, which a result file must not overwrite";
      }
    }
  }
  const auto giveUp = [this](std::string message) {
    for (Sheet& sheet : sheets_) Release(sheet, true);
    return message;
  };
  for (Sheet& sheet : sheets_) {
    std::string problem = Prepare(sheet);
    if (!problem.empty()) return giveUp(std::move(problem));
  }

  const RheologyInfo& rh = RheologyOf(rheology);
  const std::string_view titles[2] = {kOutputSheetTitle, kFrontSheetTitle};
  for (int k = 0; k < 2; ++k) {
    Sheet& sheet = sheets_[k];
    std::string bytes = HeaderBytes(ms, rh, titles[k]);
    if (k == kFront) {
      Record columns(line_);
      for (const SheetColumn& c : kFrontColumns) columns.Text(c.title);
      bytes += columns.End();
    }
    errno = 0;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), sheet.file) == bytes.size() &&
                    std::fflush(sheet.file) == 0 && !std::ferror(sheet.file);
    if (!ok) {
      const int err = errno ? errno : EIO;
      file_ = {sheet.name, err};
      return giveUp("Cannot write " + sheet.name + ": " + Reason(err));
    }
    struct stat st {};
    if (::fstat(::fileno(sheet.file), &st) == 0 && S_ISREG(st.st_mode)) {
      sheet.whole = static_cast<long long>(bytes.size());
    }
  }
  return {};
}

void ResultSheets::Commit() {
  for (Sheet& sheet : sheets_) {
    if (sheet.side.empty() || !sheet.file) continue;
    // A sheet that did not exist at the start must not replace one that another run has created
    // since: that one is found and judged as an existing sheet.
    int done = -1;
    if (sheet.oldLock < 0) {
      done = ::renameat2(AT_FDCWD, sheet.side.c_str(), AT_FDCWD, sheet.target.c_str(),
                         RENAME_NOREPLACE);
      if (done != 0 && errno == EEXIST) {
        const int fd = ::open(sheet.target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
          ::close(fd);
          sheet.failed = true;
          if (fault_.empty()) fault_ = InUse(sheet);
          continue;
        }
        sheet.oldLock = fd;
      }
    }
    if (done != 0) done = ::rename(sheet.side.c_str(), sheet.target.c_str());
    if (done != 0) {
      Fail(sheet, errno);
      continue;
    }
    sheet.side.clear();
    if (sheet.oldLock >= 0) ::close(sheet.oldLock);
    sheet.oldLock = -1;
  }
  committed_ = true;
}

std::string ResultSheets::CannotCreate(const Sheet& sheet, int err) {
  file_ = {sheet.name, err};
  return "Cannot create " + sheet.name + ": " + Reason(err);
}

// Another run holds the sheet's lock, as flock says.
std::string ResultSheets::InUse(const Sheet& sheet) {
  file_ = {sheet.name, EWOULDBLOCK};
  return "Cannot create " + sheet.name + ": " + kInUse;
}

void ResultSheets::Fail(Sheet& sheet, int err) {
  sheet.failed = true;
  if (fault_.empty()) {
    file_ = {sheet.name, err != 0 ? err : EIO};
    fault_ = "Could not write the result file " + sheet.name + ": " + Reason(file_.error);
  }
}
void ResultSheets::Write(Sheet& sheet, std::string_view bytes) {
  if (sheet.failed) return;
  if (!sheet.file) return Fail(sheet, EIO);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), sheet.file) != bytes.size()) {
    return Fail(sheet, errno);
  }
  sheet.unflushed += static_cast<long long>(bytes.size());
}

// Flushed at once, so that a full disk is reported at the record that met it and whatever was
// written survives a crash of the program.
void ResultSheets::Flush(Sheet& sheet) {
  if (sheet.failed || !sheet.file) return;
  errno = 0;
  if (std::fflush(sheet.file) != 0 || std::ferror(sheet.file)) return Fail(sheet, errno);
  if (sheet.whole >= 0) sheet.whole += sheet.unflushed;
  sheet.unflushed = 0;
}

// A full disk or a file-size limit stops a write anywhere, a record cut in two; what the buffer
// still holds is dropped, the sheet goes back to its last whole record and the note follows.
void ResultSheets::EndCutShort(Sheet& sheet, std::string_view note) {
  if (!sheet.file || sheet.whole < 0) return;
  const off_t whole = static_cast<off_t>(sheet.whole);
  sheet.whole = -1;  // once
  const int fd = ::fileno(sheet.file);
  __fpurge(sheet.file);
  if (::ftruncate(fd, whole) != 0) return;
  std::size_t done = 0;
  while (done < note.size()) {
    const ssize_t n =
        ::pwrite(fd, note.data() + done, note.size() - done, whole + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Without its note the sheet must not end as a whole one would: its last line end goes.
  if (done == 0 && whole > 0) (void)::ftruncate(fd, whole - 1);
}

void ResultSheets::FrontRow(const ModelState& ms) {
  Sheet& sheet = sheets_[kFront];
  const int n = ms.NMax;
  Write(sheet, Record(line_)
                   .Shaped(ms.TotalTime, kFrontColumns[kFrontTime].pattern)
                   .Shaped(ms.XNode[n], kFrontColumns[kFrontLocation].pattern)
                   .Shaped(ms.Uavg[n], kFrontColumns[kFrontVelocity].pattern)
                   .End());
  Flush(sheet);
}

void ResultSheets::Profile(const ModelState& ms) {
  Sheet& sheet = sheets_[kOut];
  title_ = kBlockTitleStart;
  AppendPattern(title_, ms.TotalTime, kBlockTimePattern);
  title_ += kBlockTitleEnd;
  Write(sheet, Record(line_).Text(title_).End());
  Record columns(line_);
  for (const SheetColumn& c : kProfileColumns) columns.Text(c.title);
  Write(sheet, columns.End());
  for (int i = 1; !sheet.failed && i <= ms.NMax; ++i) {
    Write(sheet, Record(line_)
                     .Shaped(ms.XNode[i], kProfileColumns[kProfileLocation].pattern)
                     .Shaped(ms.DNode[i], kProfileColumns[kProfileDepth].pattern)
                     .Shaped(ms.Uavg[i], kProfileColumns[kProfileVelocity].pattern)
                     .End());
  }
  Write(sheet, Record(line_).End());
  Flush(sheet);
}

void ResultSheets::Note(const std::string& text) {
  Record(line_).Text(text).End();
  for (Sheet& sheet : sheets_) {
    if (sheet.failed) {
      if (IsCutShortNote(text)) EndCutShort(sheet, line_);
      continue;
    }
    Write(sheet, line_);
    Flush(sheet);
  }
}

void ResultSheets::Close() {
  for (Sheet& sheet : sheets_) {
    if (sheet.file) {
      const bool clean = !std::ferror(sheet.file);
      errno = 0;
      const bool closed = std::fclose(sheet.file) == 0;
      const int err = errno;
      sheet.file = nullptr;
      if (!sheet.failed && !(closed && clean)) Fail(sheet, err);
    }
    // Never committed: the run ended before its first step, and earlier sheets stay as they were.
    Release(sheet, true);
  }
}

}  // namespace dorv
