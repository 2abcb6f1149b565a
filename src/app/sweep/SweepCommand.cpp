#include "app/sweep/SweepCommand.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/sweep/Calibration.h"
#include "app/sweep/CaseRunner.h"
#include "app/sweep/Summary.h"
#include "app/sweep/SweepSpec.h"
#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "run/RunCase.h"
#include "setup/ParamFile.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "dorv-sweep";
constexpr const char* kSummaryName = "summary.csv";
constexpr const char* kSweepName = "sweep.toml";
constexpr int kCaseBound = 1000;         // more cases only with --yes
constexpr double kSecondsBound = 3600;   // a longer estimate only with --yes
constexpr double kTaskSeconds = 300;     // an array task should last minutes
constexpr int kMaxArrayTasks = 1000;     // Slurm's default MaxArraySize is 1001

constexpr const char* kUsage =
    "usage: dorv-sweep --param FILE --vary NAME=VALUES... [--sample lhs:N[:SEED]|random:N[:SEED]]\n"
    "                  [--out-dir DIR] [--jobs N] [--keep-sheets] [--target-runout METRES\n"
    "                  [--tolerance PERCENT] [--search [--budget RUNS]]] [--slurm] [--yes]\n"
    "       dorv-sweep --sweep FILE [--out-dir DIR] ...\n"
    "       dorv-sweep --collect DIR\n"
    "Try 'dorv-sweep --help' for more information.\n";

constexpr const char* kHelp =
    "usage: dorv-sweep --param FILE --vary NAME=VALUES... [options]\n"
    "       dorv-sweep --sweep FILE [options]\n"
    "       dorv-sweep --collect DIR\n"
    "\n"
    "Runs many cases of one base case, each with some inputs changed, on every core, and writes\n"
    "one summary row per case to DIR/summary.csv as it goes. Every case is checked with the input\n"
    "form's rules first; a case that fails its check is recorded with its message. Given an\n"
    "observed runout it ranks the cases by misfit and reports every case that fits.\n"
    "\n"
    "What to run:\n"
    "  --param FILE          the base case, a parameter file as dorv-batch reads it\n"
    "  --vary NAME=VALUES    an input to vary (repeatable), by its input box name: XTail, InitLen,\n"
    "                        Dmax, GammaR, HBExp, TauY, RhoMud, rhoambient, ArtVisc, Nodes, DeltaT,\n"
    "                        EndTime, WriteOutPeriod, rheology. VALUES is a list (TauY=50,100,200;\n"
    "                        rheology=hb,bilinear) or a range FROM:TO:COUNT, with :log for\n"
    "                        logarithmic steps (GammaR=0.5:50:8:log)\n"
    "  --sample KIND:N[:SEED]  lhs (Latin hypercube) or random: N cases drawn from the ranges and\n"
    "                        lists instead of the full grid (seed 1 unless given)\n"
    "  --sweep FILE          the whole description from a sweep file (TOML), such as the\n"
    "                        sweep.toml that every sweep writes next to its summary\n"
    "\n"
    "Where and how:\n"
    "  --out-dir DIR         folder of the summary and sweep.toml (default: sweep)\n"
    "  --jobs N              cases run at once (default: every core)\n"
    "  --keep-sheets         write each case's two sheets into DIR/cases/case-N/\n"
    "  --yes                 run a sweep beyond 1000 cases or an estimated hour\n"
    "  --quiet               no estimate and no progress bar on stderr\n"
    "\n"
    "Calibration:\n"
    "  --target-runout METRES     observed runout (final front minus initial front)\n"
    "  --target-stop-time MIN     observed stop time, optional\n"
    "  --target-depth METRES      observed greatest final thickness, optional\n"
    "  --tolerance PERCENT        a case fits when every target is met within it (default 1)\n"
    "  --search                   adaptive rounds over one range instead of a grid: coarse\n"
    "                             cases, then finer ones around every case that fits or\n"
    "                             brackets the target; prints every fitting interval\n"
    "  --budget RUNS              runs a search may use (default 400)\n"
    "  --resolution STEP          smallest step of a search (default 1/1000 of the range)\n"
    "\n"
    "Slurm:\n"
    "  --slurm               write DIR/sweep.sbatch and DIR/cases.csv instead of running;\n"
    "                        'sbatch DIR/sweep.sbatch' runs them as a job array, --jobs sets the\n"
    "                        CPUs of each array task\n"
    "  --chunk N             cases per array task (default: about five minutes of work)\n"
    "  --collect DIR         merge the array's parts into DIR/summary.csv\n"
    "  --run-part K          run part K of the sweep in --out-dir (what each array task does)\n"
    "\n"
    "Summary columns: case, one per varied input, outcome (complete, out_of_gas, unsound,\n"
    "refused, stopped), message, stop_time_min, front_m, front_velocity_ms, runout_m,\n"
    "max_front_velocity_ms, max_final_depth_m, wall_s.\n"
    "\n"
    "Ctrl-C, SIGTERM or SIGHUP stops the running cases as Return does and keeps every finished\n"
    "row; started again on the same folder, the sweep runs only what is missing.\n"
    "\n"
    "Exit statuses:\n"
    "  0    every case ran, whatever its outcome\n"
    "  1    the command line could not be understood\n"
    "  2    the sweep description cannot be understood, or the folder holds another sweep\n"
    "  4    the summary (or a kept sheet) cannot be written, or a collect found cases missing\n"
    "  129  stopped by SIGHUP, 130 by Ctrl-C, 143 by SIGTERM (finished rows kept)\n"
    "\n"
    "Example:\n"
    "  dorv-sweep --param examples/hb/dorvparm.prm --vary TauY=50:500:10 --out-dir /tmp/s\n";

std::atomic<bool> gStop{false};
std::atomic<int> gSignal{0};

extern "C" void OnStopSignal(int sig) {
  gSignal.store(sig);
  gStop.store(true);
}

// Catches the first SIGINT, SIGTERM or SIGHUP for the length of a sweep; a second one ends at
// once.
class SignalGuard {
 public:
  SignalGuard() {
    gStop = false;
    gSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, &int_);
    sigaction(SIGTERM, &sa, &term_);
    sigaction(SIGHUP, &sa, &hup_);
  }
  ~SignalGuard() {
    sigaction(SIGINT, &int_, nullptr);
    sigaction(SIGTERM, &term_, nullptr);
    sigaction(SIGHUP, &hup_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction int_ {}, term_ {}, hup_ {};
};

int StoppedStatus() {
  const int sig = gSignal.load();
  return sig > 0 ? 128 + sig : kExitInterrupt;
}

struct Options {
  std::string param, sweepFile, sample, outDir = "sweep", collect;
  std::vector<std::string> vary;
  int jobs = 0, budget = 0, chunk = 0, runPart = 0;
  std::optional<double> targetRunout, targetStop, targetDepth, tolerance, resolution;
  bool keepSheets = false, search = false, slurm = false, yes = false, quiet = false;
  bool help = false;
};

std::string ParseOptions(int argc, char** argv, Options& o) {
  CLI::App app{kProgram};
  app.set_help_flag();
  app.allow_extras();
  app.add_flag("--help", o.help);
  std::vector<CLI::Option*> valued;
  const auto add = [&](const char* name, auto& value) {
    valued.push_back(
        app.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
  };
  add("--param", o.param);
  add("--sweep", o.sweepFile);
  valued.push_back(app.add_option("--vary", o.vary)->take_all());
  add("--sample", o.sample);
  add("--out-dir", o.outDir);
  add("--jobs", o.jobs);
  add("--target-runout", o.targetRunout);
  add("--target-stop-time", o.targetStop);
  add("--target-depth", o.targetDepth);
  add("--tolerance", o.tolerance);
  add("--budget", o.budget);
  add("--resolution", o.resolution);
  add("--chunk", o.chunk);
  add("--collect", o.collect);
  add("--run-part", o.runPart);
  app.add_flag("--keep-sheets", o.keepSheets);
  app.add_flag("--search", o.search);
  app.add_flag("--slurm", o.slurm);
  app.add_flag("--yes", o.yes);
  app.add_flag("--quiet", o.quiet);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string what = e.what();
    for (CLI::Option* opt : valued) {
      if (what.rfind(opt->get_name() + ":", 0) == 0)
        return "option '" + opt->get_name() + "' needs a value";
    }
    return what;
  } catch (const CLI::ConversionError& e) {
    return e.what();
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  if (o.help) return {};
  if (!app.remaining().empty()) return "unknown option '" + app.remaining().front() + "'";
  if (o.jobs < 0 || o.chunk < 0 || o.budget < 0 || o.runPart < 0)
    return "--jobs, --chunk, --budget and --run-part take counts above zero";
  if (!o.collect.empty() && (o.slurm || o.runPart)) return "--collect goes alone";
  if (o.tolerance && !(*o.tolerance > 0)) return "--tolerance must be above zero";
  return {};
}

// The cases' front rows tell the probe how fast this machine steps.
class ProbeHost final : public RunHost {
 public:
  explicit ProbeHost(double seconds)
      : deadline_(std::chrono::steady_clock::now() + std::chrono::duration_cast<
                                                        std::chrono::steady_clock::duration>(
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

// Node-steps of a case run to its end time; zero when its inputs are not numbers.
double NodeSteps(const InputTexts& in) {
  const auto nodes = ParseNumber(in.Nodes), end = ParseNumber(in.EndTime),
             step = ParseNumber(in.DeltaT);
  if (!nodes || !end || !step || !(*step > 0) || !(*end > 0)) return 0;
  return *nodes * std::ceil(*end * 60 / *step);
}

// Seconds per node-step on this machine, from a short run of the case; nothing when it is refused.
std::optional<double> ProbeSecondsPerNodeStep(const SweepSpec& spec, const Case& c) {
  RunRequest request;
  request.inputs = CaseInputs(spec, c.values);
  request.writeSheets = false;
  ProbeHost host(0.15);
  ModelState ms;
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = RunCase(request, host, ms);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.outcome == RunOutcome::Refused || r.outcome == RunOutcome::BedFileRefused) return {};
  const double steps = ms.dt > 0 ? ms.TotalTime / ms.dt : 0;
  if (!(steps * ms.NMax > 0)) return {};
  return wall / (steps * ms.NMax);
}

std::string Duration(double seconds) {
  char buf[32];
  const long s = std::lround(seconds);
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

int Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

// The progress bar with its estimate of the time left, redrawn on one terminal line.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool shown, int total)
      : err_(err), shown_(shown), total_(total), start_(std::chrono::steady_clock::now()) {}
  void Draw(const Progress& p) {
    if (!shown_) return;
    const int done = p.done.load();
    const int running = p.started.load() - done;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    constexpr int kWidth = 24;
    const int filled = total_ > 0 ? done * kWidth / total_ : kWidth;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " +
                       std::to_string(done) + "/" + std::to_string(total_) + " cases, " +
                       std::to_string(running) + " running, " + Duration(elapsed) + " elapsed";
    if (done > 0 && done < total_) line += ", ETA " + Duration(elapsed / done * (total_ - done));
    line += "   ";
    err_ << line << std::flush;
    drawn_ = true;
  }
  void End() {
    if (drawn_) err_ << '\n' << std::flush;
  }

 private:
  std::ostream& err_;
  bool shown_;
  int total_;
  std::chrono::steady_clock::time_point start_;
  bool drawn_ = false;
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

std::vector<std::string> Names(const SweepSpec& spec) {
  std::vector<std::string> names;
  for (const Vary& v : spec.vary) names.push_back(v.name);
  return names;
}

// One run of a sweep in its folder: what it keeps from an earlier start, and what it adds.
class Session {
 public:
  Session(const SweepSpec& spec, const Options& opt, std::ostream& out, std::ostream& err)
      : spec_(spec), opt_(opt), out_(out), err_(err), dir_(opt.outDir),
        summaryPath_(JoinPath(opt.outDir, kSummaryName)) {}

  // Makes the folder, checks that what it holds belongs to this sweep and writes sweep.toml;
  // with `startSummary` the summary starts again from its finished rows. Returns an exit
  // status, kExitOk to go on.
  int Prepare(const std::string& summaryPath, bool startSummary = true);

  // Rows of an earlier start that a given case list can keep; a clash with the list is fatal.
  int KeepRows(const std::vector<Case>& cases);

  // Runs the cases that have no row yet. Returns an exit status.
  int Run(const std::vector<Case>& cases, const std::string& summaryPath);

  const std::vector<Row>& Rows() const { return rows_; }
  void Say(const std::string& text) { err_ << kProgram << ": " << text << '\n'; }
  bool HasRow(int number) const { return byNumber_.count(number) != 0; }
  int Estimate(const std::vector<Case>& todo, int plannedRuns);

 private:
  const SweepSpec& spec_;
  const Options& opt_;
  std::ostream& out_;
  std::ostream& err_;
  std::string dir_;
  std::string summaryPath_;
  std::vector<Row> earlier_;             // finished rows found at the start
  std::map<int, std::size_t> earlierAt_;  // case number -> index in earlier_
  std::vector<Row> rows_;                // finished rows of this sweep, earlier ones included
  std::map<int, std::size_t> byNumber_;
  double secondsPerNodeStep_ = 0;
};

int Session::Prepare(const std::string& summaryPath, bool startSummary) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (!IsDirectory(dir_)) {
    Say("cannot make the folder '" + dir_ + "': " + (ec ? ec.message() : "not a folder"));
    return kExitSummary;
  }
  const std::string sweepPath = JoinPath(dir_, kSweepName);
  const bool haveSummary = fs::exists(summaryPath);
  if (IsRegularFile(sweepPath)) {
    std::string why;
    const auto earlier = ReadSweepToml(sweepPath, why);
    if (!earlier) {
      Say(why);
      Say("'" + dir_ + "' holds a sweep.toml that cannot be read; give another --out-dir");
      return kExitBadSweep;
    }
    if (Identity(*earlier) != Identity(spec_)) {
      Say("'" + dir_ + "' holds the results of a different sweep (see its sweep.toml); give "
          "another --out-dir, or go on with that sweep by --sweep " + sweepPath);
      return kExitBadSweep;
    }
  } else if (haveSummary) {
    Say("'" + summaryPath + "' belongs to no sweep.toml; give another --out-dir");
    return kExitBadSweep;
  }
  const std::string fault = ReplaceFileSafely(sweepPath, SweepToml(spec_));
  if (!fault.empty()) {
    Say(fault);
    return kExitSummary;
  }
  const SummaryFile found = ReadSummary(summaryPath, spec_.vary.size());
  if (!found.problem.empty()) {
    Say(found.problem);
    return kExitBadSweep;
  }
  if (found.found && found.header != HeaderLine(Names(spec_))) {
    Say("'" + summaryPath + "' has other columns than this sweep; give another --out-dir");
    return kExitBadSweep;
  }
  for (const Row& r : found.rows) {
    if (!r.Final() || earlierAt_.count(r.number)) continue;
    earlierAt_[r.number] = earlier_.size();
    earlier_.push_back(r);
  }
  if (!startSummary) return kExitOk;
  // The summary starts again from its finished rows; stopped ones are run again.
  const std::string rewrite = ReplaceFileSafely(summaryPath, SortedSummary(Names(spec_), earlier_));
  if (!rewrite.empty()) {
    Say(rewrite);
    return kExitSummary;
  }
  return kExitOk;
}

int Session::KeepRows(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto at = earlierAt_.find(c.number);
    if (at == earlierAt_.end() || byNumber_.count(c.number)) continue;
    const Row& r = earlier_[at->second];
    if (r.values != c.values) {
      Say("case " + std::to_string(c.number) + " of '" + summaryPath_ +
          "' has other values than this sweep gives it; give another --out-dir");
      return kExitBadSweep;
    }
    byNumber_[c.number] = rows_.size();
    rows_.push_back(r);
  }
  return kExitOk;
}

int Session::Estimate(const std::vector<Case>& todo, int plannedRuns) {
  if (todo.empty()) return kExitOk;
  const int jobs = opt_.jobs > 0 ? opt_.jobs : Cores();
  double nodeSteps = 0;
  for (const Case& c : todo) nodeSteps += NodeSteps(CaseInputs(spec_, c.values));
  const double perCase = nodeSteps / static_cast<double>(todo.size());
  const double planned = perCase * plannedRuns;
  if (secondsPerNodeStep_ == 0) {
    for (const Case& c : todo) {
      if (const auto s = ProbeSecondsPerNodeStep(spec_, c)) {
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
                       (spec_.search.on ? " at most" : "") + " to run, up to " + steps +
                       " node-steps";
    if (secondsPerNodeStep_ > 0)
      line += ", about " + Duration(seconds) + " on " + std::to_string(jobs) +
              " threads if every case runs to its end time";
    Say(line);
  }
  if (!opt_.yes && (plannedRuns > kCaseBound || seconds > kSecondsBound)) {
    Say("that is more than " + std::to_string(kCaseBound) + " cases or an hour; give --yes to "
        "run it all the same");
    return kExitBadSweep;
  }
  return kExitOk;
}

int Session::Run(const std::vector<Case>& cases, const std::string& summaryPath) {
  std::vector<Case> todo;
  for (const Case& c : cases) {
    if (!byNumber_.count(c.number)) todo.push_back(c);
  }
  if (todo.empty()) return kExitOk;
  SummaryAppender appender(summaryPath);
  if (!appender.Fault().empty()) {
    Say(appender.Fault());
    return kExitSummary;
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
  const bool bar = !opt_.quiet && &err_ == &std::cerr && isatty(STDERR_FILENO) == 1;
  ProgressBar drawing(err_, bar, static_cast<int>(todo.size()));
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    RunCases(spec_, todo, settings, gStop, progress, onRow);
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
    return kExitSummary;
  }
  if (!appender.Fault().empty()) {
    Say(appender.Fault());
    return kExitSummary;
  }
  if (gStop.load()) {
    Say("stopped; " + std::to_string(rows_.size()) + " finished rows are kept in " + summaryPath +
        ", and the same command goes on from there");
    return StoppedStatus();
  }
  return kExitOk;
}

std::string Counts(const std::vector<Row>& rows) {
  int complete = 0, gas = 0, unsound = 0, refused = 0;
  for (const Row& r : rows) {
    complete += r.outcome == kComplete;
    gas += r.outcome == kOutOfGas;
    unsound += r.outcome == kUnsound;
    refused += r.outcome == kRefused;
  }
  return std::to_string(rows.size()) + " cases: " + std::to_string(complete) + " complete, " +
         std::to_string(gas) + " out of gas, " + std::to_string(unsound) + " unsound, " +
         std::to_string(refused) + " refused";
}

// Each refused case with its message, so that a value that fails its check is seen at once.
void TellRefused(const std::vector<Row>& rows, std::ostream& err) {
  std::vector<const Row*> refused;
  for (const Row& r : rows) {
    if (r.outcome == kRefused) refused.push_back(&r);
  }
  std::sort(refused.begin(), refused.end(),
            [](const Row* a, const Row* b) { return a->number < b->number; });
  constexpr std::size_t kShown = 10;
  for (std::size_t k = 0; k < refused.size() && k < kShown; ++k)
    err << kProgram << ": case " << refused[k]->number << " refused: " << refused[k]->message << '\n';
  if (refused.size() > kShown)
    err << kProgram << ": ... and " << refused.size() - kShown << " more refused cases (see the summary)\n";
}

// The description from the command line or a sweep file; nothing after telling why.
std::optional<SweepSpec> Describe(const Options& opt, std::ostream& err) {
  const auto fail = [&](const std::string& why) {
    err << kProgram << ": " << why << '\n';
    return std::nullopt;
  };
  SweepSpec spec;
  if (!opt.sweepFile.empty()) {
    if (!opt.param.empty() || !opt.vary.empty() || !opt.sample.empty())
      return fail("--sweep holds the base case and what is varied; give no --param, --vary or "
                  "--sample with it");
    std::string why;
    auto read = ReadSweepToml(opt.sweepFile, why);
    if (!read) return fail(why);
    spec = std::move(*read);
  } else {
    spec.paramFile = opt.param.empty() ? kParamFileName : opt.param;
    const LoadResult loaded = LoadParam(spec.paramFile, spec.base);
    if (!loaded.found) return fail("cannot read the parameter file '" + spec.paramFile + "': no such file");
    if (loaded.itemsRead < 16)
      return fail("the parameter file '" + spec.paramFile + "' holds " +
                  std::to_string(loaded.itemsRead) + " of its sixteen items" +
                  (loaded.problem.empty() ? "" : ": " + loaded.problem));
    // Every case and every array task finds the bed wherever it is started.
    if (!spec.base.BedFile.empty() && fs::path(spec.base.BedFile).is_relative()) {
      std::error_code ec;
      const fs::path abs = fs::absolute(spec.base.BedFile, ec);
      if (!ec) spec.base.BedFile = abs.lexically_normal().string();
    }
    for (const std::string& arg : opt.vary) {
      std::string why;
      auto v = ParseVary(arg, why);
      if (!v) return fail("--vary " + why);
      spec.vary.push_back(std::move(*v));
    }
    if (!opt.sample.empty()) {
      std::string why;
      const auto s = ParseSample(opt.sample, why);
      if (!s) return fail("--sample " + why);
      spec.sample = *s;
    }
  }
  if (opt.targetRunout) spec.targets.runout = opt.targetRunout;
  if (opt.targetStop) spec.targets.stopTime = opt.targetStop;
  if (opt.targetDepth) spec.targets.depth = opt.targetDepth;
  if (opt.tolerance) spec.targets.tolerance = *opt.tolerance;
  if (opt.search) spec.search.on = true;
  if (opt.budget > 0) spec.search.budget = opt.budget;
  if (opt.resolution) spec.search.resolution = opt.resolution;
  for (const auto* t : {&spec.targets.runout, &spec.targets.stopTime, &spec.targets.depth}) {
    if (*t && !(std::fabs(**t) > 0)) return fail("a target must not be zero");
  }
  const std::string problem = CheckSpec(spec);
  if (!problem.empty()) return fail(problem);
  return spec;
}

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::string SelfPath() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(kProgram) : p.string();
}

std::string PartPath(const std::string& dir, int part, const char* ext) {
  return JoinPath(JoinPath(dir, "parts"), "part-" + std::to_string(part) + ext);
}

int WriteSlurm(const SweepSpec& spec, const Options& opt, const std::vector<Case>& cases,
               Session& session, std::ostream& out) {
  std::error_code ec;
  const std::string dir = fs::absolute(opt.outDir, ec).lexically_normal().string();
  fs::create_directories(JoinPath(dir, "parts"), ec);
  const int cpus = opt.jobs > 0 ? opt.jobs : 1;
  int chunk = opt.chunk;
  if (chunk == 0) {
    double nodeSteps = 0;
    for (const Case& c : cases) nodeSteps += NodeSteps(CaseInputs(spec, c.values));
    const auto probe = ProbeSecondsPerNodeStep(spec, cases.front());
    const double perCase = probe ? nodeSteps / cases.size() * *probe : 1.0;
    chunk = std::max(1, static_cast<int>(kTaskSeconds * cpus / std::max(perCase, 1e-6)));
  }
  const int n = static_cast<int>(cases.size());
  chunk = std::max(chunk, (n + kMaxArrayTasks - 1) / kMaxArrayTasks);
  const int tasks = (n + chunk - 1) / chunk;

  std::string list = "case";
  for (const Vary& v : spec.vary) list += "," + v.name;
  list += "\n";
  for (const Case& c : cases) {
    list += std::to_string(c.number);
    for (const std::string& v : c.values) list += "," + v;
    list += "\n";
  }
  std::string fault = ReplaceFileSafely(JoinPath(dir, "cases.csv"), list);
  const std::string script =
      "#!/bin/sh\n"
      "# dorv-sweep: " + std::to_string(n) + " cases in " + std::to_string(tasks) +
      " array tasks of at most " + std::to_string(chunk) + " cases.\n"
      "# Submit with: sbatch " + JoinPath(dir, "sweep.sbatch") + "\n"
      "# Then merge the parts with: dorv-sweep --collect " + dir + "\n"
      "#SBATCH --job-name=dorv-sweep\n"
      "#SBATCH --array=1-" + std::to_string(tasks) + "\n"
      "#SBATCH --cpus-per-task=" + std::to_string(cpus) + "\n"
      "#SBATCH --output=" + JoinPath(JoinPath(dir, "parts"), "slurm-%A_%a.out") + "\n"
      "DORV_SWEEP=${DORV_SWEEP:-" + ShellQuoted(SelfPath()) + "}\n"
      "exec \"$DORV_SWEEP\" --run-part \"$SLURM_ARRAY_TASK_ID\" --chunk " + std::to_string(chunk) +
      " --jobs \"${SLURM_CPUS_PER_TASK:-" + std::to_string(cpus) + "}\" --quiet --out-dir " +
      ShellQuoted(dir) + (opt.keepSheets ? " --keep-sheets" : "") + "\n";
  if (fault.empty()) fault = ReplaceFileSafely(JoinPath(dir, "sweep.sbatch"), script);
  if (!fault.empty()) {
    session.Say(fault);
    return kExitSummary;
  }
  out << "Wrote " << JoinPath(dir, "sweep.sbatch") << ": " << n << " cases in " << tasks
      << " array tasks of at most " << chunk << " cases.\n"
      << "Submit it with 'sbatch " << JoinPath(dir, "sweep.sbatch") << "', then merge the parts "
      << "with 'dorv-sweep --collect " << dir << "'.\n";
  return kExitOk;
}

// What each array task does: one chunk of the cases into its own part of the summary.
int RunPart(const Options& opt, std::ostream& out, std::ostream& err) {
  const std::string sweepPath = JoinPath(opt.outDir, kSweepName);
  std::string why;
  const auto spec = ReadSweepToml(sweepPath, why);
  if (!spec) {
    err << kProgram << ": " << why << '\n';
    return kExitBadSweep;
  }
  const std::vector<Case> all = MakeCases(*spec);
  const int chunk = opt.chunk > 0 ? opt.chunk : 1;
  const std::size_t from = static_cast<std::size_t>(opt.runPart - 1) * chunk;
  if (from >= all.size()) {
    err << kProgram << ": part " << opt.runPart << " is beyond the sweep's " << all.size()
        << " cases\n";
    return kExitBadSweep;
  }
  const std::vector<Case> part(all.begin() + static_cast<long>(from),
                               all.begin() + static_cast<long>(std::min(all.size(), from + chunk)));
  Options local = opt;
  local.quiet = true;
  Session session(*spec, local, out, err);
  std::error_code ec;
  fs::create_directories(JoinPath(opt.outDir, "parts"), ec);
  const std::string partPath = PartPath(opt.outDir, opt.runPart, ".csv");
  // A task run again (requeued) keeps the rows it finished before.
  SummaryFile found = ReadSummary(partPath, spec->vary.size());
  std::vector<Row> kept;
  for (const Row& r : found.rows) {
    if (r.Final()) kept.push_back(r);
  }
  std::string fault = ReplaceFileSafely(partPath, SortedSummary(Names(*spec), kept));
  if (!fault.empty()) {
    err << kProgram << ": " << fault << '\n';
    return kExitSummary;
  }
  SignalGuard guard;
  int status = kExitOk;
  {
    // Rows already in the part need not run again.
    std::vector<Case> todo;
    for (const Case& c : part) {
      const bool done = std::any_of(kept.begin(), kept.end(), [&](const Row& r) {
        return r.number == c.number && r.values == c.values;
      });
      if (!done) todo.push_back(c);
    }
    status = session.Run(todo, partPath);
  }
  if (status != kExitOk) return status;
  fault = ReplaceFileSafely(PartPath(opt.outDir, opt.runPart, ".done"),
                            "part " + std::to_string(opt.runPart) + ": " +
                                std::to_string(part.size()) + " cases\n");
  if (!fault.empty()) {
    err << kProgram << ": " << fault << '\n';
    return kExitSummary;
  }
  return kExitOk;
}

int Collect(const Options& opt, std::ostream& out, std::ostream& err) {
  const std::string dir = opt.collect;
  std::string why;
  const auto spec = ReadSweepToml(JoinPath(dir, kSweepName), why);
  if (!spec) {
    err << kProgram << ": " << why << '\n';
    return kExitBadSweep;
  }
  const std::vector<Case> cases = MakeCases(*spec);
  std::map<int, Row> rows;
  std::vector<std::string> sources{JoinPath(dir, kSummaryName)};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(JoinPath(dir, "parts"), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("part-", 0) == 0 && entry.path().extension() == ".csv")
      sources.push_back(entry.path().string());
  }
  std::sort(sources.begin() + 1, sources.end());
  for (const std::string& path : sources) {
    const SummaryFile s = ReadSummary(path, spec->vary.size());
    if (!s.problem.empty()) {
      err << kProgram << ": " << s.problem << '\n';
      return kExitBadSweep;
    }
    if (s.found && s.header != HeaderLine(Names(*spec))) {
      err << kProgram << ": '" << path << "' has other columns than " << dir << "/sweep.toml\n";
      return kExitBadSweep;
    }
    for (const Row& r : s.rows) {
      if (!r.Final()) continue;
      const bool known = r.number <= static_cast<int>(cases.size()) &&
                         cases[static_cast<std::size_t>(r.number - 1)].values == r.values;
      if (!known) {
        err << kProgram << ": case " << r.number << " of '" << path
            << "' is not a case of this sweep\n";
        return kExitBadSweep;
      }
      rows.emplace(r.number, r);
    }
  }
  std::vector<Row> merged;
  for (auto& [n, r] : rows) merged.push_back(r);
  const std::string summaryPath = JoinPath(dir, kSummaryName);
  const std::string fault = ReplaceFileSafely(summaryPath, SortedSummary(Names(*spec), merged));
  if (!fault.empty()) {
    err << kProgram << ": " << fault << '\n';
    return kExitSummary;
  }
  out << Counts(merged) << "; summary in " << summaryPath << "\n";
  if (spec->targets.any()) out << RankingReport(*spec, merged);
  if (merged.size() < cases.size()) {
    std::string missing;
    int shown = 0;
    for (const Case& c : cases) {
      if (rows.count(c.number) || shown >= 10) continue;
      missing += (shown++ ? ", " : "") + std::to_string(c.number);
    }
    err << kProgram << ": " << cases.size() - merged.size() << " of " << cases.size()
        << " cases have no row yet (" << missing << (cases.size() - merged.size() > 10 ? ", ..." : "")
        << "); collect again once every array task has ended\n";
    return kExitSummary;
  }
  return kExitOk;
}

}  // namespace

int RunSweep(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Options opt;
  const std::string problem = ParseOptions(argc, argv, opt);
  if (!problem.empty()) {
    err << kProgram << ": " << problem << '\n' << kUsage;
    return kExitUsage;
  }
  if (opt.help) {
    out << kHelp;
    return kExitOk;
  }
  if (!opt.collect.empty()) return Collect(opt, out, err);
  if (opt.runPart > 0) return RunPart(opt, out, err);

  const auto spec = Describe(opt, err);
  if (!spec) return kExitBadSweep;
  if (opt.slurm && spec->search.on) {
    err << kProgram << ": a search decides each round from the one before; run it without --slurm\n";
    return kExitUsage;
  }
  Session session(*spec, opt, out, err);
  const std::string summaryPath = JoinPath(opt.outDir, kSummaryName);

  if (!spec->search.on) {
    const std::vector<Case> cases = MakeCases(*spec);
    if (cases.empty()) {
      err << kProgram << ": the grid is empty\n";
      return kExitBadSweep;
    }
    int status = session.Prepare(summaryPath, !opt.slurm);
    if (status != kExitOk) return status;
    status = session.KeepRows(cases);
    if (status != kExitOk) return status;
    if (opt.slurm) return WriteSlurm(*spec, opt, cases, session, out);
    std::vector<Case> todo;
    for (const Case& c : cases) {
      if (!session.HasRow(c.number)) todo.push_back(c);
    }
    status = session.Estimate(todo, static_cast<int>(todo.size()));
    if (status != kExitOk) return status;
    SignalGuard guard;
    status = session.Run(cases, summaryPath);
    if (status != kExitOk) return status;
  } else {
    int status = session.Prepare(summaryPath);
    if (status != kExitOk) return status;
    SearchRounds rounds(*spec);
    SignalGuard guard;
    bool estimated = false;
    for (;;) {
      std::vector<Row> sofar = session.Rows();
      std::sort(sofar.begin(), sofar.end(),
                [](const Row& a, const Row& b) { return a.number < b.number; });
      const std::vector<Case> round = rounds.NextRound(sofar, static_cast<int>(sofar.size()) + 1);
      if (round.empty()) break;
      status = session.KeepRows(round);
      if (status != kExitOk) return status;
      if (!estimated) {
        estimated = true;
        status = session.Estimate(round, spec->search.budget);
        if (status != kExitOk) return status;
      }
      status = session.Run(round, summaryPath);
      if (status != kExitOk) return status;
    }
    const std::vector<Row>& rows = session.Rows();
    const std::string fault = ReplaceFileSafely(summaryPath, SortedSummary(Names(*spec), rows));
    if (!fault.empty()) {
      session.Say(fault);
      return kExitSummary;
    }
    TellRefused(rows, err);
    out << Counts(rows) << "; summary in " << summaryPath << "\n";
    out << rounds.IntervalReport(rows);
    out << RankingReport(*spec, rows);
    return kExitOk;
  }
  const std::vector<Row>& rows = session.Rows();
  const std::string fault = ReplaceFileSafely(summaryPath, SortedSummary(Names(*spec), rows));
  if (!fault.empty()) {
    session.Say(fault);
    return kExitSummary;
  }
  TellRefused(rows, err);
  out << Counts(rows) << "; summary in " << summaryPath << "\n";
  if (spec->targets.any()) out << RankingReport(*spec, rows);
  return kExitOk;
}

}  // namespace dorv::sweep
