/*
 * Runs one simulation from the command line. RunBatch fills Options, loads the parameter file into
 * text inputs, overrides some of them from the options, and parses the result into numeric
 * RunInputs for RunCase. BatchHost is the link back from a running case: it passes on the stop
 * flag and turns the model state into a throttled progress line. Optional runs at smaller steps
 * come before the main run, because the tidy tables must hold their results by then. The outcome
 * then decides the exit status and what goes to the two streams, with DepositLines and
 * StepCheckLines composing the closing report.
 */
#include "app/batch/BatchRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/common/CommandLine.h"
#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "app/common/Terminal.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "results/StepCheck.h"
#include "results/TidyTables.h"
#include "run/RunCase.h"
#include "run/RunHost.h"
#include "setup/ParamFile.h"
#include "setup/PhysicsInputs.h"
#include "setup/TimeStep.h"
#include "setup/Validation.h"

namespace dorv::batch {

namespace {

constexpr const char* kProgram = "dorv-batch";

// Printed both after a command-line fault and at the head of the help text, so a new option has to
// be added here as well as in ParseOptions and kDescription.
constexpr const char* kUsage =
    "usage: dorv-batch [--param FILE] [--out-dir DIR] [--out-file NAME] [--front-file NAME] "
    "[--scheme classic|implicit] [--step auto|proposal] [--until-rest [MINUTES]] [--quiet] "
    "[--tidy] [--check-step]\n"
    "       [--check-order] [--set NAME=VALUE]...\n";

// What --help prints after the usage.
constexpr const char* kDescription =
    "Runs one debris-flow simulation from a parameter file, without a window, and writes the\n"
    "output sheet and the front-tracking sheet. The inputs are checked as the input form checks\n"
    "them, with the same messages.\n"
    "\n"
    "Options:\n"
    "  --param FILE       parameter file to read (default: dorvparm.prm in the working directory)\n"
    "  --out-dir DIR      folder of the result files, instead of the output path in the file;\n"
    "                     it must exist\n"
    "  --out-file NAME    name of the output sheet (default: outfile.csv)\n"
    "  --front-file NAME  name of the front-tracking sheet (default: frntfile.csv)\n"
    "  --scheme NAME      Herschel-Bulkley scheme: classic (default) or implicit, whose yield\n"
    "                     resistance stops a node but never reverses it, so that a deposit\n"
    "                     can come to rest (see docs/dorv-batch.md)\n"
    "  --step WHICH       the time step instead of the parameter file's: proposal, as Calculate\n"
    "                     Time Step proposes it, or auto, the longest the scheme's answer allows\n"
    "                     (the implicit scheme: up to 30 times the proposal; classic: the\n"
    "                     proposal; see docs/model.md)\n"
    "  --until-rest [MINUTES]  run on past the end time until the deposit is at rest, but no\n"
    "                     further than MINUTES of simulated time (default ten times EndTime;\n"
    "                     a ceiling below EndTime runs to EndTime). With the classic scheme\n"
    "                     the run goes on until its out-of-gas test ends it\n"
    "  --quiet            no progress line on the terminal\n"
    "  --tidy             also write profiles.csv, front.csv, cells.csv and run.json beside\n"
    "                     the sheets: long-format tables with one header row, and the inputs\n"
    "                     and outcome\n"
    "  --check-step       run the case first at half the time step, then as given, and report\n"
    "                     for the front, runout, stop time and greatest thickness the difference,\n"
    "                     the estimated error at the step (twice the difference) and the value\n"
    "                     extrapolated to no step (stderr, and run.json with --tidy)\n"
    "  --check-order      the same with a third run at a quarter of the step: the order the\n"
    "                     two differences show, and the error and extrapolation of that order\n"
    "  --set NAME=VALUE   a physics option of the implicit scheme (repeatable), each off by\n"
    "                     default: basal=rheology|coulomb|voellmy, friction_deg, pore_pressure_ratio,\n"
    "                     voellmy_xi (m/s^2), slope=small|exact, drag_surface (C_f),\n"
    "                     drag_front (C_D), added_mass (C_m), tau_y_remoulded (Pa),\n"
    "                     remould_strain (see docs/model.md)\n"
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
    "\"Ran out of gas.  Return or Exit.\" Then stderr says why the run ended and what it left:\n"
    "the stop reason, whether the deposit is at rest, front, tail, runout, deposit length,\n"
    "greatest final thickness and front velocity, the centre of mass's travel and drop, H/L,\n"
    "and whether the front passed the last bed point (docs/model.md defines each).\n"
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

// Formats a reading by its pattern, with "n/a" for NaN and infinity. Callers can therefore pass
// NAN for a value they don't have instead of testing for it themselves.
std::string Shaped(double value, std::string_view pattern) {
  return std::isfinite(value) ? FormatPattern(value, pattern) : std::string("n/a");
}

// One host serves one run: the start time, the step baseline and the last reading are never reset.
// RunBatch therefore makes a separate host for each check run and for the main run.
class BatchHost final : public QuietHost {
 public:
  BatchHost(std::ostream& err, bool progress) : progress_(progress), line_(err, progress) {}

  // There is no event queue here; the answer is just the stop flag kept by StopSignals. It carries
  // a signal into the run, whose result then reports it as stopped.
  bool ProcessPendingEvents() override { return app::StopSignals::Asked().load(); }

  void ShowReadouts(const ModelState& ms) override {
    if (!progress_) return;
    const int n = ms.NMax;
    // The node arrays count from 1, so the front is node NMax and not NMax - 1. The size tests
    // keep a state whose arrays are not yet filled from being read out of range; its front and
    // velocity become NAN and show as "n/a". Steps are derived as time over step length, with 0
    // while dt is not set.
    last_ = {ms.TotalTime, ms.EndTime, n >= 1 && ms.XNode.size() >= n ? ms.XNode[n] : NAN,
             n >= 1 && ms.Uavg.size() >= n ? ms.Uavg[n] : NAN,
             ms.dt > 0 ? ms.TotalTime / ms.dt : 0.0};
    const auto now = std::chrono::steady_clock::now();
    // The first reading sets the baseline for the rate and is drawn at once. No time has passed at
    // that point, so its rate shows as "n/a".
    if (!started_) {
      started_ = true;
      start_ = now;
      startSteps_ = last_.steps;
      Draw(now);
      return;
    }
    // Redraws at most ten times a second, so that terminal output doesn't slow the stepping. A
    // skipped reading is still kept in last_, which EndProgress needs for the final state.
    if (now - lastDraw_ >= std::chrono::milliseconds(100)) Draw(now);
  }

  // Draws the state the run ended with and leaves the line, so the final status stands alone.
  void EndProgress() {
    // Without a first reading there is no line to finish. This covers a run without progress
    // output and one refused before it started, so the call is harmless after any outcome.
    if (!started_) return;
    Draw(std::chrono::steady_clock::now());
    line_.End();
  }

 private:
  // The readouts last handed in; the run's last call is its final state.
  struct Reading {
    double time, endTime, front, velocity, steps;
  };

  void Draw(std::chrono::steady_clock::time_point now) {
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Average rate since the first reading, not since the previous draw. For example, going from
    // 100 to 5100 steps in 2 s gives 2500 steps/s.
    const double rate = seconds > 0 ? (last_.steps - startSteps_) / seconds : NAN;
    line_.Draw(ProgressLine(last_.time, last_.endTime, last_.front, last_.velocity, rate));
  }

  bool progress_;
  app::TerminalLine line_;
  bool started_ = false;
  Reading last_{};
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point lastDraw_{};
  double startSteps_ = 0;
};

// The have... flags record that an option was given at all, which an empty string alone could not
// tell from an absent one. The defaults here are what a bare command line runs with.
struct Options {
  std::string param = kParamFileName;
  bool haveOutDir = false, haveOutFile = false, haveFrontFile = false;
  std::string outDir, outFile, frontFile;
  bool quiet = false;
  bool tidy = false;
  bool checkStep = false;
  bool checkOrder = false;             // --check-step with a quarter step too
  std::string step;                    // "auto" or "proposal"; empty: the parameter file's
  std::vector<std::string> untilRest;  // --until-rest [MINUTES]
  UntilRest rest;
  bool help = false;
  SchemeVariant scheme = SchemeVariant::Classic;
  PhysicsOptions physics;
};

// Empty on success, else what could not be understood.
std::string ParseOptions(int argc, char** argv, Options& opt) {
  // The parser is bound to the variables registered below and fills them in Parse. The locals
  // scheme and sets hold raw text that is checked only afterwards.
  app::CommandLine line(kProgram, opt.help);
  line.Flag("--quiet", opt.quiet);
  line.Flag("--tidy", opt.tidy);
  line.Flag("--check-step", opt.checkStep);
  line.Flag("--check-order", opt.checkOrder);
  std::string scheme;
  // Takes zero or one value, so the option's presence and its ceiling have to be told apart:
  // count() gives the first, the list gives the second.
  CLI::Option* untilRest = line.List("--until-rest", opt.untilRest)->expected(0, 1);
  std::vector<std::string> sets;
  line.List("--set", sets);
  // The entries are addressed by position further down: 1 to 3 are the output names, 4 the scheme
  // and 5 the step. Insert a new option at the end, or the indexes below will point at the wrong
  // one.
  CLI::Option* options[] = {
      line.Valued("--param", opt.param),      line.Valued("--out-dir", opt.outDir),
      line.Valued("--out-file", opt.outFile), line.Valued("--front-file", opt.frontFile),
      line.Valued("--scheme", scheme),        line.Valued("--step", opt.step)};
  // Help returns here with an empty problem, before the values are checked, so --help works even
  // beside an unknown scheme or step name.
  if (std::string problem = line.Parse(argc, argv); !problem.empty() || opt.help) return problem;
  opt.haveOutDir = options[1]->count() > 0;
  opt.haveOutFile = options[2]->count() > 0;
  opt.haveFrontFile = options[3]->count() > 0;
  if (options[4]->count() > 0) {
    const std::optional<SchemeVariant> named = SchemeNamed(scheme);
    if (!named) return "unknown scheme '" + scheme + "' (classic or implicit)";
    opt.scheme = *named;
  }
  if (options[5]->count() > 0 && opt.step != "auto" && opt.step != "proposal")
    return "unknown step '" + opt.step + "' (auto or proposal)";
  // The order check needs the half-step run as well, so --check-order alone switches on both.
  // Later code can test checkStep first and checkOrder inside it.
  opt.checkStep = opt.checkStep || opt.checkOrder;
  opt.rest.on = untilRest->count() > 0;
  // A missing or empty value leaves the ceiling unset, which stands for ten times EndTime. Text
  // that is no number and a number that is out of range are refused with the same message.
  if (opt.rest.on && !opt.untilRest.empty() && !opt.untilRest.front().empty()) {
    opt.rest.ceiling = ParseNumber(opt.untilRest.front());
    if (!opt.rest.ceiling || !RestCeilingUsable(*opt.rest.ceiling))
      return "--until-rest takes a ceiling in minutes above zero, or nothing for ten times "
             "EndTime";
  }
  // Assignments are applied in the order given, and the first one refused ends the parsing with
  // its reason.
  for (const std::string& set : sets) {
    if (std::string why = SetPhysicsAssignment(opt.physics, set); !why.empty())
      return "--set " + why;
  }
  return {};
}

}  // namespace

// Builds the closing report as text, each line prefixed with the program name. Measures that are
// not finite appear as "n/a", so the lines keep their shape whatever the run left undefined.
std::string DepositLines(const RunEnd& end) {
  const auto m = [](double value) { return Shaped(value, "#0.0000"); };
  std::string text;
  const auto line = [&](const std::string& body) {
    text += std::string(kProgram) + ": " + body + "\n";
  };
  line(std::string("stop reason ") + StopReasonKey(end.stopReason) + ", at rest " +
       (end.atRest ? "yes" : "no") +
       (end.untilRest ? "; run until rest, to " + m(end.restCeiling) + " min at most" : ""));
  line("front " + m(end.frontLocation) + " m, tail " + m(end.tailLocation) + " m, runout " +
       m(end.runout) + " m, deposit length " + m(end.depositLength) + " m");
  line("greatest final thickness " + m(end.maxFinalDepth) + " m, greatest front velocity " +
       m(end.maxFrontVelocity) + " m/s");
  line("centre of mass travel " + m(end.massTravel) + " m, drop " + m(end.massDrop) + " m; H/L " +
       m(end.frontDropOverTravel));
  // Added only when the front left the surveyed bed, since the results beyond that point rest on
  // an extended slope and not on bed data.
  if (end.beyondBed) {
    line("the front passed the last bed point (" + m(end.lastBedPoint) + " m) at " +
         m(end.beyondBedTime) + " min; the last segment's slope was carried on beyond it");
  }
  return text;
}

// Reports the step check in one of two layouts: with a quarter-step run it includes the observed
// order, without one only the difference and the estimates from two runs. timeStep is the full
// step in seconds; the halves and quarters in the heading are computed from it.
std::string StepCheckLines(const RunEnd& full, const RunEnd& half, double timeStep,
                           const RunEnd* quarter) {
  // Differences are small beside the values: three significant digits, not four decimals.
  const auto g = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return std::string(text);
  };
  if (quarter) {
    std::string text = std::string(kProgram) + ": step check at half and a quarter of the step (" +
                       g(timeStep / 2) + " s, " + g(timeStep / 4) + " s): ";
    const std::vector<MeasureCheck> checks = CompareSteps(full, half, *quarter);
    if (checks.empty()) {
      // An empty three-way comparison doesn't say which run spoiled it. Comparing the full and
      // half runs alone settles that: if this is empty too, the half-step run is named, otherwise
      // the quarter-step run. The reference keeps the address of the chosen run, which the next
      // line compares to pick the wording.
      const RunEnd& bad = CompareSteps(full, half).empty() ? half : *quarter;
      return text + "the run at " + (&bad == &half ? "half" : "a quarter of") + " the step ended " +
             bad.OutcomeKey() + ", so there is nothing to compare\n";
    }
    text +=
        "difference, observed order, estimated error at the step of that order and value "
        "extrapolated to no step, per measure\n";
    for (const MeasureCheck& c : checks) {
      // An order of NaN means that the differences showed none; the line says so and that 1 was
      // taken in its place.
      text += std::string(kProgram) + ":   " + c.name + " " + Shaped(c.value, "#0.0000") +
              ", at half the step " + Shaped(c.halfStep, "#0.0000") + ", at a quarter " +
              Shaped(c.quarterStep, "#0.0000") + ", difference " + g(c.difference) + ", order " +
              (std::isnan(c.order) ? std::string("none (taken as 1)") : g(c.order)) + ", error " +
              g(c.error) + ", extrapolated " + Shaped(c.extrapolated, "#0.0000") + "\n";
    }
    return text;
  }
  std::string text =
      std::string(kProgram) + ": step check at half the step (" + g(timeStep / 2) + " s): ";
  const std::vector<MeasureCheck> checks = CompareSteps(full, half);
  // No measures means that the half-step run has no comparable end. Its outcome is named instead,
  // and the main run's own report stands unaffected.
  if (checks.empty()) {
    return text + "the run at half the step ended " + half.OutcomeKey() +
           ", so there is nothing to compare\n";
  }
  // The error comes last, so that each line begins as it did before the error was given.
  text +=
      "difference and value extrapolated to no step, per measure, and the estimated error at "
      "the step (twice the difference)\n";
  for (const MeasureCheck& c : checks) {
    text += std::string(kProgram) + ":   " + c.name + " " + Shaped(c.value, "#0.0000") +
            ", at half the step " + Shaped(c.halfStep, "#0.0000") + ", difference " +
            g(c.difference) + ", extrapolated " + Shaped(c.extrapolated, "#0.0000") + ", error " +
            g(c.error) + "\n";
  }
  return text;
}

// Composes the line from plain numbers without touching the terminal or the clock. An end time of
// zero or less gives no fraction, so the bar stays empty and the percentage reads "n/a".
std::string ProgressLine(double totalTime, double endTime, double frontLoc, double frontVel,
                         double stepsPerSecond) {
  constexpr int kBarWidth = 20;
  double fraction = endTime > 0 ? totalTime / endTime : NAN;
  // Clamped because the time can go past the end time, as in a run until rest; the bar then stays
  // full at 100%.
  if (std::isfinite(fraction)) fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
  // Truncates, so the last cell fills only at the very end. At 1.5 of 2 min the fraction is 0.75,
  // giving 15 of 20 cells and " 75.0%"; at 0.99 it gives 19 cells.
  const int filled = std::isfinite(fraction) ? static_cast<int>(fraction * kBarWidth) : 0;
  std::string line = app::Bar(filled, kBarWidth) + " ";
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

// Works only through its arguments and the two streams, and returns the exit status instead of
// ending the process, so other programs can call it in-process. The status line goes to out;
// progress, faults and the report go to err.
int RunBatch(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Options opt;
  const std::string problem = ParseOptions(argc, argv, opt);
  if (!problem.empty()) return app::UsageFault(err, kProgram, problem, kUsage);
  if (opt.help) {
    app::PrintHelp(out, kUsage, kDescription);
    return app::kExitOk;
  }

  InputTexts in;
  const LoadResult loaded = LoadParam(opt.param, in);
  if (!loaded.found) {
    app::Say(err, kProgram, app::CannotReadParamFile(opt.param, app::NotAFile(opt.param)));
    return app::kExitInput;
  }
  // A file with fewer than 16 items read is refused as a whole, so that no run starts with some
  // inputs left blank.
  if (loaded.itemsRead < 16) {
    app::Say(err, kProgram, app::IncompleteParamFile(opt.param, loaded));
    return app::kExitInput;
  }
  // The places tried are kept for the message below, in case the bed file input fails its check.
  const std::vector<std::string> bedsTried = LocateBedFile(in, opt.param);
  if (!opt.step.empty()) {
    // As the input form's Calculate Time Step would put it in the box, for the scheme run.
    const TimeStepProposal proposal =
        ProposeStepFor(in.InitLen, in.Nodes, in.ArtVisc, opt.scheme, opt.step == "auto");
    if (!proposal.text) {
      app::Say(err, kProgram, "--step " + opt.step + ": " + proposal.whyNot);
      return app::kExitInput;
    }
    // The proposal replaces the text, not a parsed number, so it goes through the same checks in
    // ParseInputs as a step from the file. This has to happen before that call.
    in.DeltaT = *proposal.text;
  }
  // The sheet names are not kept in the parameter file; they start at the form's defaults.
  in.OutFile = opt.haveOutFile ? opt.outFile : "outfile.csv";
  in.FrontFile = opt.haveFrontFile ? opt.frontFile : "frntfile.csv";
  if (opt.haveOutDir) in.OutPath = opt.outDir;
  RunOptions options;
  options.showGraph = false;
  options.scheme = opt.scheme;
  options.paramFile = opt.param;
  options.untilRest = opt.rest;
  // Built only after the output names and folder are final, since it takes them here.
  // options.writers holds a plain pointer to it, so it must stay alive until the last run has
  // ended.
  TidyTables tidy(in.OutPath, in.BedFile, in.OutFile, in.FrontFile);
  if (opt.tidy) options.writers.push_back(&tidy);

  // Progress is drawn only when err is a terminal, which keeps redrawn lines out of logs and
  // pipes.
  const bool progress = !opt.quiet && app::OnTerminal(err);
  BatchHost host(err, progress);
  RunResult result;
  std::optional<RunResult> half;     // the same case at half the step, with --check-step
  std::optional<RunResult> quarter;  // and at a quarter of it, with --check-order
  std::variant<RunInputs, ValidationFault> parsed = ParseInputs(in);
  // Only the message and the fault are set on this path; the outcome stays as a fresh RunResult
  // has it, and the switch below reports it from there.
  if (const ValidationFault* fault = std::get_if<ValidationFault>(&parsed)) {
    result.message = fault->message;
    result.refusal = *fault;
    // With a second place tried, the message names both, because the path in the parameter file
    // alone would not show where the search went.
    if (fault->box == Box::txtBedFile && bedsTried.size() > 1) {
      result.message += " (looked for " + bedsTried[0] + " and " + bedsTried[1] + ")";
    }
  } else {
    // Lives only as long as this block, so it covers the check runs and the main run alike.
    // ExitStatus is called statically and is still asked after the guard has gone.
    app::StopSignals guard;
    RunInputs& inputs = std::get<RunInputs>(parsed);
    inputs.physics = opt.physics;
    if (opt.checkStep) {
      // First, so that run.json can tell what the check found.
      BatchHost checkHost(err, progress);
      half = RunAtHalfStep(inputs, options, checkHost);
      checkHost.EndProgress();
      // A stop during a check run ends the whole command with the signal's status. Going on would
      // start the main run after the user asked to stop.
      if (half->stopped) {
        app::Say(err, kProgram, "stopped while checking the step at half of it; nothing written");
        return app::StopSignals::ExitStatus();
      }
      tidy.SetHalfStepRun(*half);
      if (opt.checkOrder) {
        RunInputs halved = inputs;
        // RunAtHalfStep halves what it is given, so passing half the step yields a quarter: 0.02 s
        // becomes 0.01 s here and 0.005 s in the run. The copy leaves inputs unchanged for the
        // main run.
        halved.DeltaT = inputs.DeltaT / 2;
        BatchHost orderHost(err, progress);
        quarter = RunAtHalfStep(halved, options, orderHost);
        orderHost.EndProgress();
        if (quarter->stopped) {
          app::Say(err, kProgram,
                   "stopped while checking the step at a quarter of it; nothing written");
          return app::StopSignals::ExitStatus();
        }
        tidy.SetQuarterStepRun(*quarter);
      }
    }
    result = RunCase(inputs, options, host);
  }
  // Finishes the progress line before anything else is written to err, so that messages start on a
  // line of their own.
  host.EndProgress();

  switch (result.outcome) {
    case RunOutcome::Refused:
      err << kProgram << ": ";
      // A folder given on the command line is named as the option, not as the form's box.
      if (result.refusal && result.refusal->box == Box::txtOutPath && !opt.outDir.empty()) {
        // Only the wording depends on this test. The error_code overload keeps a failing lookup
        // from throwing; the folder then counts as not there.
        std::error_code ec;
        err << "--out-dir " << opt.outDir << ": "
            << (std::filesystem::exists(opt.outDir, ec) ? "it is not a folder" : "no such folder")
            << '\n';
        return app::kExitInput;
      }
      // refusedOption marks a physics option as the cause, and refusal marks an input box. The
      // prefix tells the user which of the two to correct.
      if (!result.refusedOption.empty()) err << "--set ";
      if (result.refusal) err << BoxName(result.refusal->box) << ": ";
      err << result.message << '\n';
      return app::kExitInput;
    case RunOutcome::BedFileRefused:
      err << kProgram << ": " << in.BedFile << ": " << result.message << '\n';
      return app::kExitBed;
    case RunOutcome::ResultFileFailed:
      app::Say(err, kProgram, result.message);
      return app::kExitResultFile;
    case RunOutcome::Unsound: app::Say(err, kProgram, result.message); return app::kExitUnsound;
    case RunOutcome::OutOfGas:
    case RunOutcome::Complete:
      // Flushed before the report goes to err, so that the status comes first when both streams
      // share a terminal.
      out << result.status << '\n' << std::flush;
      err << DepositLines(result);
      // half is set only if --check-step was given and that run was not stopped. In that case
      // parsed holds RunInputs, which makes the std::get valid.
      if (half) {
        err << StepCheckLines(result, *half, std::get<RunInputs>(parsed).DeltaT,
                              quarter ? &*quarter : nullptr);
      }
      err << std::flush;
      break;
  }
  // A run stopped by a signal also arrives here, with its status and report already printed. Only
  // the exit status tells it from a run that ended by itself.
  return result.stopped ? app::StopSignals::ExitStatus() : app::kExitOk;
}

}  // namespace dorv::batch
