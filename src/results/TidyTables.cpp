#include "results/TidyTables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Provenance.h"
#include "numerics/Rheology.h"
#include "results/ProfileFit.h"
#include "results/StepCheck.h"

namespace dorv {

namespace {

constexpr std::string_view kProfilesHeader =
    "time_min,node,x_m,depth_m,velocity_ms,block,nominal_time_min\n";
constexpr std::string_view kFrontHeader =
    "time_min,front_m,front_velocity_ms,row,nominal_time_min\n";
constexpr std::string_view kCellsHeader =
    "block,nominal_time_min,time_min,cell,x_from_m,x_to_m,mean_depth_m,volume_m2\n";

void AppendWhole(std::string& out, long long v) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The time a row was due: the run's clock adds up a step at a time and drifts from the multiples
// of the interval, so a row within a step of one has that multiple; a row off the grid (the end
// of a run that stopped early) keeps its clock time.
double NominalTime(const ModelState& ms, double interval) {
  if (!(interval > 0)) return ms.TotalTime;
  const double k = std::nearbyint(ms.TotalTime / interval);
  const double due = k * interval;
  if (!(std::fabs(ms.TotalTime - due) <= ms.dt)) return ms.TotalTime;
  // To twelve digits, so that 3 x 0.1 is 0.3 as a reader would type it, not 0.30000000000000004.
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", due);
  return std::strtod(text, nullptr);
}

// run.json must be UTF-8, while names on disk are bytes. A byte that is no part of a UTF-8
// character is carried through the JSON library as a character of Unicode's last private block,
// U+10FF00 + byte, and written out as \udcNN, which Python's surrogateescape turns back into the
// byte (os.fsencode): nothing is lost. A name that holds such private characters itself has them
// carried byte by byte, so that it too comes back whole.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // beyond U+10FFFF
    // U+10FF80..U+10FFFF stand for single bytes here.
    if (c == 0xF4 && b(i + 1) == 0x8F && b(i + 2) >= 0xBE) return 0;
    return 4;
  }
  return 0;
}

std::string JsonText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8Length(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(s[i++]);
    out += static_cast<char>(0xF4);
    out += static_cast<char>(0x8F);
    out += static_cast<char>(0xBC | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
  return out;
}

// The dumped JSON with the carried bytes written as \udcNN.
std::string WithByteEscapes(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(json[k]); };
    if (b(i) == 0xF4 && i + 3 < json.size() && b(i + 1) == 0x8F && b(i + 2) >= 0xBE) {
      const unsigned byte = ((b(i + 2) & 3u) << 6) | (b(i + 3) & 0x3Fu);
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\udc%02x", byte);
      out += escape;
      i += 3;
    } else {
      out += json[i];
    }
  }
  return out;
}

void CloseQuietly(std::FILE*& f) {
  if (f) std::fclose(f);
  f = nullptr;
}

}  // namespace

double InitialNodeDepth(const ModelState& ms, int i) {
  if (i <= 1 || i >= ms.NMax) return 0;
  const Array1& X = ms.XNode;
  const Array1& DC = ms.DCell;
  return ((X[i + 1] - X[i]) * DC[i - 1] + (X[i] - X[i - 1]) * DC[i]) / (X[i + 1] - X[i - 1]);
}

TidyTables::TidyTables(const std::string& outPath, const std::string& bedFile,
                       const std::string& outFile, const std::string& frontFile)
    : outPath_(outPath), bedFile_(bedFile), outFile_(outFile), frontFile_(frontFile) {
  profiles_.name = JoinPath(outPath, kTidyProfilesName);
  front_.name = JoinPath(outPath, kTidyFrontName);
  cells_.name = JoinPath(outPath, kTidyCellsName);
}

TidyTables::~TidyTables() {
  // Never finished: cut off. After the commit, whatever was left of an earlier set goes too.
  if (opened_) {
    Abandon();
  } else {
    Discard();
  }
}

std::string TidyTables::RunName() const { return JoinPath(outPath_, kTidyRunName); }

void TidyTables::Discard() {
  for (Table* t : {&profiles_, &front_, &cells_}) {
    CloseQuietly(t->file);
    if (!t->side.empty()) ::unlink(t->side.c_str());
    t->side.clear();
  }
}

// A side file of its own (created exclusively), so that no other file is ever overwritten.
std::string TidyTables::CreateSide(Table& table) {
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    table.side = SideFileName(table.name, kReplaceInfix, attempt);
    fd = ::open(table.side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    const std::string message = "Cannot create " + table.side + ": " + std::strerror(err);
    file_ = {table.name, err};
    table.side.clear();
    return message;
  }
  table.file = ::fdopen(fd, "wb");
  if (!table.file) {
    const int err = errno;
    ::close(fd);
    file_ = {table.name, err};
    return "Cannot create " + table.side + ": " + std::strerror(err);
  }
  return {};
}

std::string TidyTables::Open(const ModelState& ms, Rheology rheology) {
  Discard();
  // Side files of a run that was killed outright are nobody's any more.
  for (const std::string& name : {profiles_.name, front_.name, cells_.name, RunName()})
    RemoveStaleSideFiles(name, kReplaceInfix);
  fault_.clear();
  file_ = {};
  note_.clear();
  profileBlocks_ = frontRows_ = 0;
  opened_ = false;
  committed_ = false;
  const std::pair<std::string, const char*> others[] = {
      {JoinPath(outPath_, outFile_), "the output sheet"},
      {JoinPath(outPath_, frontFile_), "the front tracking sheet"},
      {bedFile_, "the bed elevation data file"}};
  for (const std::string& table : {profiles_.name, front_.name, cells_.name, RunName()}) {
    // A device or a FIFO under a table's name is never renamed over. (A folder there fails
    // the tables' rename at the end, after the sheets, as any other failure to place them.)
    if (std::string refused = NotReplaceable(table); !refused.empty() && !IsDirectory(table)) {
      file_ = {table, 0};
      return refused;
    }
    for (const auto& [other, what] : others) {
      if (!other.empty() && SameFileWritten(table, other)) {
        file_ = {table, 0};
        return "The tidy table " + table + " would replace " + what +
               "; give the sheets other names!";
      }
    }
  }
  for (Table* t : {&profiles_, &front_, &cells_}) {
    if (std::string fault = CreateSide(*t); !fault.empty()) {
      Discard();
      return fault;
    }
  }
  bool found = false;
  mapped_ = !bedFile_.empty() && ReadBedPathBeside(bedFile_, bedPath_, found).empty() && found &&
            bedPath_.OnMap();
  if (mapped_) {
    std::string header(kProfilesHeader.substr(0, kProfilesHeader.size() - 1));
    Write(profiles_, header + ",map_x,map_y\n");
  } else {
    Write(profiles_, kProfilesHeader);
  }
  Write(front_, kFrontHeader);
  if (!ms.StrainCell.empty()) {
    // Each cell's strain and current yield strength follow its row.
    Write(cells_, std::string(kCellsHeader.substr(0, kCellsHeader.size() - 1)) + "," +
                      kCellsStrainColumn + "," + kCellsYieldColumn + "\n");
  } else {
    Write(cells_, kCellsHeader);
  }
  // The longest row: ten fields of at most 24 characters each, so that stepping allocates none.
  line_.reserve(272);
  if (!fault_.empty()) {
    const std::string fault = fault_;
    Discard();
    return fault;
  }

  const RheologyInfo& rh = RheologyOf(rheology);
  nlohmann::ordered_json in;
  in["rheology"] = rh.key;
  in["XTail"] = ms.XTail;
  in["InitLen"] = ms.InitLen;
  in["Dmax"] = ms.Dmax;
  in["BedFile"] = JsonText(bedFile_);
  in["GammaR"] = ms.GammaR;
  in["HBExp"] = ms.HBExp;
  in["TauY"] = ms.TauY;
  in["RhoMud"] = ms.RhoMud;
  in["rhoambient"] = ms.Rhoambient;
  in["ArtVisc"] = ms.ArtVisc;
  in["Nodes"] = ms.NMax;
  in["DeltaT"] = ms.delt;
  in["EndTime"] = ms.EndTime;
  in["WriteOutPeriod"] = ms.owf;
  inputsJson_ = in.dump();
  // The implicit scheme's options, by the names --set takes; only when some option is on.
  physicsJson_.clear();
  if (ms.physics.Any()) {
    const PhysicsOptions& p = ms.physics;
    nlohmann::ordered_json physics;
    for (const char* name : kPhysicsNames) {
      if (const char* word = PhysicsWord(p, name)) {
        physics[name] = word;
      } else {
        physics[name] = PhysicsNumber(p, name);
      }
    }
    physicsJson_ = physics.dump();
  }

  // Enough to run the case again and to tell whether its bed file has changed since.
  nlohmann::ordered_json bed;
  if (bedFile_.empty()) {
    bed["path"] = nullptr;
    bed["absolute_path"] = nullptr;
    bed["sha256"] = nullptr;
  } else {
    bed["path"] = JsonText(bedFile_);
    bed["absolute_path"] = JsonText(AbsolutePath(bedFile_));
    const std::optional<std::string> digest = FileSha256(bedFile_);
    if (digest) {
      bed["sha256"] = *digest;
    } else {
      bed["sha256"] = nullptr;
    }
  }
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  for (int i = 1; i <= ms.NB; ++i) points.push_back({ms.BedLoc[i], ms.BedElev[i]});
  bed["points"] = std::move(points);
  bedJson_ = bed.dump();
  started_ = NowIso8601();
  timeStep_ = ms.delt;
  opened_ = true;
  return {};
}

void TidyTables::Fail(const Table& table, int err) {
  if (fault_.empty()) {
    file_ = {table.name, err != 0 ? err : EIO};
    fault_ = "Could not write the tidy table " + table.name + ": " + std::strerror(file_.error);
  }
}

void TidyTables::Write(Table& table, std::string_view bytes) {
  if (!fault_.empty()) return;
  if (!table.file) return Fail(table, EIO);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), table.file) != bytes.size()) Fail(table, errno);
}

void TidyTables::FrontRow(const ModelState& ms) {
  const int n = ms.NMax;
  line_.clear();
  AppendShortestText(line_, ms.TotalTime);
  line_ += ',';
  AppendShortestText(line_, ms.XNode[n]);
  line_ += ',';
  AppendShortestText(line_, ms.Uavg[n]);
  line_ += ',';
  AppendWhole(line_, frontRows_);
  line_ += ',';
  AppendShortestText(line_, NominalTime(ms, ms.fwf));
  line_ += '\n';
  Write(front_, line_);
  ++frontRows_;
}

void TidyTables::Profile(const ModelState& ms) {
  const bool timeZero = ms.TotalTime == 0;
  const double nominal = NominalTime(ms, ms.owf);
  for (int i = 1; fault_.empty() && i <= ms.NMax; ++i) {
    line_.clear();
    AppendShortestText(line_, ms.TotalTime);
    line_ += ',';
    AppendWhole(line_, i);
    line_ += ',';
    AppendShortestText(line_, ms.XNode[i]);
    line_ += ',';
    AppendShortestText(line_, timeZero ? InitialNodeDepth(ms, i) : ms.DNode[i]);
    line_ += ',';
    AppendShortestText(line_, ms.Uavg[i]);
    line_ += ',';
    AppendWhole(line_, profileBlocks_);
    line_ += ',';
    AppendShortestText(line_, nominal);
    if (mapped_) {
      // Empty where the node is beyond the path's ends.
      double x = 0, y = 0;
      const bool on = bedPath_.MapAt(ms.XNode[i], x, y);
      line_ += ',';
      if (on) AppendShortestText(line_, x);
      line_ += ',';
      if (on) AppendShortestText(line_, y);
    }
    line_ += '\n';
    Write(profiles_, line_);
  }
  // The cells of the same block: the model's own volumes, fixed for the run.
  for (int j = 1; fault_.empty() && j < ms.NMax; ++j) {
    line_.clear();
    AppendWhole(line_, profileBlocks_);
    line_ += ',';
    AppendShortestText(line_, nominal);
    line_ += ',';
    AppendShortestText(line_, ms.TotalTime);
    line_ += ',';
    AppendWhole(line_, j);
    line_ += ',';
    AppendShortestText(line_, ms.XNode[j]);
    line_ += ',';
    AppendShortestText(line_, ms.XNode[j + 1]);
    line_ += ',';
    AppendShortestText(line_, CellMeanDepth(ms.XNode[j], ms.XNode[j + 1], ms.VolCell[j]));
    line_ += ',';
    AppendShortestText(line_, ms.VolCell[j]);
    if (!ms.StrainCell.empty()) {
      line_ += ',';
      AppendShortestText(line_, ms.StrainCell[j]);
      line_ += ',';
      AppendShortestText(line_, ms.TauYCell[j]);
    }
    line_ += '\n';
    Write(cells_, line_);
  }
  ++profileBlocks_;
}

// Tables hold numbers only; the note goes into run.json.
void TidyTables::Note(const std::string& text) { note_ = text; }

// Synced before it is closed: the rename that puts it in place must not outrun its contents.
void TidyTables::Close(Table& t) {
  if (!t.file) return;
  errno = 0;
  bool ok = std::fflush(t.file) == 0 && !std::ferror(t.file);
  int err = errno;
  if (ok && ::fsync(::fileno(t.file)) != 0) {
    ok = false;
    err = errno;
  }
  errno = 0;
  if (std::fclose(t.file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  t.file = nullptr;
  if (!ok) Fail(t, err);
}

void TidyTables::Finish(const RunEnd& end) {
  if (!opened_) return;
  opened_ = false;
  const std::string fault = Place(end);
  if (!fault.empty() && fault_.empty()) fault_ = fault;
}

void TidyTables::Commit() {
  committed_ = true;
  ::unlink(RunName().c_str());
}

std::string TidyTables::Abandon() {
  Discard();
  if (committed_) {
    for (const std::string& old : {RunName(), profiles_.name, front_.name, cells_.name})
      ::unlink(old.c_str());
  }
  return fault_;
}

// Empty when the files are in place or were rightly left out, else what went wrong.
std::string TidyTables::Place(const RunEnd& end) {
  Close(profiles_);
  Close(front_);
  Close(cells_);
  if (!committed_ || end.outcome == RunOutcome::ResultFileFailed || !fault_.empty()) {
    return Abandon();
  }
  nlohmann::ordered_json run;
  run["program"] = "dorv";
  run["version"] = ProgramVersion();
  run["date"] = started_;
  run["inputs"] = nlohmann::ordered_json::parse(inputsJson_);
  if (!physicsJson_.empty()) run["physics"] = nlohmann::ordered_json::parse(physicsJson_);
  run["bed"] = nlohmann::ordered_json::parse(bedJson_);
  run["scheme"] = SchemeKey(end.scheme);
  run["outcome"] = end.OutcomeKey();
  run["status"] = JsonText(end.status);
  run["message"] = JsonText(end.message);
  run["note"] = JsonText(note_);
  run["stopped"] = end.stopped;
  run["stop_time_min"] = end.stopTime;
  run["front_m"] = end.frontLocation;
  run["front_velocity_ms"] = end.frontVelocity;
  run["stop_reason"] = StopReasonKey(end.stopReason);
  run["until_rest"] = end.untilRest;
  if (end.untilRest) {
    run["rest_ceiling_min"] = end.restCeiling;
  } else {
    run["rest_ceiling_min"] = nullptr;
  }
  // The deposit's measures mean nothing once a run has gone unsound.
  const bool measured = end.started && end.outcome != RunOutcome::Unsound;
  const auto measure = [&](const char* name, double value) {
    if (measured) {
      run[name] = value;
    } else {
      run[name] = nullptr;
    }
  };
  run["at_rest"] = measured ? nlohmann::ordered_json(end.atRest) : nlohmann::ordered_json();
  measure("tail_m", end.tailLocation);
  measure("initial_front_m", end.initialFront);
  measure("runout_m", end.runout);
  measure("deposit_length_m", end.depositLength);
  measure("max_final_depth_m", end.maxFinalDepth);
  measure("max_front_velocity_ms", end.maxFrontVelocity);
  measure("mass_travel_m", end.massTravel);
  measure("mass_drop_m", end.massDrop);
  measure("front_drop_over_travel", end.frontDropOverTravel);
  run["beyond_bed"] = end.beyondBed;
  if (end.beyondBed) {
    run["beyond_bed_time_min"] = end.beyondBedTime;
  } else {
    run["beyond_bed_time_min"] = nullptr;
  }
  if (halfStep_) {
    nlohmann::ordered_json check;
    check["time_step_s"] = timeStep_;
    check["half_step_outcome"] = halfStep_->OutcomeKey();
    if (quarterStep_) check["quarter_step_outcome"] = quarterStep_->OutcomeKey();
    nlohmann::ordered_json measures = nlohmann::ordered_json::object();
    const std::vector<MeasureCheck> checks =
        quarterStep_ ? CompareSteps(end, *halfStep_, *quarterStep_) : CompareSteps(end, *halfStep_);
    for (const MeasureCheck& m : checks) {
      nlohmann::ordered_json& j = measures[m.name];
      j = {{"value", m.value},
           {"half_step", m.halfStep},
           {"difference", m.difference},
           {"extrapolated", m.extrapolated},
           {"error", m.error}};
      if (quarterStep_) {
        j["quarter_step"] = m.quarterStep;
        if (std::isnan(m.order)) {
          j["order"] = nullptr;
        } else {
          j["order"] = m.order;
        }
      }
    }
    check["measures"] = std::move(measures);
    run["step_check"] = std::move(check);
  }
  run["profile_blocks"] = profileBlocks_;
  run["front_rows"] = frontRows_;
  run["files"] = {{"output_sheet", JsonText(outFile_)},
                  {"front_sheet", JsonText(frontFile_)},
                  {"profiles", kTidyProfilesName},
                  {"front", kTidyFrontName},
                  {"cells", kTidyCellsName}};
  run["units"] = {{"XTail", "m"},
                  {"InitLen", "m"},
                  {"Dmax", "m"},
                  {"GammaR", "1/s"},
                  {"TauY", "Pa"},
                  {"RhoMud", "kg/m^3"},
                  {"rhoambient", "kg/m^3"},
                  {"DeltaT", "s"},
                  {"EndTime", "min"},
                  {"WriteOutPeriod", "min"},
                  {"rest_ceiling_min", "min"},
                  {"time_min", "min"},
                  {"x_m", "m"},
                  {"depth_m", "m"},
                  {"velocity_ms", "m/s"},
                  {"front_m", "m"},
                  {"front_velocity_ms", "m/s"},
                  {"tail_m", "m"},
                  {"initial_front_m", "m"},
                  {"runout_m", "m"},
                  {"deposit_length_m", "m"},
                  {"max_final_depth_m", "m"},
                  {"max_front_velocity_ms", "m/s"},
                  {"mass_travel_m", "m"},
                  {"mass_drop_m", "m"},
                  {"beyond_bed_time_min", "min"},
                  {"x_from_m", "m"},
                  {"x_to_m", "m"},
                  {"mean_depth_m", "m"},
                  {"volume_m2", "m^2"}};
  run["time_zero_depths"] =
      "The rows at time_min 0 of profiles.csv give the initial deposit's thickness at each node, "
      "as the first step computes it from the deposit's cells; the output sheet shows 0 there, "
      "because it writes time zero before any thickness at a node is computed.";
  run["cell_depths"] =
      "depth_m of profiles.csv is the thickness at each node, as the output sheet gives it, linear "
      "between the nodes; mean_depth_m of cells.csv is each cell's volume over its length, a "
      "profile constant over each cell that holds the deposit's volume.";
  // A value that is not a number is written as null.
  const std::string json = WithByteEscapes(run.dump(2)) + "\n";

  // run.json is written aside first, so that a failure here changes nothing. Then the old
  // run.json goes, the tables take their places and the new run.json comes last: a failure while
  // replacing leaves no run.json, so a half-replaced set never passes for a run's.
  Table desc;
  desc.name = RunName();
  if (std::string fault = CreateSide(desc); !fault.empty()) {
    Abandon();
    return fault;
  }
  Write(desc, json);
  Close(desc);
  if (!fault_.empty()) {
    ::unlink(desc.side.c_str());
    return Abandon();
  }
  ::unlink(desc.name.c_str());
  for (Table* t : {&profiles_, &front_, &cells_, &desc}) {
    std::error_code ec;
    std::filesystem::rename(t->side, t->name, ec);
    if (ec) {
      const std::string message = "Cannot replace " + t->name + ": " + ec.message();
      file_ = {t->name, ec.value()};
      ::unlink(desc.side.c_str());
      Abandon();
      return message;
    }
    t->side.clear();
  }
  return {};
}

}  // namespace dorv
