/*
 * Turns a dorv-sweep command line into a plan and carries it through to a finished summary.
 * ParseOptions fills the options and refuses combinations that cannot go together, Describe merges
 * them with a parameter file or a sweep file into one checked SweepPlan, and RunSweep picks the
 * mode. A grid or sample, a search and a calibration all work through one Session, whose rows feed
 * the closing reports. Describe dereferences several parsed options without looking, so
 * ParseOptions must have accepted them first. Checks come before the session prepares or commits
 * anything in the output folder.
 */
#include "app/sweep/SweepCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "app/common/CommandLine.h"
#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "app/sweep/Calibrate.h"
#include "app/sweep/ExportCase.h"
#include "app/sweep/SlurmArray.h"
#include "app/sweep/SweepSession.h"
#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "numerics/LaneStepping.h"
#include "results/SweepStatistics.h"
#include "setup/ParamFile.h"
#include "setup/PhysicsInputs.h"
#include "study/Calibration.h"
#include "study/CaseRunner.h"
#include "study/Locations.h"
#include "study/Posterior.h"
#include "study/PosteriorSample.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

// The short synopsis that RunSweep hands to UsageFault together with the problem found; the long
// kHelp goes to the normal output, and only when help was asked for.
constexpr const char* kUsage =
    "usage: dorv-sweep --param FILE --vary NAME=VALUES... [--sample lhs|random|saltelli:N[:SEED]]\n"
    "                  [--out-dir DIR] [--jobs N] [--lanes K] [--keep-sheets]\n"
    "                  [--target-runout METRES [--tolerance PERCENT] [--search [--budget RUNS]]]\n"
    "                  [--slurm] [--yes]\n"
    "                  [--scheme implicit|classic] [--step auto|proposal|file]\n"
    "                  [--until-rest [MINUTES]] [--rest-tolerance [TOL]] [--set NAME=VALUE]...\n"
    "                  [--at X=NAME,...] [--calibrate [N[:SEED]] --target-... VALUE:SD\n"
    "                  [--budget CASES]]\n"
    "       dorv-sweep --sweep FILE [--out-dir DIR] ...\n"
    "       dorv-sweep --collect DIR\n"
    "       dorv-sweep --export-case N DIR [--out-dir SWEEPDIR]\n";

// Literal text, so the limits and defaults in it are typed by hand: 1 to 8 lanes and a population
// of 100 do not follow kMostLanes or kDefaultPopulation when those change. The column list and
// exit statuses likewise have to be kept in step with the code by whoever edits either.
constexpr const char* kHelp =
    "usage: dorv-sweep --param FILE --vary NAME=VALUES... [options]\n"
    "       dorv-sweep --sweep FILE [options]\n"
    "       dorv-sweep --collect DIR\n"
    "       dorv-sweep --export-case N DIR [--out-dir SWEEPDIR]\n"
    "\n"
    "Runs many cases of one base case, each with some inputs changed, on every core, and writes\n"
    "one summary row per case to DIR/summary.csv as it goes. Every case is checked with the input\n"
    "form's rules first; a case that fails its check is recorded with its message. Given an\n"
    "observed runout (or deposit extent) it ranks the cases by misfit and reports every case\n"
    "that fits, marking those whose deposit was not at rest when the run ended.\n"
    "\n"
    "What to run:\n"
    "  --param FILE          the base case, a parameter file as dorv-batch reads it\n"
    "  --vary NAME=VALUES    an input to vary (repeatable), by its input box name: XTail, InitLen,\n"
    "                        Dmax, GammaR, HBExp, TauY, RhoMud, rhoambient, ArtVisc, Nodes, DeltaT,\n"
    "                        EndTime, WriteOutPeriod, rheology. VALUES is a list (TauY=50,100,200;\n"
    "                        rheology=hb,bilinear) or a range FROM:TO:COUNT, with :log for\n"
    "                        logarithmic steps (GammaR=0.5:50:8:log), or for a sample a\n"
    "                        distribution: normal:MEAN:SD, lognormal:MEDIAN:FACTOR (FACTOR the\n"
    "                        geometric standard deviation), uniform:LO:HI, triangular:LO:MODE:HI\n"
    "  --sample KIND:N[:SEED]  lhs (Latin hypercube) or random: N cases drawn from the ranges and\n"
    "                        lists instead of the full grid (seed 1 unless given); saltelli:\n"
    "                        the N x (k + 2) cases of a Saltelli design for Sobol indices;\n"
    "                        posterior:DIR:N[:SEED]: N members of the calibration in DIR\n"
    "                        drawn by weight, each with new draws of the inputs varied anew\n"
    "  --set NAME=VALUE      a physics option of the implicit scheme for every case (repeatable),\n"
    "                        as dorv-batch --set takes it: basal, friction_deg,\n"
    "                        pore_pressure_ratio, voellmy_xi, slope, drag_surface, drag_front,\n"
    "                        added_mass, tau_y_remoulded, remould_strain, hydroplane_froude,\n"
    "                        hydroplane_factor; --vary takes the same names\n"
    "  --correlate A,B=RHO   rank correlation of two sampled inputs (repeatable; lhs or random)\n"
    "  --sweep FILE          the whole description from a sweep file (TOML), such as the\n"
    "                        sweep.toml that every sweep writes next to its summary\n"
    "\n"
    "Where and how:\n"
    "  --out-dir DIR         folder of the summary and sweep.toml (default: sweep)\n"
    "  --jobs N              cases run at once (default: every core)\n"
    "  --lanes K             cases each job steps together, 1 to 8 (default: the fastest here,\n"
    "                        4); 1 runs each case alone. Implicit cases always run alone\n"
    "  --keep-sheets         write each case's two sheets into DIR/cases/case-N/\n"
    "  --yes                 run a sweep beyond 1000 cases or an estimated hour\n"
    "  --quiet               no estimate and no progress bar on stderr\n"
    "  --scheme NAME         Herschel-Bulkley scheme of every case: implicit (default), whose\n"
    "                        yield resistance lets a deposit come to rest, or classic, the\n"
    "                        reference model's (dorv-batch's default)\n"
    "  --step WHICH          time step of every case: auto, the longest the case's scheme\n"
    "                        answers to (implicit: up to 30 times the proposal; classic and\n"
    "                        bilinear: the proposal), proposal, as Calculate Time Step proposes\n"
    "                        it for the case's InitLen and Nodes, or file, the parameter file's\n"
    "                        DeltaT (or the varied one). Default: auto with the implicit scheme,\n"
    "                        file with classic or a varied DeltaT (see docs/dorv-sweep.md)\n"
    "  --until-rest [MINUTES]  run every case on past its EndTime until its deposit is at\n"
    "                        rest, but no further than MINUTES of simulated time (default ten\n"
    "                        times the case's EndTime); the runout ranked is then the deposit's,\n"
    "                        or where the ceiling caught it (see docs/dorv-sweep.md)\n"
    "  --rest-tolerance [TOL]  with --until-rest: an implicit case's deposit also counts as at\n"
    "                        rest once it has settled, the travel still to come within TOL: P%\n"
    "                        of its runout or a length in metres (default 1%)\n"
    "  --check-step [P%]     run every case (or P % of them, evenly spaced from case 1) again at\n"
    "                        half its step, and add each measure's difference, its value\n"
    "                        extrapolated to no step and the estimated error at the case's step\n"
    "                        (twice the difference) to the summary (step_difference_...,\n"
    "                        step_extrapolated_..., step_error_...)\n"
    "\n"
    "Calibration:\n"
    "  --target-runout METRES     observed runout (final front minus initial front)\n"
    "  --target-stop-time MIN     observed stop time, optional\n"
    "  --target-depth METRES      observed greatest final thickness, optional\n"
    "  --target-tail METRES       observed tail location (its tolerance a percent of the tail's\n"
    "                             travel from XTail), optional\n"
    "  --target-length METRES     observed deposit length (front less tail), optional\n"
    "  --target-velocity M/S      observed greatest front speed over the run (the summary's\n"
    "                             max_front_velocity_ms), optional; see docs/dorv-sweep.md\n"
    "                             Each of these may be VALUE:SD, the observation with one\n"
    "                             standard deviation in its units (--target-runout 3340:30):\n"
    "                             the summary then adds loglik and misfit_<target> columns\n"
    "                             and the cases rank by the Gaussian log-likelihood\n"
    "  --target-profile FILE      observed deposit: a CSV of location and thickness (m), one\n"
    "                             point a line, a header line allowed; fitted by the RMS\n"
    "                             difference from the final cells' mean thicknesses\n"
    "                             (profile_rms_m) as a percent of the profile's own RMS\n"
    "                             thickness, optional. A third column of one standard\n"
    "                             deviation per point (m) fits it by the Gaussian likelihood\n"
    "                             instead (loglik, misfit_profile: the RMS of the points' z)\n"
    "  --tolerance PERCENT        a case fits when every target is met within it (default 1)\n"
    "  --search                   adaptive rounds over one range instead of a grid (for each\n"
    "                             value of the inputs given as lists): coarse cases, then finer\n"
    "                             ones around every case that fits or brackets the target;\n"
    "                             prints every fitting interval. Over two ranges, a coarse grid\n"
    "                             whose cells are halved around the fitting region\n"
    "  --budget RUNS              runs a search may use (default 400, at most 1000000); cases\n"
    "                             a calibration may use (default 1000)\n"
    "  --calibrate [N[:SEED]]     the posterior of the varied inputs instead of a grid: N cases\n"
    "                             (default 100, seed 1) drawn from the ranges and distributions\n"
    "                             as the prior, carried to the targets' likelihood (each target\n"
    "                             VALUE:SD) by tempered sequential Monte Carlo within --budget;\n"
    "                             writes DIR/posterior.csv, posterior.txt, posterior_inputs.csv\n"
    "                             and, for Herschel-Bulkley, flow_curve.csv\n"
    "  --resolution STEP          smallest step of a search (default 1/1000 of the range; over\n"
    "                             two ranges 1/32 of each, STEP the first one's)\n"
    "\n"
    "Hazard:\n"
    "  --at X=NAME,X=NAME...      locations on the bed's axis (m) where the hazard is asked for\n"
    "                             (cables, pipelines), or one plain X: after the sweep, the share\n"
    "                             of sound cases whose front reaches each, with its 90 % Wilson\n"
    "                             band; recorded in sweep.toml's [hazard] for dorv-plot --report,\n"
    "                             no part of the sweep's identity. A location off the bed exits 2\n"
    "\n"
    "  --export-case N DIR        write case N of the sweep in --out-dir as DIR/dorvparm.prm, its\n"
    "                             bed copied beside it, for dorv-batch to run again with sheets\n"
    "\n"
    "Slurm:\n"
    "  --slurm               write DIR/sweep.sbatch and DIR/cases.csv instead of running;\n"
    "                        'sbatch DIR/sweep.sbatch' runs them as a job array, --jobs sets the\n"
    "                        CPUs of each array task\n"
    "  --chunk N             cases per array task (default: about five minutes of work, and\n"
    "                        at least as many tasks as this machine has CPUs for them)\n"
    "  --slurm-cpus N        the same: CPUs of each array task, its cases run at once\n"
    "                        (default 1)\n"
    "  --slurm-time T        time limit of each task, as sbatch takes it (MM, MM:SS, HH:MM:SS,\n"
    "                        D-HH, D-HH:MM, D-HH:MM:SS)\n"
    "  --slurm-partition P   partition of the tasks (letters, digits, '_', '-', '.', ',')\n"
    "  --slurm-account A     account the tasks are charged to (letters, digits, '_', '-', '.')\n"
    "  --collect DIR         merge the array's parts into DIR/summary.csv\n"
    "  --run-part K          run part K of the sweep in --out-dir (what each array task does)\n"
    "\n"
    "Summary columns: case, one per varied input, outcome (complete, out_of_gas, unsound,\n"
    "refused, bed_refused, stopped), message, stop_time_min, front_m, front_velocity_ms,\n"
    "runout_m, max_front_velocity_ms, max_final_depth_m, wall_s, scheme, stop_reason (end_time,\n"
    "front_slowed, at_rest, energy_quiet, settled, stopped, unsound), at_rest, tail_m,\n"
    "deposit_length_m,\n"
    "mass_travel_m, mass_drop_m, front_drop_over_travel, beyond_bed, version, the step\n"
    "check's step_difference_ and step_extrapolated_ of front_m, runout_m, stop_time_min and\n"
    "max_final_depth_m (empty for a case not checked), profile_rms_m (with --target-profile),\n"
    "the step check's step_error_ of the same four, rest_tolerance_m and remaining_travel_m\n"
    "(with --rest-tolerance), then, when a target has an\n"
    "uncertainty, loglik and misfit_<target>. An unsound run keeps its stop time but no measure of a deposit.\n"
    "\n"
    "Ctrl-C, SIGTERM or SIGHUP stops the running cases as Return does and keeps every finished\n"
    "row; started again on the same folder, the sweep runs only what is missing.\n"
    "\n"
    "Exit statuses:\n"
    "  0    every case ran, whatever its outcome\n"
    "  1    the command line could not be understood\n"
    "  2    the sweep description cannot be understood, the folder holds another sweep or\n"
    "       is in use by one, no case can run (the base case's bed file missing or refused,\n"
    "       ...), or the case to export is not the sweep's\n"
    "  4    the summary (or a kept sheet, or an exported case) cannot be written, or a collect\n"
    "       found cases missing\n"
    "  129  stopped by SIGHUP, 130 by Ctrl-C, 143 by SIGTERM (finished rows kept)\n"
    "\n"
    "Example:\n"
    "  dorv-sweep --param examples/hb/dorvparm.prm --vary TauY=50:500:10 --out-dir /tmp/s\n";

// Returns the problem as a sentence, or empty text when the options can be used. Values such as
// --until-rest, --calibrate and --step are parsed here just to judge them and the result is
// dropped; Describe parses the same text again and dereferences it unchecked. Loosening a check
// here therefore makes a dereference there undefined.
std::string ParseOptions(int argc, char** argv, SweepOptions& o) {
  app::CommandLine line(kProgram, o.help);
  line.Valued("--param", o.param);
  line.Valued("--sweep", o.sweepFile);
  line.List("--vary", o.vary);
  line.List("--correlate", o.correlate);
  line.List("--set", o.set);
  line.Valued("--sample", o.sample);
  line.Valued("--out-dir", o.outDir);
  line.Valued("--jobs", o.jobs);
  line.Valued("--lanes", o.lanes);
  // The target options come from the table of measures, so a new single-number measure gets its
  // option without a change here. The profile is passed over because it takes a file path instead
  // of a number and is registered on its own below.
  for (const TargetMeasure& m : kTargetMeasures) {
    if (m.kind == TargetMeasure::kProfile) continue;
    // "VALUE:SIGMA": the uncertainty is split off, the value read as a plain target is.
    line.Valued(m.option, o.targets.*m.target)
        ->transform(CLI::Validator(
            [&o, &m](std::string& text) -> std::string {
              // Runs on the raw text before it is converted to the target's number. For "3340:30"
              // the colon is at index 4, so 30 becomes the uncertainty and the text is cut to
              // "3340", which then converts as a plain target would. The lambda runs during Parse,
              // after this loop has ended; that works because m refers to the table's element and
              // not to a copy made for the loop.
              const std::size_t colon = text.find(':');
              if (colon == std::string::npos) {
                // A plain value means no uncertainty, so the field is cleared explicitly. Describe
                // copies it along with the target, which is how a plain value on the command line
                // also removes an uncertainty that a sweep file gave.
                o.targets.*m.sigma = std::nullopt;
                return {};
              }
              double sigma = 0;
              // A text returned from here is a validation failure to the parser, so "3340:abc" is
              // refused with this message instead of being taken as 3340 without an uncertainty.
              if (!CLI::detail::lexical_cast(text.substr(colon + 1), sigma))
                return "the uncertainty after ':' is not a number";
              o.targets.*m.sigma = sigma;
              text.resize(colon);
              return {};
            },
            "VALUE[:SIGMA]", ""));
  }
  line.Valued("--target-profile", o.targets.profilePath);
  line.Valued("--at", o.at);
  line.Valued("--tolerance", o.tolerance);
  CLI::Option* budget = line.Valued("--budget", o.budget);
  line.Valued("--resolution", o.resolution);
  line.Valued("--chunk", o.chunk);
  line.Valued("--slurm-time", o.slurmTime);
  line.Valued("--slurm-partition", o.slurmPartition);
  line.Valued("--slurm-account", o.slurmAccount);
  line.Valued("--slurm-cpus", o.slurmCpus);
  line.Valued("--collect", o.collect);
  line.Valued("--run-part", o.runPart);
  line.Valued("--scheme", o.scheme);
  line.Valued("--step", o.step);
  // This option and the next three may stand without a value. Whether one was given is then read
  // from its count after parsing, and a missing value is passed on as empty text, which the
  // option's own parser takes as a request for the default.
  CLI::Option* checkStep = line.List("--check-step", o.checkStep)->expected(0, 1);
  CLI::Option* untilRest = line.List("--until-rest", o.untilRest)->expected(0, 1);
  CLI::Option* restTolerance = line.List("--rest-tolerance", o.restTolerance)->expected(0, 1);
  CLI::Option* calibrate = line.List("--calibrate", o.calibrate)->expected(0, 1);
  line.List("--export-case", o.exportCase);
  line.Flag("--keep-sheets", o.keepSheets);
  line.Flag("--search", o.search);
  line.Flag("--slurm", o.slurm);
  line.Flag("--yes", o.yes);
  line.Flag("--quiet", o.quiet);
  // Help ends the parsing here, before the checks between options, so asking for help beside an
  // otherwise refused combination still prints it. The counts below have to be read after this
  // call, since until then nothing has been parsed.
  if (std::string problem = line.Parse(argc, argv); !problem.empty() || o.help) return problem;
  o.checkStepGiven = checkStep->count() > 0;
  o.untilRestGiven = untilRest->count() > 0;
  o.calibrateGiven = calibrate->count() > 0;
  // Kept apart from the number so that Describe can tell a budget given as 0 from one not given;
  // for a calibration that difference decides whether the value is passed on to be judged.
  o.budgetGiven = budget->count() > 0;
  if (o.calibrateGiven) {
    if (!ParsePopulation(o.calibrate.empty() ? "" : o.calibrate.front()))
      return "--calibrate takes a population of at least 2 cases and a seed, N[:SEED], or "
             "nothing for " +
             std::to_string(kDefaultPopulation) + " cases and seed 1";
    // A calibration stores its population in the plan's sample, the same place --sample fills, so
    // with both given one would overwrite the other.
    if (!o.sample.empty()) return "--calibrate draws its own population; give no --sample with it";
    if (o.search) return "--calibrate and --search do not go together";
    if (!o.sweepFile.empty())
      return "--sweep holds its calibration; give no --calibrate with it (--budget may go on)";
  }
  if (o.untilRestGiven && !ParseUntilRest(o.untilRest.empty() ? "" : o.untilRest.front()))
    return "--until-rest takes a ceiling in minutes above zero, or nothing for ten times EndTime";
  o.restToleranceGiven = restTolerance->count() > 0;
  if (o.restToleranceGiven) {
    if (!ParseRestToleranceOption(o.restTolerance.empty() ? "" : o.restTolerance.front()))
      return "--rest-tolerance takes P% of the runout or a length in metres, above zero, or "
             "nothing for 1%";
    // Beside a sweep file the option is let through, because the file may itself say that the
    // cases run until rest. That is known once the file is read, so Describe repeats the check
    // then.
    if (!o.untilRestGiven && o.sweepFile.empty())
      return "--rest-tolerance is for a sweep with --until-rest";
  }
  if (o.checkStepGiven && !ParseCheckStep(o.checkStep.empty() ? "" : o.checkStep.front()))
    return "--check-step takes a percent of the cases, from 0.0001 to 100 with four decimals at "
           "most (e.g. 10%), or nothing for every case";
  // A calibration's budget is judged with its description, and named there.
  if (o.jobs < 0 || o.chunk < 0 || (o.budget < 0 && !o.calibrateGiven) || o.runPart < 0)
    return "--jobs, --chunk, --budget and --run-part take counts above zero";
  // The option is optional in type as well, so leaving it out passes while an explicit 0 is
  // refused. Both ends of the range are allowed: 1 and kMostLanes pass.
  if (o.lanes && (*o.lanes < 1 || *o.lanes > kMostLanes))
    return "--lanes takes 1 to " + std::to_string(kMostLanes) + " cases a job steps together";
  if (o.jobs > kMostJobs)
    return "--jobs runs at most " + std::to_string(kMostJobs) + " cases at once";
  // RunSweep looks at --collect before the other modes, so without this check a --slurm or
  // --run-part beside it would be dropped silently.
  if (!o.collect.empty() && (o.slurm || o.runPart)) return "--collect goes alone";
  if (std::string fault = SlurmResourceFault(o); !fault.empty()) return fault;
  if (!o.exportCase.empty()) {
    // The option collects a list of words, so the pair of number and folder is checked by its
    // length: "3" alone or three words are refused here, before ExportCase is called.
    if (o.exportCase.size() != 2) return "--export-case takes a case number and a folder: N DIR";
    // An export returns from RunSweep before Describe is called, so options that describe a sweep
    // would have no effect. They are refused so that nobody believes the exported case was built
    // from them.
    if (!o.param.empty() || !o.sweepFile.empty() || !o.vary.empty() || !o.sample.empty() ||
        !o.collect.empty() || o.slurm || o.runPart || o.search)
      return "--export-case reads the sweep in --out-dir; give no --param, --sweep, --vary, "
             "--sample, --search, --slurm, --run-part or --collect with it";
    if (!o.correlate.empty())
      return "--export-case reads the sweep in --out-dir; give no --correlate";
  }
  // Judged here, so an unknown step ends as a usage fault, and Describe can dereference StepNamed
  // without a test. The scheme is treated differently: its name is first looked up in Describe,
  // and an unknown one ends with the status of a bad description.
  if (!o.step.empty() && !StepNamed(o.step))
    return "unknown step '" + o.step + "' (auto, proposal or file)";
  if (!o.exportCase.empty() && !o.step.empty())
    return "--export-case writes the step the case ran with; give no --step with it";
  return {};
}

// The description from the command line or a sweep file; nothing after telling why.
std::optional<SweepPlan> Describe(const SweepOptions& opt, std::ostream& err) {
  // Prints the reason and yields an empty optional, so each refusal below is a single return.
  // RunSweep adds no message of its own and only turns the empty plan into kExitInput.
  const auto fail = [&](const std::string& why) {
    app::Say(err, kProgram, why);
    return std::nullopt;
  };
  SweepPlan plan;
  // A sweep file supplies the base case, the varied inputs, the sample, the correlations and the
  // physics options whole, and options for these are refused, not mixed in. Of the settings
  // further down, scheme, step, until-rest and rest tolerance may be repeated if they agree with
  // the file, while targets, tolerance, step check, budget and resolution from the command line
  // replace what it says.
  if (!opt.sweepFile.empty()) {
    if (!opt.param.empty() || !opt.vary.empty() || !opt.sample.empty())
      return fail(
          "--sweep holds the base case and what is varied; give no --param, --vary or "
          "--sample with it");
    if (!opt.correlate.empty())
      return fail("--sweep holds its correlations; give no --correlate with it");
    if (!opt.set.empty()) return fail("--sweep holds its physics options; give no --set with it");
    std::string why;
    auto read = ReadSweepToml(opt.sweepFile, why);
    if (!read) return fail(why);
    plan = std::move(*read);
  } else {
    plan.paramFile = opt.param.empty() ? kParamFileName : opt.param;
    const LoadResult loaded = LoadParam(plan.paramFile, plan.base);
    if (!loaded.found)
      return fail(app::CannotReadParamFile(plan.paramFile, app::NotAFile(plan.paramFile)));
    // A file that was found can still be too short to be a base case: 15 items read are refused
    // and 16 pass. The load result goes into the message so that it can say what was read.
    if (loaded.itemsRead < 16) return fail(app::IncompleteParamFile(plan.paramFile, loaded));
    if (const auto tried = LocateBedFile(plan.base, plan.paramFile); tried.size() > 1)
      plan.bedLookedFor = tried;
    // Every case and every array task finds the bed wherever it is started.
    if (!plan.base.BedFile.empty() && fs::path(plan.base.BedFile).is_relative()) {
      // A bed named "../bed/a.txt" by a start in /work/run becomes "/work/bed/a.txt", with the
      // dots resolved by text alone and no look at the disk. If the current folder cannot be
      // determined, the relative name stays as it was and is not treated as a failure here.
      std::error_code ec;
      const fs::path abs = fs::absolute(plan.base.BedFile, ec);
      if (!ec) plan.base.BedFile = abs.lexically_normal().string();
    }
    for (const std::string& arg : opt.vary) {
      std::string why;
      auto v = ParseVary(arg, why);
      if (!v) return fail("--vary " + why);
      plan.vary.push_back(std::move(*v));
    }
    if (!opt.sample.empty()) {
      std::string why;
      const auto s = ParseSample(opt.sample, why);
      if (!s) return fail("--sample " + why);
      plan.sample = *s;
      // Comes after the --vary loop, so the plan handed over already holds the inputs that are to
      // be varied anew and the calibration's inputs are added with those in view. The option's
      // text goes along to name the source in a message.
      if (plan.sample.kind == SampleKind::Posterior) {
        const std::string why = AddPosteriorInputs(plan, "--sample " + opt.sample);
        if (!why.empty()) return fail(why);
      }
    }
    for (const std::string& arg : opt.correlate) {
      std::string why;
      auto c = ParseCorrelation(arg, why);
      if (!c) return fail("--correlate " + why);
      plan.correlate.push_back(std::move(*c));
    }
    for (const std::string& arg : opt.set) {
      if (const std::string why = SetPhysicsAssignment(plan.physics, arg); !why.empty())
        return fail("--set " + why);
    }
  }
  if (!opt.scheme.empty()) {
    const std::optional<SchemeVariant> scheme = SchemeNamed(opt.scheme);
    if (!scheme) return fail("unknown scheme '" + opt.scheme + "' (classic or implicit)");
    // A different scheme is refused only when some case may run Herschel-Bulkley, since the scheme
    // is a choice within that model. A sweep without such cases accepts either name. The
    // comparison has to come before the assignment below, while the plan still holds the file's
    // scheme.
    if (!opt.sweepFile.empty() && *scheme != plan.scheme && MayRunHerschelBulkley(plan))
      return fail("--sweep names its scheme; give no other --scheme with it");
    plan.scheme = *scheme;
  } else if (opt.sweepFile.empty()) {
    // A deposit that can come to rest, and no unsound runs splitting the fits: the implicit
    // scheme unless asked otherwise (dorv-batch's default stays classic).
    plan.scheme = SchemeVariant::Implicit;
  }
  // The step is settled after the scheme and the varied inputs because DefaultStep takes the plan
  // as built so far: the default is auto with the implicit scheme, but file with the classic one
  // or when DeltaT is varied. Moving this up would choose from a scheme not yet set.
  if (!opt.step.empty()) {
    const StepChoice step = *StepNamed(opt.step);
    if (!opt.sweepFile.empty() && step != plan.step)
      return fail("--sweep names its step (" + std::string(StepKey(plan.step)) +
                  "); give no other --step with it");
    plan.step = step;
  } else if (opt.sweepFile.empty()) {
    // The implicit scheme answers as well at many times the proposal, sooner.
    plan.step = DefaultStep(plan);
  }
  if (opt.untilRestGiven) {
    const UntilRest rest = *ParseUntilRest(opt.untilRest.empty() ? "" : opt.untilRest.front());
    // Repeating the file's own setting is accepted: with a ceiling of 600 minutes in the file,
    // --until-rest 600 passes and --until-rest 300 is refused. Another ceiling would let cases of
    // one sweep run on to different limits.
    if (!opt.sweepFile.empty() && (!plan.untilRest.on || plan.untilRest.ceiling != rest.ceiling))
      return fail(
          "--sweep says whether and how far its cases run on until rest; give no other "
          "--until-rest with it");
    // The assignment below replaces the whole setting, and the option carries no tolerance. The
    // one read from the sweep file is saved first and put back, or repeating --until-rest beside
    // the file would lose it.
    const std::optional<RestTolerance> tolerance = plan.untilRest.tolerance;
    plan.untilRest = rest;
    plan.untilRest.tolerance = tolerance;
  }
  if (opt.restToleranceGiven) {
    const RestTolerance tolerance =
        *ParseRestToleranceOption(opt.restTolerance.empty() ? "" : opt.restTolerance.front());
    // A reference to the plan's own tolerance, so the comparison must be done before the plan is
    // changed. Kind and number both have to match: if the file says 1%, then 1%  passes, while 1
    // is a length in metres and is refused although the number is equal.
    const std::optional<RestTolerance>& had = plan.untilRest.tolerance;
    if (!opt.sweepFile.empty() &&
        (!had || had->percent != tolerance.percent || had->value != tolerance.value))
      return fail(
          "--sweep says what rest tolerance its cases settle within; give no other "
          "--rest-tolerance with it");
    // Tested after --until-rest has been merged, so it judges the final setting whichever source
    // it came from.
    if (!plan.untilRest.on)
      return fail("--rest-tolerance is for a sweep whose cases run on until rest");
    plan.untilRest.tolerance = tolerance;
  }
  // Replaces the sweep file's share of checked cases without comparing the two, unlike the step
  // and the scheme above.
  if (opt.checkStepGiven)
    plan.checkStepPercent = *ParseCheckStep(opt.checkStep.empty() ? "" : opt.checkStep.front());
  // The tolerance on an observed tail is a percent of its travel from XTail, not of its position:
  // with XTail at 100 and a tail seen at 120, 10 % means 2 m. Filled in for both sources, since
  // the base case is known by now; an XTail that is no number counts as 0.
  plan.targets.tailStart = ParseNumber(plan.base.XTail).value_or(0);
  for (const TargetMeasure& m : kTargetMeasures) {
    // A target not given on the command line keeps the sweep file's value. One that is given
    // replaces value and uncertainty together: 3340 with 30 in the file and a plain 3300 as option
    // leave 3300 with no uncertainty, since the old one belonged to another observation.
    if (!(opt.targets.*m.target)) continue;
    plan.targets.*m.target = opt.targets.*m.target;
    plan.targets.*m.sigma = opt.targets.*m.sigma;
  }
  if (!opt.targets.profilePath.empty()) {
    const std::string fault = LoadProfile(plan.targets, opt.targets.profilePath);
    if (!fault.empty()) return fail(fault);
  }
  if (opt.at) {
    if (const std::string why = ParseLocations(*opt.at, plan.at); !why.empty())
      return fail("--at " + *opt.at + ": " + why);
  }
  if (opt.tolerance) plan.targets.tolerance = *opt.tolerance;
  if (opt.search) plan.search.on = true;
  // The population becomes the plan's sample, so the first cases of a calibration are drawn by the
  // same DrawCases as an ordinary sample. Nothing is lost by overwriting it, as ParseOptions has
  // refused --sample and --sweep beside --calibrate.
  if (opt.calibrateGiven) {
    const Sample population = *ParsePopulation(opt.calibrate.empty() ? "" : opt.calibrate.front());
    plan.sample = population;
    plan.posterior.on = true;
  }
  // One option serves two budgets. A calibration, also one that a sweep file turned on, takes over
  // whatever was given, so --calibrate --budget 0 reaches CheckPlan as 0 and is judged there.
  // Otherwise just a number above zero is passed on, and a 0 leaves the search budget that the
  // plan already has.
  if (plan.posterior.on && opt.budgetGiven) {
    plan.posterior.budget = opt.budget;
  } else if (opt.budget > 0) {
    plan.search.budget = opt.budget;
  }
  if (opt.resolution) plan.search.resolution = opt.resolution;
  // A setting the sweep file gave is named by its key there.
  const auto named = [&](std::string_view option) {
    // Gives a message such as "study.toml: [calibration] resolution", so that the user looks in
    // the file and not for an option that was never typed.
    const auto fromFile = [&](std::string_view key) {
      return opt.sweepFile + ": [calibration] " + std::string(key);
    };
    if (option == "--resolution")
      return opt.resolution ? std::string(option) : fromFile("resolution");
    // Without a sweep file the option's name is used even when it was not typed, because the
    // tolerance then in force is the default and there is no file key to point at.
    if (option == "--tolerance")
      return opt.tolerance || opt.sweepFile.empty() ? std::string(option)
                                                    : fromFile("tolerance_percent");
    // A target is named by its key when the plan has it and the command line does not, which
    // leaves the sweep file as its source. The profile is left out of this and falls through to
    // its option's name.
    for (const TargetMeasure& m : kTargetMeasures) {
      if (option == m.option && plan.targets.*m.target && !(opt.targets.*m.target) &&
          m.kind != TargetMeasure::kProfile)
        return fromFile(m.key);
    }
    return std::string(option);
  };
  // The last step, because it judges the merged plan: limits and combinations can come half from
  // the file and half from the options. Whether the tolerance was typed is passed separately,
  // since the plan's number alone does not show it.
  const std::string problem = CheckPlan(plan, opt.tolerance.has_value(), named);
  if (!problem.empty()) return fail(problem);
  return plan;
}

// A --target- option of no measure: an observation that cannot be fitted, not a slip of the
// command line.
std::string UnknownTarget(int argc, char** argv) {
  // Works on the raw words before any parsing. The parser would report an unknown option as a
  // usage fault; caught here, the message lists the measures that can be fitted and RunSweep
  // returns kExitInput.
  constexpr std::string_view kPrefix = "--target-";
  for (int k = 1; k < argc; ++k) {
    std::string_view word = argv[k];
    if (word.rfind(kPrefix, 0) != 0) continue;
    // Cuts "--target-width=5" down to "--target-width" so it can be compared with the table. When
    // there is no equals sign the search yields npos and the whole word is kept.
    word = word.substr(0, word.find('='));
    const bool known = std::any_of(std::begin(kTargetMeasures), std::end(kTargetMeasures),
                                   [&](const TargetMeasure& m) { return word == m.option; });
    if (!known)
      return std::string(word) + ": no such measure to fit; the targets are " + TargetOptions();
  }
  return {};
}

// How many cases the step check ran and its largest estimated error relative to the measure
// extrapolated to no step, named by its column and case.
std::string StepCheckReport(const SweepPlan& plan, const Session& session) {
  const std::vector<Row>& rows = session.Rows();
  int checked = 0, worstCase = 0;
  // Stays at -1 until some measure gives a relative error. As those are never negative, the first
  // one found replaces it, even an error of exactly 0.
  double worst = -1;
  const char* worstMeasure = "";
  for (const Row& r : rows) {
    bool any = false;
    for (const StepCheckMeasure& m : kStepCheckMeasures) {
      const double error = r.*m.error, extrapolated = r.*m.extrapolated;
      // Measures without a check are not finite numbers and are passed over. A case counts as
      // checked once a single measure has both its error and its extrapolated value, so a partly
      // filled row still counts, and counts once.
      if (!std::isfinite(error) || !std::isfinite(extrapolated)) continue;
      any = true;
      // A relative error needs a value other than zero to divide by. The case has been counted as
      // checked by now, so a deposit that never moved still shows in the total.
      if (!(std::fabs(extrapolated) > 0)) continue;
      // An error of 2 m on an extrapolated runout of 200 m gives 0.01, printed as 1 %. The stored
      // error is already twice the difference between the two steps, so nothing is doubled here.
      // On a tie the first row and measure found stay the worst.
      const double relative = std::fabs(error / extrapolated);
      if (relative > worst) {
        worst = relative;
        worstCase = r.number;
        worstMeasure = m.measure;
      }
    }
    checked += any;
  }
  if (checked == 0) {
    // Rows kept from an earlier start keep their columns as they were, without a check.
    const bool chosenRan = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
      // Separates two reasons for an empty result: cases chosen for the check did run in this
      // start but gave no usable pair, or none of them ran because their rows were kept.
      return session.RanNow(r.number) && StepChecked(plan, r.number);
    });
    return chosenRan ? "step check: no case ran soundly at both steps\n"
                     : "step check: no case to check ran in this start; the rows kept from an "
                       "earlier one were not checked\n";
  }
  std::string text = "step check of " + std::to_string(checked) +
                     (checked == 1 ? " case" : " cases") + " at half the step: ";
  // Reached with checked cases but no relative error, which means that each measure that could be
  // compared was extrapolated to zero.
  if (worst < 0) return text + "every measure is zero\n";
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.3g", worst * 100);
  return text + "largest estimated error " + percent + " % (" + worstMeasure + " of case " +
         std::to_string(worstCase) + "; twice the difference, of the value at no step)\n";
}

}  // namespace

// Returns the exit status of the process. Any step that fails ends the run at once with its own
// status, and the closing reports are printed only when all cases of the chosen mode have been
// dealt with.
int RunSweep(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // Has to precede ParseOptions, which would otherwise refuse the same word first and with another
  // status.
  if (const std::string unknown = UnknownTarget(argc, argv); !unknown.empty()) {
    app::Say(err, kProgram, unknown);
    return app::kExitInput;
  }
  // sweep.toml is written before the sweep's signals are taken: a file-size limit must not end it.
  app::IgnoreFileSizeSignal();
  SweepOptions opt;
  const std::string problem = ParseOptions(argc, argv, opt);
  if (!problem.empty()) return app::UsageFault(err, kProgram, problem, kUsage);
  if (opt.help) {
    out << kHelp;
    return app::kExitOk;
  }
  // These three modes work from the folder of a sweep that was described earlier, so they return
  // before Describe and need neither a base case nor varied inputs on the command line.
  if (!opt.collect.empty()) return CollectParts(opt, out, err);
  if (!opt.exportCase.empty()) return ExportCase(opt, out, err);
  if (opt.runPart > 0) return RunArrayPart(opt, out, err);

  const auto plan = Describe(opt, err);
  if (!plan) return app::kExitInput;
  // The case list of a job array is written once, before any task starts, while later rounds here
  // depend on earlier results. This is tested on the plan and not on the options, because a sweep
  // file can turn on a calibration or a search too.
  if (opt.slurm && plan->posterior.on) {
    app::Say(err, kProgram,
             "a calibration decides each round from the one before; run it without --slurm");
    return app::kExitUsage;
  }
  if (opt.slurm && plan->search.on) {
    app::Say(err, kProgram,
             "a search decides each round from the one before; run it without --slurm");
    return app::kExitUsage;
  }
  if (opt.slurm) {
    std::error_code ec;
    // The absolute path is tested so that a line break in the name of a parent folder is found as
    // well, even when --out-dir itself is a short relative name.
    const std::string why = UnsafeForScript(fs::absolute(opt.outDir, ec).string());
    if (!why.empty()) {
      app::Say(err, kProgram, why);
      return app::kExitInput;
    }
  }
  // A base case that cannot run is told once, before the folder is touched.
  const Drawing drawing = plan->search.on ? Drawing{} : DrawCases(*plan);
  // For a search these are the cases of its first round, asked of a temporary SearchRounds with no
  // rows and numbering from 1. They serve the check below and are then dropped; the search branch
  // starts its own rounds afresh. For a grid or sample they are the very cases that run.
  const std::vector<Case> known =
      plan->search.on ? SearchRounds(*plan).NextRound({}, 1) : drawing.cases;
  if (const std::optional<std::string> why = BaseRefusal(*plan, known)) {
    app::Say(err, kProgram, "no case can run: " + *why);
    return app::kExitInput;
  }
  // Names the source of the locations for the message: the option if it was typed, since it then
  // takes precedence, else the key in the sweep file.
  const std::string atOption = opt.at ? "--at" : opt.sweepFile + ": [hazard] at";
  if (const std::string why = LocationsFault(plan->at, plan->base.BedFile, atOption);
      !why.empty()) {
    app::Say(err, kProgram, why);
    return app::kExitInput;
  }
  if (const std::string redrawn = RedrawReport(*plan, drawing); !redrawn.empty()) {
    out << redrawn << "\n";
  }
  Session session(*plan, opt, out, err);
  const std::string summaryPath = JoinPath(opt.outDir, kSummaryName);

  std::string intervals;  // what a search found
  // Set for a calibration alone, and declared outside the branch because WritePosterior needs the
  // rounds after the final summary has been written.
  std::optional<PosteriorRounds> posterior;
  if (plan->posterior.on) {
    posterior.emplace(*plan);
    const int status = RunPosteriorRounds(*plan, *posterior, session, summaryPath);
    if (status != app::kExitOk) return status;
  } else if (!plan->search.on) {
    const std::vector<Case>& cases = known;
    if (cases.empty()) {
      app::Say(err, kProgram, "the grid is empty");
      return app::kExitInput;
    }
    // Nothing is written before every check has passed.
    int status = session.Prepare(summaryPath);
    if (status != app::kExitOk) return status;
    // Rows of an earlier start are matched to the cases first, and then any row that belongs to
    // none is refused. The second step is for this branch only: here the full list is known,
    // whereas in a search a row may belong to a round still to come.
    status = session.KeepRows(cases);
    if (status == app::kExitOk) status = session.RefuseRowsOfNoCase();
    if (status != app::kExitOk) return status;
    if (opt.slurm) {
      // The Slurm path ends in this block: it commits the folder and writes the script and case
      // list, but runs nothing, so there are no rows to rank and the closing part of the function
      // is not reached.
      status = session.Commit(false);
      if (status != app::kExitOk) return status;
      return WriteSlurmArray(*plan, opt, cases, session, out);
    }
    // Used for the estimate alone, so that a restarted sweep is judged by the work left: with 10
    // cases of which 4 have rows, 6 are estimated. Run is still handed the full list.
    std::vector<Case> todo;
    for (const Case& c : cases) {
      if (!session.HasRow(c.number)) todo.push_back(c);
    }
    status = session.Estimate(todo, static_cast<int>(todo.size()));
    if (status != app::kExitOk) return status;
    // Commits after the estimate, because Estimate can end the run, as for a sweep that is too
    // large without --yes. The other order would commit a sweep that was then never started.
    status = session.Commit(true);
    if (status != app::kExitOk) return status;
    app::StopSignals signals;
    status = session.Run(cases, summaryPath);
    if (status != app::kExitOk) return status;
  } else {
    int status = session.Prepare(summaryPath);
    if (status != app::kExitOk) return status;
    SearchRounds rounds(*plan);
    app::StopSignals signals;
    // Makes the estimate and the commit happen once, in the first round. If it is still false
    // after the loop, no round had any case.
    bool estimated = false;
    for (;;) {
      // Sorted into case order in a copy, leaving the session's own rows alone. Cases running side
      // by side finish in varying order, and the next round should depend on the results and not
      // on which job was quicker.
      std::vector<Row> sofar = session.Rows();
      std::sort(sofar.begin(), sofar.end(),
                [](const Row& a, const Row& b) { return a.number < b.number; });
      // New cases are numbered on from the rows so far: 12 rows make the next case 13. This relies
      // on every case of the earlier rounds having a row, with numbers running from 1 without
      // gaps. An empty round is the search's sign that it is finished.
      const std::vector<Case> round = rounds.NextRound(sofar, static_cast<int>(sofar.size()) + 1);
      if (round.empty()) break;
      // Rows from an earlier start are taken up round by round, since the cases they belong to are
      // not known before the search has chosen them again.
      status = session.KeepRows(round);
      if (status != app::kExitOk) return status;
      if (!estimated) {
        estimated = true;
        // The first round is the sample to time, but the whole budget is the number of cases
        // judged, as the later rounds are not known yet.
        status = session.Estimate(round, plan->search.budget);
        if (status != app::kExitOk) return status;
        status = session.Commit(true);
        if (status != app::kExitOk) return status;
      }
      status = session.Run(round, summaryPath);
      if (status != app::kExitOk) return status;
    }
    // A search that had nothing to run skipped the commit inside the loop. It is made here, so the
    // folder is committed before the summary is replaced below.
    if (!estimated) {
      status = session.Commit(true);
      if (status != app::kExitOk) return status;
    }
    // Kept as text until the counts are printed, because the rounds object ends with this branch.
    intervals = rounds.IntervalReport(session.Rows());
  }
  // The finished summary in case order, then what the rows say.
  const std::vector<Row>& rows = session.Rows();
  const std::string fault = ReplaceSummary(summaryPath, *plan, rows);
  // If the summary cannot be replaced, none of the reports follow: they would speak of a file that
  // does not hold these rows.
  if (!fault.empty()) {
    session.Say(fault);
    return app::kExitResultFile;
  }
  TellRefused(rows, err);
  out << Counts(rows) << "; summary in " << summaryPath << "\n";
  if (plan->checkStepPercent > 0) out << StepCheckReport(*plan, session);
  out << intervals;
  // A calibration ends here and its status becomes the program's, so neither the ranking nor the
  // reach lines below are printed for it by this function.
  if (posterior) return WritePosterior(*plan, *posterior, rows, opt.outDir, out, err);
  if (plan->search.on || plan->targets.any()) out << RankingReport(*plan, rows);
  if (!plan->at.empty()) {
    std::string why;
    // Takes the path of the summary and not the rows, so it must come after ReplaceSummary has
    // written the file. The lines are printed before the problem is looked at, and a problem still
    // turns the exit status into kExitResultFile.
    out << ReachLines(plan->at, summaryPath, why);
    if (!why.empty()) {
      session.Say(why);
      return app::kExitResultFile;
    }
  }
  return app::kExitOk;
}

}  // namespace dorv::sweep
