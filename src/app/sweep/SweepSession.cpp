#include "app/sweep/SweepSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <ostream>
#include <thread>
#include <utility>

#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "app/common/Terminal.h"
#include "app/sweep/CaseRunner.h"
#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "run/RunCase.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

constexpr int kCaseBound = 1000;        // more cases only with --yes
constexpr double kSecondsBound = 3600;  // a longer estimate only with --yes

// The cases' front rows tell the probe how fast this machine steps.
class ProbeHost final : public RunHost {
 public:
  explicit ProbeHost(double seconds)
      : deadline_(std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(seconds))) {}
  void ShowStatus(const std::string&) override {}
  bool ProcessPendingEvents() override { return std::chrono::steady_clock::now() > deadline_; }
  void SetupGraph(const ModelState&, const GraphAxes&) override {}
  void HideGraph() override {}
  void PlotProfile(const ModelState&) override {}
  void ShowReadouts(const ModelState&) override {}
  void ReportFault(FaultKind, const std::string&) override {}

 private:
  std::chrono::steady_clock::time_point deadline_;
};

std::string Duration(double seconds) {
  char buf[32];
  const long s = std::lround(seconds);
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// The progress bar with its estimate of the time left, redrawn on one terminal line.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool shown, int total)
      : line_(err, shown), total_(total), start_(std::chrono::steady_clock::now()) {}
  void Draw(const Progress& p) {
    const int done = p.done.load();
    const int running = p.started.load() - done;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    constexpr int kWidth = 24;
    const int filled = total_ > 0 ? done * kWidth / total_ : kWidth;
    std::string line = app::Bar(filled, kWidth) + " " + std::to_string(done) + "/" +
                       std::to_string(total_) + " cases, " + std::to_string(running) +
                       " running, " + Duration(elapsed) + " elapsed";
    if (done > 0 && done < total_) line += ", ETA " + Duration(elapsed / done * (total_ - done));
    line_.Draw(std::move(line));
  }
  void End() { line_.End(); }

 private:
  app::TerminalLine line_;
  int total_;
  std::chrono::steady_clock::time_point start_;
};

// The summary as it grows: rows appended and flushed one at a time.
class SummaryAppender {
 public:
  explicit SummaryAppender(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) fault_ = "cannot open " + path + " to add rows: " + std::strerror(errno);
  }
  ~SummaryAppender() {
    if (file_) std::fclose(file_);
  }
  SummaryAppender(const SummaryAppender&) = delete;
  SummaryAppender& operator=(const SummaryAppender&) = delete;

  bool Add(const Row& row) {
    if (!file_) return false;
    const std::string line = RowLine(row) + "\n";
    if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
      fault_ = "cannot write to " + path_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const std::string& Fault() const { return fault_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string fault_;
};

}  // namespace

double NodeSteps(const std::variant<RunInputs, ValidationFault>& in) {
  const RunInputs* run = std::get_if<RunInputs>(&in);
  if (!run) return 0;  // refused: it never steps
  return run->Nodes * std::ceil(run->EndTime * 60 / run->DeltaT);
}

std::optional<double> ProbeSecondsPerNodeStep(const SweepPlan& plan, const Case& c) {
  const std::variant<RunInputs, ValidationFault> parsed = CaseInputs(plan, c.values);
  const RunInputs* inputs = std::get_if<RunInputs>(&parsed);
  if (!inputs) return {};
  RunOptions options;
  options.scheme = CaseScheme(plan, inputs->rheology);
  options.writeSheets = false;
  ProbeHost host(0.15);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = RunCase(*inputs, options, host);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.outcome == RunOutcome::Refused || r.outcome == RunOutcome::BedFileRefused) return {};
  const double dt = inputs->DeltaT / 60;
  const double steps = dt > 0 ? r.stopTime / dt : 0;
  if (!(steps * inputs->Nodes > 0)) return {};
  return wall / (steps * inputs->Nodes);
}

int Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string SortedSummary(const std::vector<std::string>& names, const std::vector<Row>& rows) {
  std::vector<const Row*> order;
  order.reserve(rows.size());
  for (const Row& r : rows) order.push_back(&r);
  std::sort(order.begin(), order.end(),
            [](const Row* a, const Row* b) { return a->number < b->number; });
  std::string text = HeaderLine(names) + "\n";
  for (const Row* r : order) text += RowLine(*r) + "\n";
  return text;
}

bool SameColumns(const SummaryFile& file, const SweepPlan& plan) {
  return file.columnsKnown && file.names == Names(plan);
}

std::vector<std::string> Names(const SweepPlan& plan) {
  std::vector<std::string> names;
  for (const Vary& v : plan.vary) names.push_back(v.name);
  return names;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FolderLock::Take(const std::string& dir, bool shared) {
  path_ = JoinPath(dir, "sweep.lock");
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return "cannot open " + path_ + ": " + std::strerror(errno);
  if (::flock(fd_, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return {};
  const int err = errno;
  ::close(fd_);
  fd_ = -1;
  if (err == EWOULDBLOCK)
    return "'" + dir +
           "' is in use by another dorv-sweep; wait until it ends, or give another "
           "--out-dir";
  return "cannot lock " + path_ + ": " + std::strerror(err);
}

void FolderLock::Remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

Session::~Session() {
  if (committed_ || !madeDir_) return;
  lock_.Remove();
  std::error_code ec;
  fs::remove(dir_, ec);  // only when nothing else came into it
}

void Session::Say(const std::string& text) { app::Say(err_, kProgram, text); }

int Session::Prepare(const std::string& summaryPath) {
  std::error_code ec;
  madeDir_ = !fs::exists(dir_, ec) && fs::create_directories(dir_, ec);
  if (!IsDirectory(dir_)) {
    Say("cannot make the folder '" + dir_ + "': " + (ec ? ec.message() : "not a folder"));
    return app::kExitResultFile;
  }
  if (const std::string busy = lock_.Take(dir_, false); !busy.empty()) {
    Say(busy);
    return busy.rfind("cannot", 0) == 0 ? app::kExitResultFile : app::kExitInput;
  }
  const std::string sweepPath = JoinPath(dir_, kSweepName);
  const bool haveSummary = fs::exists(summaryPath);
  if (IsRegularFile(sweepPath)) {
    std::string why;
    const auto earlier = ReadSweepToml(sweepPath, why);
    if (!earlier) {
      Say(why);
      Say("'" + dir_ + "' holds a sweep.toml that cannot be read; give another --out-dir");
      return app::kExitInput;
    }
    if (Identity(*earlier) != Identity(plan_)) {
      Say("'" + dir_ +
          "' holds the results of a different sweep (see its sweep.toml); give "
          "another --out-dir, or go on with that sweep by --sweep " +
          sweepPath);
      return app::kExitInput;
    }
  } else if (haveSummary) {
    Say("'" + summaryPath + "' belongs to no sweep.toml; give another --out-dir");
    return app::kExitInput;
  }
  const SummaryFile found = ReadSummary(summaryPath, plan_.vary.size());
  if (!found.problem.empty()) {
    Say(found.problem);
    return app::kExitInput;
  }
  if (found.found && !SameColumns(found, plan_)) {
    Say("'" + summaryPath + "' has other columns than this sweep; give another --out-dir");
    return app::kExitInput;
  }
  for (const Row& r : found.rows) {
    if (!r.Final() || earlierAt_.count(r.number)) continue;
    earlierAt_[r.number] = earlier_.size();
    earlier_.push_back(r);
    // A row of an earlier version does not name its scheme; the sweep's description does.
    if (r.scheme.empty())
      earlier_.back().scheme = SchemeKey(CaseScheme(plan_, CaseRheology(plan_, r.values)));
  }
  return app::kExitOk;
}

int Session::Commit(bool startSummary) {
  committed_ = true;
  const std::string fault = ReplaceFileSafely(JoinPath(dir_, kSweepName), SweepToml(plan_));
  if (!fault.empty()) {
    Say(fault);
    return app::kExitResultFile;
  }
  if (!startSummary) return app::kExitOk;
  // The summary starts again from its finished rows; stopped ones are run again.
  const std::string rewrite =
      ReplaceFileSafely(summaryPath_, SortedSummary(Names(plan_), earlier_));
  if (!rewrite.empty()) {
    Say(rewrite);
    return app::kExitResultFile;
  }
  return app::kExitOk;
}

int Session::KeepRows(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto at = earlierAt_.find(c.number);
    if (at == earlierAt_.end() || byNumber_.count(c.number)) continue;
    const Row& r = earlier_[at->second];
    if (r.values != c.values) {
      Say("case " + std::to_string(c.number) + " of '" + summaryPath_ +
          "' has other values than this sweep gives it; give another --out-dir");
      return app::kExitInput;
    }
    byNumber_[c.number] = rows_.size();
    rows_.push_back(r);
  }
  return app::kExitOk;
}

int Session::Estimate(const std::vector<Case>& todo, int plannedRuns) {
  if (todo.empty()) return app::kExitOk;
  const int jobs = opt_.jobs > 0 ? opt_.jobs : Cores();
  double nodeSteps = 0;
  for (const Case& c : todo) nodeSteps += NodeSteps(CaseInputs(plan_, c.values));
  const double perCase = nodeSteps / static_cast<double>(todo.size());
  const double planned = perCase * plannedRuns;
  if (secondsPerNodeStep_ == 0) {
    for (const Case& c : todo) {
      if (const auto s = ProbeSecondsPerNodeStep(plan_, c)) {
        secondsPerNodeStep_ = *s;
        break;
      }
      if (&c - todo.data() >= 3) break;
    }
  }
  const double seconds = planned * secondsPerNodeStep_ / std::min(jobs, plannedRuns);
  if (!opt_.quiet) {
    char steps[32];
    std::snprintf(steps, sizeof steps, "%.3g", planned);
    std::string line = std::to_string(plannedRuns) + (plannedRuns == 1 ? " case" : " cases") +
                       (plan_.search.on ? " at most" : "") + " to run";
    // An estimate beyond what a double or a clock can tell is not printed.
    if (std::isfinite(planned)) {
      line += ", up to ";
      line += steps;
      line += " node-steps";
    }
    if (secondsPerNodeStep_ > 0 && std::isfinite(seconds) && seconds < 1e12)
      line += ", about " + Duration(seconds) + " on " + std::to_string(jobs) +
              " threads if every case runs to its end time";
    Say(line);
  }
  if (!opt_.yes && (plannedRuns > kCaseBound || seconds > kSecondsBound)) {
    Say("that is more than " + std::to_string(kCaseBound) +
        " cases or an hour; give --yes to "
        "run it all the same");
    return app::kExitInput;
  }
  return app::kExitOk;
}

int Session::Run(const std::vector<Case>& cases, const std::string& summaryPath) {
  std::vector<Case> todo;
  for (const Case& c : cases) {
    if (!byNumber_.count(c.number)) todo.push_back(c);
  }
  if (todo.empty()) return app::kExitOk;
  SummaryAppender appender(summaryPath);
  if (!appender.Fault().empty()) {
    Say(appender.Fault());
    return app::kExitResultFile;
  }
  RunSettings settings;
  settings.jobs = opt_.jobs > 0 ? opt_.jobs : Cores();
  if (opt_.keepSheets) settings.sheetsDir = JoinPath(dir_, "cases");
  Progress progress;
  std::string sheetFault;
  std::vector<Row> stoppedRows;
  const auto onRow = [&](const Row& row) {
    if (row.sheetFailed) {
      sheetFault = "case " + std::to_string(row.number) + ": " + row.message;
      return false;
    }
    if (!appender.Add(row)) return false;
    if (row.outcome == kStopped) return true;
    byNumber_[row.number] = rows_.size();
    rows_.push_back(row);
    return true;
  };
  const bool bar = !opt_.quiet && app::OnTerminal(err_);
  ProgressBar drawing(err_, bar, static_cast<int>(todo.size()));
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    RunCases(plan_, todo, settings, app::StopSignals::Asked(), progress, onRow);
    finished = true;
  });
  while (!finished.load()) {
    drawing.Draw(progress);
    for (int i = 0; i < 20 && !finished.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  runner.join();
  drawing.Draw(progress);
  drawing.End();
  if (!sheetFault.empty()) {
    Say(sheetFault);
    return app::kExitResultFile;
  }
  if (!appender.Fault().empty()) {
    Say(appender.Fault());
    return app::kExitResultFile;
  }
  if (app::StopSignals::Asked().load()) {
    Say("stopped; " + std::to_string(rows_.size()) + " finished rows are kept in " + summaryPath +
        ", and the same command goes on from there");
    return app::StopSignals::ExitStatus();
  }
  return app::kExitOk;
}

std::string Counts(const std::vector<Row>& rows) {
  int complete = 0, gas = 0, unsound = 0, refused = 0;
  for (const Row& r : rows) {
    complete += r.outcome == kComplete;
    gas += r.outcome == kOutOfGas;
    unsound += r.outcome == kUnsound;
    refused += IsRefusal(r.outcome);
  }
  return std::to_string(rows.size()) + " cases: " + std::to_string(complete) + " complete, " +
         std::to_string(gas) + " out of gas, " + std::to_string(unsound) + " unsound, " +
         std::to_string(refused) + " refused";
}

void TellRefused(const std::vector<Row>& rows, std::ostream& err) {
  std::vector<const Row*> refused;
  for (const Row& r : rows) {
    if (IsRefusal(r.outcome)) refused.push_back(&r);
  }
  std::sort(refused.begin(), refused.end(),
            [](const Row* a, const Row* b) { return a->number < b->number; });
  constexpr std::size_t kShown = 10;
  for (std::size_t k = 0; k < refused.size() && k < kShown; ++k)
    err << kProgram << ": case " << refused[k]->number << " refused: " << refused[k]->message
        << '\n';
  if (refused.size() > kShown)
    err << kProgram << ": ... and " << refused.size() - kShown
        << " more refused cases (see the summary)\n";
}

}  // namespace dorv::sweep
