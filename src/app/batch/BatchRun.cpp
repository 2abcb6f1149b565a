#include "app/batch/BatchRun.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include <CLI/CLI.hpp>

#include "formats/NumberFormat.h"
#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "run/RunCase.h"
#include "run/RunHost.h"
#include "results/TidyTables.h"
#include "setup/ParamFile.h"
#include "setup/Validation.h"

namespace dorv {

namespace {

constexpr const char* kProgram = "dorv-batch";

constexpr const char* kUsage =
    "usage: dorv-batch [--param FILE] [--out-dir DIR] [--out-file NAME] [--front-file NAME] "
    "[--scheme classic|implicit] [--quiet] [--tidy]\n"
    "Try 'dorv-batch --help' for more information.\n";

constexpr const char* kHelp =
    "usage: dorv-batch [--param FILE] [--out-dir DIR] [--out-file NAME] [--front-file NAME] "
    "[--scheme classic|implicit] [--quiet] [--tidy]\n"
    "\n"
    "Runs one debris-flow simulation from a parameter file, without a window, and writes the\n"
    "output sheet and the front-tracking sheet. The inputs are checked as the input form checks\n"
    "them, with the same messages.\n"
    "\n"
    "Options:\n"
    "  --param FILE       parameter file to read (default: dorvparm.prm in the working directory)\n"
    "  --out-dir DIR      folder of the result files, instead of the output path in the file\n"
    "  --out-file NAME    name of the output sheet (default: outfile.csv)\n"
    "  --front-file NAME  name of the front-tracking sheet (default: frntfile.csv)\n"
    "  --scheme NAME      Herschel-Bulkley scheme: classic (default) or implicit, whose yield\n"
    "                     resistance stops a node but never reverses it, so that a deposit\n"
    "                     can come to rest (see docs/dorv-batch.md)\n"
    "  --quiet            no progress line on the terminal\n"
    "  --tidy             also write profiles.csv, front.csv and run.json beside the sheets:\n"
    "                     long-format tables with one header row, and the inputs and outcome\n"
    "  --help             print this description and exit\n"
    "\n"
    "While it runs on a terminal, a progress line on stderr shows the simulated time, the front\n"
    "location and velocity and the steps per second. Ctrl-C, SIGTERM or SIGHUP stop the run\n"
    "within a fraction of a second: the last front row and profile block are written and both\n"
    "sheets are closed. A second signal of the same kind ends at once.\n"
    "The sheets are written under side names and take their own names at the first time step,\n"
    "so a run that fails before it leaves earlier sheets as they were. A sheet that another run\n"
    "is writing is refused (exit 4). A name that is a symbolic link writes the file it points to.\n"
    "The last line on stdout is the final status: \"Calculations complete. Return or Exit\" or\n"
    "\"Ran out of gas.  Return or Exit.\"\n"
    "\n"
    "Exit statuses:\n"
    "  0    calculations complete, or ran out of gas\n"
    "  1    the command line could not be understood\n"
    "  2    the parameter file is missing or incomplete, or an input failed its check\n"
    "  3    the bed file was refused; no result file was created or changed\n"
    "  4    a result file could not be created or written\n"
    "  5    the run became numerically unsound; the sheets end with a note\n"
    "  129  stopped by SIGHUP, 130 by Ctrl-C (SIGINT), 143 by SIGTERM; the sheets are complete\n"
    "       and closed\n"
    "\n"
    "Example:\n"
    "  mkdir -p /tmp/dorv-out\n"
    "  dorv-batch --param examples/hb/dorvparm.prm --out-dir /tmp/dorv-out\n";

// The signal that asked for the stop, set from the handler; 0 while none came.
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int sig) {
  if (gInterrupted == 0) gInterrupted = sig;
}

// The signals that stop a run as Return does: Ctrl-C, and those a scheduler or a closed terminal
// sends.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Catches the first of each stop signal for the length of one run. The handler resets itself, so a
// second one ends the program the ordinary way; a write the signal interrupts is resumed.
class InterruptGuard {
 public:
  InterruptGuard() {
    gInterrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int k = 0; k < kCount; ++k) {
      installed_[k] = sigaction(kStopSignals[k], &sa, &previous_[k]) == 0;
    }
  }
  ~InterruptGuard() {
    for (int k = 0; k < kCount; ++k) {
      if (installed_[k]) sigaction(kStopSignals[k], &previous_[k], nullptr);
    }
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  static constexpr int kCount = sizeof kStopSignals / sizeof kStopSignals[0];
  struct sigaction previous_[kCount] {};
  bool installed_[kCount] = {};
};

// Why a name that is not a regular file cannot be read as one.
std::string NotAFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(st)) return "it is a folder, not a file";
  if (std::filesystem::exists(st)) return "it is not a regular file";
  return "no such file";
}

std::string Shaped(double value, std::string_view pattern) {
  return std::isfinite(value) ? FormatPattern(value, pattern) : std::string("n/a");
}

class BatchHost final : public RunHost {
 public:
  BatchHost(std::ostream& err, bool progress) : err_(err), progress_(progress) {}

  void ShowStatus(const std::string&) override {}

  bool ProcessPendingEvents() override { return gInterrupted != 0; }

  void SetupGraph(const ModelState&, const GraphAxes&) override {}
  void HideGraph() override {}
  void PlotProfile(const ModelState&) override {}

  void ShowReadouts(const ModelState& ms) override {
    if (!progress_) return;
    const int n = ms.NMax;
    last_ = {ms.TotalTime, ms.EndTime, n >= 1 && ms.XNode.size() >= n ? ms.XNode[n] : NAN,
             n >= 1 && ms.Uavg.size() >= n ? ms.Uavg[n] : NAN,
             ms.dt > 0 ? ms.TotalTime / ms.dt : 0.0};
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
      startSteps_ = last_.steps;
      Draw(now);
      return;
    }
    if (now - lastDraw_ >= std::chrono::milliseconds(100)) Draw(now);
  }

  void ReportFault(FaultKind, const std::string&) override {}

  // Draws the state the run ended with and leaves the line, so the final status stands alone.
  void EndProgress() {
    if (!started_) return;
    Draw(std::chrono::steady_clock::now());
    err_ << '\n' << std::flush;
  }

 private:
  // The readouts last handed in; the run's last call is its final state.
  struct Reading {
    double time, endTime, front, velocity, steps;
  };

  void Draw(std::chrono::steady_clock::time_point now) {
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? (last_.steps - startSteps_) / seconds : NAN;
    std::string line = ProgressLine(last_.time, last_.endTime, last_.front, last_.velocity, rate);
    const std::size_t width = line.size();
    // Blank out what a longer earlier line left behind.
    if (width < lastWidth_) line.append(lastWidth_ - width, ' ');
    lastWidth_ = width;
    err_ << '\r' << line << std::flush;
  }

  std::ostream& err_;
  bool progress_;
  bool started_ = false;
  Reading last_{};
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point lastDraw_{};
  double startSteps_ = 0;
  std::size_t lastWidth_ = 0;
};

struct Options {
  std::string param = kParamFileName;
  bool haveOutDir = false, haveOutFile = false, haveFrontFile = false;
  std::string outDir, outFile, frontFile;
  bool quiet = false;
  bool tidy = false;
  bool help = false;
  SchemeVariant scheme = SchemeVariant::Classic;
};

// Empty on success, else what could not be understood.
std::string ParseOptions(int argc, char** argv, Options& opt) {
  CLI::App app{"dorv-batch"};
  app.set_help_flag();
  app.allow_extras();
  app.add_flag("--help", opt.help);
  app.add_flag("--quiet", opt.quiet);
  app.add_flag("--tidy", opt.tidy);
  const auto valued = [&](const char* name, std::string& value) {
    return app.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  };
  std::string scheme;
  CLI::Option* options[] = {valued("--param", opt.param), valued("--out-dir", opt.outDir),
                            valued("--out-file", opt.outFile),
                            valued("--front-file", opt.frontFile), valued("--scheme", scheme)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // Only the last option can lack its value; told in the command's own words.
    const std::string what = e.what();
    for (CLI::Option* o : options) {
      if (what.rfind(o->get_name() + ":", 0) == 0)
        return "option '" + o->get_name() + "' needs a value";
    }
    return what;
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  if (opt.help) return {};
  if (!app.remaining().empty()) return "unknown option '" + app.remaining().front() + "'";
  opt.haveOutDir = options[1]->count() > 0;
  opt.haveOutFile = options[2]->count() > 0;
  opt.haveFrontFile = options[3]->count() > 0;
  if (options[4]->count() > 0) {
    const std::optional<SchemeVariant> named = SchemeNamed(scheme);
    if (!named) return "unknown scheme '" + scheme + "' (classic or implicit)";
    opt.scheme = *named;
  }
  return {};
}

}  // namespace

std::string ProgressLine(double totalTime, double endTime, double frontLoc, double frontVel,
                         double stepsPerSecond) {
  constexpr int kBarWidth = 20;
  double fraction = endTime > 0 ? totalTime / endTime : NAN;
  if (std::isfinite(fraction)) fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
  const int filled = std::isfinite(fraction) ? static_cast<int>(fraction * kBarWidth) : 0;
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '-');
  line += "] ";
  if (std::isfinite(fraction)) {
    char pct[16];
    std::snprintf(pct, sizeof pct, "%5.1f%%", fraction * 100);
    line += pct;
  } else {
    line += "n/a";
  }
  line += "  t " + Shaped(totalTime, "#0.000") + "/" + Shaped(endTime, "#0.000") + " min";
  line += "  front " + Shaped(frontLoc, "#0.0000") + " m";
  line += "  " + Shaped(frontVel, "#0.0000") + " m/s";
  line += "  " + Shaped(stepsPerSecond, "#0") + " steps/s";
  return line;
}

int RunBatch(int argc, char** argv, std::ostream& out, std::ostream& err) {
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

  InputTexts in;
  const LoadResult loaded = LoadParam(opt.param, in);
  if (!loaded.found) {
    err << kProgram << ": cannot read the parameter file '" << opt.param << "': "
        << NotAFile(opt.param) << '\n';
    return kExitBadInput;
  }
  if (loaded.itemsRead < 16) {
    err << kProgram << ": the parameter file '" << opt.param << "' holds " << loaded.itemsRead
        << " of its sixteen items";
    if (!loaded.problem.empty()) err << ": " << loaded.problem;
    err << '\n';
    return kExitBadInput;
  }
  // The sheet names are not kept in the parameter file; they start at the form's defaults.
  in.OutFile = opt.haveOutFile ? opt.outFile : "outfile.csv";
  in.FrontFile = opt.haveFrontFile ? opt.frontFile : "frntfile.csv";
  if (opt.haveOutDir) in.OutPath = opt.outDir;
  RunOptions options;
  options.showGraph = false;
  options.scheme = opt.scheme;
  options.paramFile = opt.param;
  TidyTables tidy(in.OutPath, in.BedFile, in.OutFile, in.FrontFile);
  if (opt.tidy) options.writers.push_back(&tidy);

  const bool progress = !opt.quiet && &err == &std::cerr && isatty(STDERR_FILENO) == 1;
  BatchHost host(err, progress);
  RunResult result;
  std::variant<RunInputs, ValidationFault> parsed = ParseInputs(in);
  if (const ValidationFault* fault = std::get_if<ValidationFault>(&parsed)) {
    result.message = fault->message;
    result.refusal = *fault;
  } else {
    InterruptGuard guard;
    result = RunCase(std::get<RunInputs>(parsed), options, host);
  }
  host.EndProgress();

  switch (result.outcome) {
    case RunOutcome::Refused:
      err << kProgram << ": ";
      if (result.refusal) err << BoxName(result.refusal->box) << ": ";
      err << result.message << '\n';
      return kExitBadInput;
    case RunOutcome::BedFileRefused:
      err << kProgram << ": " << in.BedFile << ": " << result.message << '\n';
      return kExitBadBedFile;
    case RunOutcome::ResultFileFailed:
      err << kProgram << ": " << result.message << '\n';
      return kExitResultFile;
    case RunOutcome::Unsound:
      err << kProgram << ": " << result.message << '\n';
      return kExitUnsound;
    case RunOutcome::OutOfGas:
    case RunOutcome::Complete:
      out << result.status << '\n' << std::flush;
      break;
  }
  return result.stopped ? 128 + static_cast<int>(gInterrupted) : kExitOk;
}

}  // namespace dorv
