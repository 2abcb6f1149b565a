/*
 * Writes a run's two text sheets: depth and velocity profiles in one, the track of the front in
 * the other. OpenResultFiles must succeed first; it leaves both streams in ModelState, where
 * WriteFrontRow, WriteProfile and WriteClosingNote find them until CloseResultFiles sets them to
 * null. A null stream means the sheet is not open, and a write to it reports failure. Each writer
 * flushes before it returns, so its result tells whether the rows were handed to the system.
 */
#include "results/ResultFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/FileOps.h"
#include "results/NumberFormat.h"
#include "results/Records.h"

namespace dorv {

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  // localtime_r fills the caller's own struct, where localtime would share one static buffer
  // between threads.
  localtime_r(&now, &t);
  return t;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  // weakly_canonical also resolves a path whose last parts do not exist yet, so "a/../out.csv" and
  // "out.csv" are matched before either file is made.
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

std::string Reason(int err) { return std::strerror(err); }

// Writes the whole line; false when the stream refused any of it.
bool Put(std::FILE* f, std::string_view line) {
  return std::fwrite(line.data(), 1, line.size(), f) == line.size();
}

// Records 1 to 8, the first naming the sheet; the date-time is read at this moment.
bool PutHeader(std::FILE* f, const ModelState& ms, bool hb, const char* title, std::string& line) {
  // Each record waits on `ok`, so the first failed write ends the header and no later write can
  // cover its errno.
  bool ok = Put(f, Record(line).Text(title).DateTime(LocalNow()).End());
  ok = ok && Put(f, Record(line).Text("Tail Position").Text("Initial Length(m)")
                        .Text("Initial Maximum Depth(m)").End());
  ok = ok && Put(f, Record(line).Number(ms.XTail).Number(ms.InitLen).Number(ms.Dmax).End());
  if (hb) {
    ok = ok && Put(f, Record(line).Text("Rheology").Text("Gamma_r (1/s)").Text("N")
                          .Text("Yield Strength(Pa)").Text("Mud Density(kg/m^3)").End());
  } else {
    ok = ok && Put(f, Record(line).Text("Rheology").Text("Gamma_r (1/s)")
                          .Text("Ratio of Strain Rates").Text("Apparent Yield Strength(Pa)")
                          .Text("Mud Density(kg/m^3)").End());
  }
  ok = ok && Put(f, Record(line).Text(hb ? "Herschel-Buckley" : "Bilinear").Number(ms.GammaR)
                        .Number(ms.HBExp).Number(ms.TauY).Number(ms.RhoMud).End());
  ok = ok && Put(f, Record(line).Text("Artificial Viscosity").Text("Nodes").Text("Time Step (s)")
                        .Text("End Time (min)").End());
  ok = ok && Put(f, Record(line).Number(ms.ArtVisc).Whole(ms.NMax).Number(ms.delt)
                        .Number(ms.EndTime).End());
  ok = ok && Put(f, Record(line).End());
  return ok;
}

// Flushed at once, so that a full disk is reported at the record that met it and whatever was
// written survives a crash of the program.
bool Finish(std::FILE* f) { return std::fflush(f) == 0 && !std::ferror(f); }

// Takes the handle by reference and sets it to null, so that a second call or a later close does
// not close the stream twice.
void CloseQuietly(std::FILE*& f) {
  if (f) std::fclose(f);
  f = nullptr;
}

}  // namespace

std::string OpenResultFiles(ModelState& ms, const RunSources& src) {
  // Sheets still open from an earlier run are closed before their handles are overwritten.
  CloseQuietly(ms.outfnum);
  CloseQuietly(ms.frntfnum);
  ms.outfname = JoinPath(src.OutPath, src.OutFile);
  ms.frntfname = JoinPath(src.OutPath, src.FrontFile);

  if (SameFile(ms.outfname, ms.frntfname)) {
    return "The output file and the front tracking file must have different names!";
  }

  // Both sheets are tried before either is truncated, so that a sheet that cannot be created
  // leaves the other one as it was.
  const std::string* names[2] = {&ms.outfname, &ms.frntfname};
  bool created[2] = {false, false};
  // A run that cannot start leaves behind no sheet that it brought into being.
  const auto removeCreated = [&] {
    for (int k = 0; k < 2; ++k) {
      if (created[k]) std::remove(names[k]->c_str());
    }
  };
  for (int k = 0; k < 2; ++k) {
    const bool existed = Exists(*names[k]);
    // Append mode creates a missing file but leaves the contents of an existing one alone, which
    // makes it fit for a trial.
    std::FILE* probe = std::fopen(names[k]->c_str(), "ab");
    // Saved at once, since the clean-up below makes calls that may change errno.
    const int err = errno;
    if (!probe) {
      removeCreated();
      return "Cannot create " + *names[k] + ": " + Reason(err);
    }
    // Whether the file existed had to be asked before the fopen, which creates it. Only files new
    // to this call are marked, so removeCreated never deletes a sheet that was there before.
    created[k] = !existed;
    std::fclose(probe);
  }

  std::string line;
  const struct {
    std::FILE** handle;
    const std::string* name;
    const char* title;
    bool frontColumns;
  } sheets[2] = {{&ms.outfnum, &ms.outfname, "DORV.  Output Sheet", false},
                 {&ms.frntfnum, &ms.frntfname, "DORV.  Front Tracking Sheet", true}};
  for (const auto& sheet : sheets) {
    // Here the sheets are truncated, after both names have been opened once in the trial above.
    std::FILE* f = std::fopen(sheet.name->c_str(), "wb");
    if (!f) {
      const int err = errno;
      // On the first sheet this handle is still null and nothing happens; on the second it closes
      // the first sheet before its file may be removed.
      CloseQuietly(ms.outfnum);
      removeCreated();
      return "Cannot create " + *sheet.name + ": " + Reason(err);
    }
    *sheet.handle = f;
    // Cleared so that an old error is not reported for this sheet. A failed write need not set
    // errno, and EIO stands in for it below.
    errno = 0;
    bool ok = PutHeader(f, ms, src.optHB, sheet.title, line);
    if (sheet.frontColumns) {
      ok = ok && Put(f, Record(line).Text("Time (min)").Text("Front Location (m)")
                            .Text("Front Velocity (m/s)").End());
    }
    ok = ok && Finish(f);
    if (!ok) {
      const int err = errno ? errno : EIO;
      CloseQuietly(ms.outfnum);
      CloseQuietly(ms.frntfnum);
      removeCreated();
      return "Cannot write " + *sheet.name + ": " + Reason(err);
    }
  }
  return {};
}

bool WriteFrontRow(ModelState& ms) {
  if (!ms.frntfnum) return false;
  // Kept between calls so that its storage can be reused from row to row; being thread_local, it
  // is not shared by runs on different threads.
  thread_local std::string line;
  const int n = ms.NMax;
  // The front is the last node, NMax: its location and its average velocity at this time.
  return Put(ms.frntfnum, Record(line).Shaped(ms.TotalTime, "#0.0000").Shaped(ms.XNode[n], "#0.0000")
                              .Shaped(ms.Uavg[n], "#0.0000").End()) &&
         Finish(ms.frntfnum);
}

bool WriteProfile(ModelState& ms) {
  if (!ms.outfnum) return false;
  thread_local std::string line;
  thread_local std::string title;
  std::FILE* f = ms.outfnum;
  title = "Time = ";
  AppendPattern(title, ms.TotalTime, "#0.000");
  title += "min";
  bool ok = Put(f, Record(line).Text(title).End());
  ok = ok && Put(f, Record(line).Text("Location(m)").Text("Depth (m)")
                        .Text("Average Velocity (m/s)").End());
  // One row per node from 1 to NMax; the first failed write ends the loop. The flush comes once,
  // after the whole block, and not at each row.
  for (int i = 1; ok && i <= ms.NMax; ++i) {
    ok = Put(f, Record(line).Shaped(ms.XNode[i], "#0.000").Shaped(ms.DNode[i], "#0.00000000")
                    .Shaped(ms.Uavg[i], "#0.00000000").End());
  }
  ok = ok && Put(f, Record(line).End());
  return ok && Finish(f);
}

bool WriteClosingNote(ModelState& ms, const std::string& text) {
  thread_local std::string line;
  Record(line).Text(text).End();
  bool ok = true;
  for (std::FILE* f : {ms.outfnum, ms.frntfnum}) {
    // `ok` stands last so that the second sheet still gets its note when the first one failed; put
    // first, it would skip the write.
    ok = f && Put(f, line) && Finish(f) && ok;
  }
  return ok;
}

bool CloseResultFiles(ModelState& ms) {
  bool ok = true;
  for (std::FILE** f : {&ms.outfnum, &ms.frntfnum}) {
    if (*f) {
      // The error flag must be read before fclose, after which the stream may no longer be used.
      const bool clean = !std::ferror(*f);
      // fclose stands first for the same reason as in the closing note: both sheets get closed
      // whatever happened to the first. It can fail itself, when the last buffered bytes cannot be
      // written.
      ok = (std::fclose(*f) == 0) && clean && ok;
      *f = nullptr;
    }
  }
  return ok;
}

}  // namespace dorv
