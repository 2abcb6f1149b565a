#include "app/sweep/SlurmArray.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <thread>

#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "app/sweep/ArrayPart.h"
#include "formats/FileOps.h"
#include "study/Calibration.h"
#include "study/Locations.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

constexpr double kTaskSeconds = 300;  // an array task should last minutes
constexpr int kMaxArrayTasks = 1000;  // Slurm's default MaxArraySize is 1001

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// An #SBATCH file name as sbatch reads it: the folder (without a backslash) in double quotes, a
// quote in it escaped and every '%' doubled, so that its name is no file name pattern; then the
// pattern.
std::string SbatchFileName(const std::string& dir, const std::string& pattern) {
  std::string q = "\"";
  for (char c : dir) {
    if (c == '"') q += '\\';
    q += c;
    if (c == '%') q += '%';
  }
  return q + "/" + pattern + "\"";
}

// A time limit as sbatch reads one: MM, MM:SS, HH:MM:SS, D-HH, D-HH:MM or D-HH:MM:SS.
bool IsSbatchTime(const std::string& t) {
  std::vector<std::string> fields;
  std::string days;
  std::string rest = t;
  if (const auto dash = t.find('-'); dash != std::string::npos) {
    days = t.substr(0, dash);
    rest = t.substr(dash + 1);
  }
  for (std::size_t start = 0;;) {
    const auto colon = rest.find(':', start);
    fields.push_back(rest.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  const auto digits = [](const std::string& f, std::size_t most) {
    return !f.empty() && f.size() <= most &&
           std::all_of(f.begin(), f.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const bool withDays = t.find('-') != std::string::npos;
  if (withDays && !digits(days, 5)) return false;
  if (fields.size() > 3) return false;
  // The leading field may be large (minutes, or hours of HH:MM:SS); those after it are of 60.
  const std::size_t lead = withDays ? 2 : (fields.size() == 3 ? 6 : 8);
  if (!digits(fields[0], lead)) return false;
  for (std::size_t k = 1; k < fields.size(); ++k) {
    if (!digits(fields[k], 2) || std::stoi(fields[k]) >= 60) return false;
  }
  return !withDays || std::stoi(fields[0]) < 24;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A partition's or an account's name: nothing that sbatch or a shell would read as more. In a
// list every name is one, so that no empty name or option hides between its commas.
bool IsSafeName(const std::string& name, bool list) {
  if (name.size() > 64) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list ? name.find(',', start) : std::string::npos;
    const std::string_view one =
        std::string_view(name).substr(start, comma == std::string::npos ? comma : comma - start);
    if (one.empty() || one[0] == '-' || one[0] == '.') return false;
    if (!std::all_of(one.begin(), one.end(),
                     [](char c) { return IsAsciiAlnum(c) || c == '_' || c == '-' || c == '.'; }))
      return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// A directive of a name checked to be safe (IsSafeName, IsSbatchTime), quoted as the file names
// are; none when not given.
std::string SbatchLine(const char* option, const std::optional<std::string>& value) {
  if (!value) return {};
  return std::string("#SBATCH ") + option + "=\"" + *value + "\"\n";
}

std::string SelfPath() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(kProgram) : p.string();
}

// One task at a time on a part: DIR/parts/part-K.lock, held while the task runs.
class PartLock {
 public:
  PartLock() = default;
  ~PartLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  PartLock(const PartLock&) = delete;
  PartLock& operator=(const PartLock&) = delete;

  // Empty when opened; else why not.
  std::string Open(const std::string& path) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd_ < 0 ? "cannot open " + path + ": " + ErrorText(errno) : std::string();
  }
  bool TryTake() {
    error_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    return error_ == 0;
  }
  // Held by another process, as opposed to a lock that cannot be taken at all.
  bool Busy() const { return error_ == EWOULDBLOCK; }
  std::string Fault() const { return "cannot lock " + path_ + ": " + ErrorText(error_); }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
};

// Where this task writes its rows before they become the part: a file no other task writes.
std::string OwnTaskFile(const std::string& dir, int part) {
  std::string job = "local";
  if (const char* id = std::getenv("SLURM_JOB_ID"); id && *id) {
    job.clear();
    for (const char* c = id; *c && job.size() < 32; ++c) {
      if (IsAsciiAlnum(*c)) job += *c;
    }
  }
  return JoinPath(JoinPath(dir, "parts"), "part-" + std::to_string(part) + "." + job + "." +
                                              std::to_string(::getpid()) + ".tmp");
}

// The files of tasks of the part, other than this one's; while the part is locked, of tasks that
// were killed.
std::vector<std::string> TaskFiles(const std::string& dir, int part) {
  const std::string prefix = "part-" + std::to_string(part) + ".";
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(JoinPath(dir, "parts"), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".tmp" &&
        fs::is_regular_file(entry.symlink_status(ec)))
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every CPU of a node like this one busy in every wave of the array: the fewest tasks, no fewer
// than chunks of `chunk` cases make (within the array's limit), that are a multiple of the node's `sets` of a task's CPUs and
// share the cases in chunks of one size. Where no such count is (fewer cases than a few waves),
// a task for each set at least, when there are cases enough.
int ChunkForWholeWaves(int n, int chunk, int sets) {
  int first = ((n + chunk - 1) / chunk + sets - 1) / sets * sets;
  // Within the array's limit, though the tasks then last longer.
  if (first > kMaxArrayTasks) first = std::max(sets, kMaxArrayTasks / sets * sets);
  for (int tasks = first; tasks <= std::min(n, kMaxArrayTasks); tasks += sets) {
    const int even = (n + tasks - 1) / tasks;
    if ((n + even - 1) / even == tasks) return even;
  }
  return std::min(chunk, std::max(1, n / sets));
}

}  // namespace

std::string UnsafeForScript(const std::string& dir) {
  // A line break would end the quoted name in the script and in sbatch's directives alike; a
  // backslash makes Slurm drop it and leave the output file's pattern unexpanded.
  if (dir.find_first_of(std::string("\n\r\\\0", 4)) == std::string::npos) return {};
  return "--out-dir: a folder whose name holds a line break or a backslash cannot be named in a "
         "batch script; give another --out-dir";
}

std::string SlurmResourceFault(const SweepOptions& opt) {
  const bool any = opt.slurmTime || opt.slurmPartition || opt.slurmAccount || opt.slurmCpus;
  if (any && !opt.slurm)
    return "--slurm-time, --slurm-partition, --slurm-account and --slurm-cpus go with --slurm";
  if (opt.slurmCpus && !(*opt.slurmCpus >= 1 && *opt.slurmCpus <= 4096))
    return "--slurm-cpus takes a count of CPUs from 1 to 4096";
  if (opt.slurmCpus && opt.jobs > 0 && opt.jobs != *opt.slurmCpus)
    return "--slurm-cpus and --jobs both set the CPUs of each array task; give one";
  if (opt.slurmTime && !IsSbatchTime(*opt.slurmTime))
    return "--slurm-time takes a time as sbatch does: MM, MM:SS, HH:MM:SS, D-HH, D-HH:MM or "
           "D-HH:MM:SS";
  if (opt.slurmPartition && !IsSafeName(*opt.slurmPartition, true))
    return "--slurm-partition takes a partition's name (or several, by commas) of letters, "
           "digits, '_', '-' and '.'";
  if (opt.slurmAccount && !IsSafeName(*opt.slurmAccount, false))
    return "--slurm-account takes an account's name of letters, digits, '_', '-' and '.'";
  return {};
}

int WriteSlurmArray(const SweepPlan& plan, const SweepOptions& opt, const std::vector<Case>& cases,
                    Session& session, std::ostream& out) {
  std::error_code ec;
  const std::string dir = fs::absolute(opt.outDir, ec).lexically_normal().string();
  fs::create_directories(JoinPath(dir, "parts"), ec);
  const int cpus = opt.slurmCpus ? *opt.slurmCpus : opt.jobs > 0 ? opt.jobs : 1;
  const int n = static_cast<int>(cases.size());
  int chunk = opt.chunk;
  if (chunk == 0) {
    // A task runs `cpus` cases at once: about five minutes of them.
    double nodeSteps = 0;
    for (const Case& c : cases) nodeSteps += NodeSteps(CaseInputs(plan, c.values), plan.untilRest);
    const auto probe = ProbeSecondsPerNodeStep(plan, cases.front());
    const double perCase = probe ? nodeSteps / cases.size() * *probe : 1.0;
    chunk = std::max(1, static_cast<int>(std::min(kTaskSeconds * cpus / std::max(perCase, 1e-6),
                                                  static_cast<double>(n))));
    chunk = ChunkForWholeWaves(n, chunk, std::max(1, Cores() / cpus));
  }
  chunk = std::max(chunk, (n + kMaxArrayTasks - 1) / kMaxArrayTasks);
  const int tasks = (n + chunk - 1) / chunk;

  std::string list = "case";
  for (const Vary& v : plan.vary) list += "," + v.name;
  list += "\n";
  for (const Case& c : cases) {
    list += std::to_string(c.number);
    for (const std::string& v : c.values) list += "," + v;
    list += "\n";
  }
  std::string fault = ReplaceFileSafely(JoinPath(dir, "cases.csv"), list);
  const std::string script =
      "#!/bin/sh\n"
      "# dorv-sweep: " +
      std::to_string(n) + " cases in " + std::to_string(tasks) + " array tasks of at most " +
      std::to_string(chunk) +
      " cases.\n"
      "# Submit with: sbatch " +
      ShellQuoted(JoinPath(dir, "sweep.sbatch")) +
      "\n"
      "# Then merge the parts with: dorv-sweep --collect " +
      ShellQuoted(dir) +
      "\n"
      "#SBATCH --job-name=dorv-sweep\n"
      "#SBATCH --array=1-" +
      std::to_string(tasks) +
      "\n"
      "#SBATCH --cpus-per-task=" +
      std::to_string(cpus) + "\n" + SbatchLine("--time", opt.slurmTime) +
      SbatchLine("--partition", opt.slurmPartition) + SbatchLine("--account", opt.slurmAccount) +
      "#SBATCH --output=" + SbatchFileName(JoinPath(dir, "parts"), "slurm-%A_%a.out") +
      "\n"
      "if [ -z \"${DORV_SWEEP:-}\" ]; then DORV_SWEEP=" +
      ShellQuoted(SelfPath()) +
      "; fi\n"
      "exec \"$DORV_SWEEP\" --run-part \"$SLURM_ARRAY_TASK_ID\" --chunk " +
      std::to_string(chunk) + " --jobs \"${SLURM_CPUS_PER_TASK:-" + std::to_string(cpus) +
      "}\" --quiet --out-dir " + ShellQuoted(dir) + (opt.keepSheets ? " --keep-sheets" : "") +
      (opt.lanes ? " --lanes " + std::to_string(*opt.lanes) : std::string()) + "\n";
  if (fault.empty()) fault = ReplaceFileSafely(JoinPath(dir, "sweep.sbatch"), script);
  if (!fault.empty()) {
    session.Say(fault);
    return app::kExitResultFile;
  }
  out << "Wrote " << JoinPath(dir, "sweep.sbatch") << ": " << n << " cases in " << tasks
      << " array tasks of at most " << chunk << " cases.\n"
      << "Submit it with 'sbatch " << JoinPath(dir, "sweep.sbatch") << "', then merge the parts "
      << "with 'dorv-sweep --collect " << dir << "'.\n";
  return app::kExitOk;
}

int RunArrayPart(const SweepOptions& opt, std::ostream& out, std::ostream& err) {
  const std::string sweepPath = JoinPath(opt.outDir, kSweepName);
  std::string why;
  const auto plan = ReadSweepToml(sweepPath, why);
  if (!plan) {
    app::Say(err, kProgram, why);
    return app::kExitInput;
  }
  // The array's tasks share the folder; a sweep run in it meanwhile is refused.
  FolderLock lock;
  if (const std::string busy = lock.Take(opt.outDir, true); !busy.empty()) {
    app::Say(err, kProgram, busy);
    return busy.rfind("cannot", 0) == 0 ? app::kExitResultFile : app::kExitInput;
  }
  // Only this task's chunk is drawn, where the design lets it be.
  const std::size_t total = CaseTotal(*plan);
  const int chunk = opt.chunk > 0 ? opt.chunk : 1;
  const std::size_t from = static_cast<std::size_t>(opt.runPart - 1) * chunk;
  if (from >= total) {
    err << kProgram << ": part " << opt.runPart << " is beyond the sweep's " << total << " cases\n";
    return app::kExitInput;
  }
  const std::vector<Case> part = MakeCaseRange(*plan, from, static_cast<std::size_t>(chunk));
  const int k = opt.runPart;
  const auto say = [&](const std::string& text) { app::Say(err, kProgram, text); };
  app::StopSignals signals;
  std::error_code ec;
  fs::create_directories(JoinPath(opt.outDir, "parts"), ec);
  PartLock partLock;
  if (const std::string fault = partLock.Open(PartPath(opt.outDir, k, ".lock")); !fault.empty()) {
    say(fault);
    return app::kExitResultFile;
  }
  // Another task of the part (a requeue that overlaps, an array submitted twice) runs to its end
  // first; this one then keeps its rows.
  for (bool told = false; !partLock.TryTake();) {
    if (!partLock.Busy()) {
      say(partLock.Fault());
      return app::kExitResultFile;
    }
    if (!told) say("part " + std::to_string(k) + " is run by another task; waiting for it to end");
    told = true;
    if (app::StopSignals::Asked().load()) return app::StopSignals::ExitStatus();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::string partPath = PartPath(opt.outDir, k, ".csv");
  const std::string markerPath = PartPath(opt.outDir, k, ".done");
  const PartFile published = ReadPart(partPath, *plan, part, total);
  if (!published.problem.empty()) {
    say(published.problem);
    return app::kExitInput;
  }
  // A task started again keeps the rows it finished: those of the part, and the whole rows that a
  // task killed outright left in its own file.
  std::vector<Row> rows = published.rows;
  std::set<int> have;
  for (const Row& r : rows) have.insert(r.number);
  const std::vector<std::string> leftovers = TaskFiles(opt.outDir, k);
  for (const std::string& path : leftovers) {
    for (const Row& r : ReadPart(path, *plan, part, total).rows) {
      if (have.insert(r.number).second) rows.push_back(r);
    }
  }
  std::vector<Case> todo;
  for (const Case& c : part) {
    if (!have.count(c.number)) todo.push_back(c);
  }
  int status = app::kExitOk;
  std::string own;
  if (!todo.empty()) {
    own = OwnTaskFile(opt.outDir, k);
    // Not synced: a file no one else reads, whose rows are appended unsynced.
    if (const std::string fault = ReplaceFileSafely(own, PartText(*plan, k, {}), FileSync::kNone);
        !fault.empty()) {
      say(fault);
      return app::kExitResultFile;
    }
    SweepOptions local = opt;
    local.quiet = true;
    Session session(*plan, local, out, err);
    status = session.Run(todo, own);
    rows.insert(rows.end(), session.Rows().begin(), session.Rows().end());
  }
  if (rows.size() != published.rows.size()) {
    // The marker goes first and comes back last: it never tells of other rows than its part's.
    fs::remove(markerPath, ec);
    if (const std::string fault = ReplaceFileSafely(partPath, PartText(*plan, k, rows));
        !fault.empty()) {
      say(fault);
      return app::kExitResultFile;
    }
  }
  for (const std::string& path : leftovers) fs::remove(path, ec);
  if (!own.empty()) fs::remove(own, ec);
  if (status != app::kExitOk) {
    // The session named this task's own file; the rows are in the part now.
    if (app::StopSignals::Asked().load() && !own.empty())
      say("part " + std::to_string(k) + " holds " + std::to_string(rows.size()) +
          " finished rows in " + partPath + "; the task started again goes on from there");
    return status;
  }
  for (const Row& r : rows) have.insert(r.number);
  const bool whole = std::all_of(part.begin(), part.end(),
                                 [&](const Case& c) { return have.count(c.number) != 0; });
  if (whole && !MarkerFault(markerPath, *plan, k, rows.size()).empty()) {
    if (const std::string fault = ReplaceFileSafely(markerPath, MarkerText(*plan, k, rows.size()));
        !fault.empty()) {
      say(fault);
      return app::kExitResultFile;
    }
  }
  return app::kExitOk;
}

int CollectParts(const SweepOptions& opt, std::ostream& out, std::ostream& err) {
  const std::string dir = opt.collect;
  std::string why;
  const auto plan = ReadSweepToml(JoinPath(dir, kSweepName), why);
  if (!plan) {
    app::Say(err, kProgram, why);
    return app::kExitInput;
  }
  // Collected while tasks run, not while a sweep writes the summary.
  FolderLock lock;
  if (const std::string busy = lock.Take(dir, true); !busy.empty()) {
    app::Say(err, kProgram, busy);
    return busy.rfind("cannot", 0) == 0 ? app::kExitResultFile : app::kExitInput;
  }
  const std::vector<Case> cases = MakeCases(*plan);
  const std::string summaryPath = JoinPath(dir, kSummaryName);
  std::map<int, Row> rows;
  const SummaryFile summary = ReadSummary(summaryPath, plan->vary.size());
  if (!summary.problem.empty()) {
    app::Say(err, kProgram, summary.problem);
    return app::kExitInput;
  }
  if (summary.found) {
    if (const std::string fault = SummaryRecordFault(dir, *plan); !fault.empty()) {
      app::Say(err, kProgram, fault);
      return app::kExitInput;
    }
  }
  if (summary.found && !SameColumns(summary, *plan)) {
    err << kProgram << ": '" << summaryPath << "' has other columns than " << dir
        << "/sweep.toml\n";
    return app::kExitInput;
  }
  for (const Row& r : summary.rows) {
    const bool known = r.number >= 1 && r.number <= static_cast<int>(cases.size()) &&
                       cases[static_cast<std::size_t>(r.number - 1)].values == r.values;
    if (!r.Final()) continue;
    if (!known) {
      err << kProgram << ": case " << r.number << " of '" << summaryPath
          << "' is not a case of this sweep\n";
      return app::kExitInput;
    }
    rows.emplace(r.number, r);
  }
  // Every part and marker is checked before anything is written.
  std::set<int> parts, markers;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(JoinPath(dir, "parts"), ec)) {
    const std::string name = entry.path().filename().string();
    if (const int k = PartNumber(name, ".csv")) parts.insert(k);
    if (const int k = PartNumber(name, ".done")) markers.insert(k);
  }
  // A task that puts its part in place removes the marker first and writes it last: a marker
  // seen in the listing may be gone, or its part come, by the time it is read.
  const auto there = [](const std::string& path) {
    std::error_code e;
    return fs::exists(fs::symlink_status(path, e));
  };
  std::set<int> done;
  for (const int k : markers) {
    if (!parts.count(k) && !there(PartPath(dir, k, ".csv")) && there(PartPath(dir, k, ".done"))) {
      app::Say(err, kProgram,
               "'" + PartPath(dir, k, ".done") +
                   "' marks a part that is not there; remove it and run its array task again");
      return app::kExitInput;
    }
  }
  for (const int k : parts) {
    const PartFile part = ReadPart(PartPath(dir, k, ".csv"), *plan, cases);
    std::string fault = part.problem;
    if (fault.empty() && there(PartPath(dir, k, ".done"))) {
      fault = MarkerFault(PartPath(dir, k, ".done"), *plan, k, part.rows.size());
      done.insert(k);
    }
    if (!fault.empty()) {
      app::Say(err, kProgram, fault);
      return app::kExitInput;
    }
    for (const Row& r : part.rows) rows.emplace(r.number, r);
  }
  std::vector<Row> merged;
  merged.reserve(rows.size());
  for (auto& [n, r] : rows) merged.push_back(std::move(r));
  std::string fault = WriteSummaryRecord(dir, *plan);
  if (fault.empty()) fault = ReplaceSummary(summaryPath, *plan, merged);
  if (!fault.empty()) {
    app::Say(err, kProgram, fault);
    return app::kExitResultFile;
  }
  // What a task killed after its part was whole left in its own file is not needed any more.
  for (const int k : done) {
    PartLock idle;
    if (!idle.Open(PartPath(dir, k, ".lock")).empty() || !idle.TryTake()) continue;
    for (const std::string& path : TaskFiles(dir, k)) fs::remove(path, ec);
  }
  out << Counts(merged) << "; summary in " << summaryPath << "\n";
  if (plan->targets.any()) out << RankingReport(*plan, merged);
  if (merged.size() < cases.size()) {
    std::string missing;
    int shown = 0;
    for (const Case& c : cases) {
      if (rows.count(c.number) || shown >= 10) continue;
      missing += (shown++ ? ", " : "") + std::to_string(c.number);
    }
    err << kProgram << ": " << cases.size() - merged.size() << " of " << cases.size()
        << " cases have no row yet (" << missing
        << (cases.size() - merged.size() > 10 ? ", ..." : "")
        << "); collect again once every array task has ended\n";
    return app::kExitResultFile;
  }
  if (!plan->at.empty()) {
    std::string why;
    out << ReachLines(plan->at, summaryPath, why);
    if (!why.empty()) {
      app::Say(err, kProgram, why);
      return app::kExitResultFile;
    }
  }
  return app::kExitOk;
}

}  // namespace dorv::sweep
