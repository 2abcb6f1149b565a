#pragma once
// One sweep in its folder: the options it runs with, what an earlier start left there, the cases
// still to run, the summary as it grows, and the signals that stop it.

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats/FileOps.h"
#include "study/CaseRunner.h"
#include "study/Summary.h"
#include "study/SummaryText.h"
#include "study/SweepPlan.h"

namespace dorv::sweep {

inline constexpr const char* kProgram = "dorv-sweep";
inline constexpr const char* kSummaryName = "summary.csv";
inline constexpr const char* kSweepName = "sweep.toml";
// Beside the summary: the description its rows were made with (IdentityRecord).
inline constexpr const char* kSummaryRecordName = "summary.sweep";

// Empty when the rows of the summary in `dir` were made with this description, or when the
// summary, of an earlier version, keeps no record of it; else why not, naming what changed.
std::string SummaryRecordFault(const std::string& dir, const SweepPlan& plan);
// Records this description as the one of the summary's rows; empty on success, else a message.
std::string WriteSummaryRecord(const std::string& dir, const SweepPlan& plan);

// The command line, as parsed.
struct SweepOptions {
  std::string param, sweepFile, sample, outDir = "sweep", collect, scheme;
  std::string step;  // auto, proposal or file; empty: the description's, else DefaultStep
  std::vector<std::string> checkStep;  // --check-step [P%]
  bool checkStepGiven = false;
  std::vector<std::string> untilRest;  // --until-rest [MINUTES]
  bool untilRestGiven = false;
  std::vector<std::string> restTolerance;  // --rest-tolerance [TOL]
  bool restToleranceGiven = false;
  std::vector<std::string> calibrate;  // --calibrate [N[:SEED]]
  bool calibrateGiven = false, budgetGiven = false;
  std::vector<std::string> vary;
  std::vector<std::string> correlate;   // A,B=RHO
  std::vector<std::string> exportCase;  // N and DIR
  std::vector<std::string> set;         // NAME=VALUE, the physics options of every case
  int jobs = 0, budget = 0, chunk = 0, runPart = 0;
  std::optional<int> lanes;  // cases a job steps together; nothing: the default
  // What each array task asks of Slurm (--slurm-...), when given.
  std::optional<std::string> slurmTime, slurmPartition, slurmAccount;
  std::optional<int> slurmCpus;
  std::optional<std::string> at;  // --at X or X=NAME,X=NAME...
  Targets targets;                // as given: the options of kTargetMeasures
  std::optional<double> tolerance, resolution;
  bool keepSheets = false, search = false, slurm = false, yes = false, quiet = false;
  bool help = false;
};

// Node-steps of a case run to its end time; zero for a case that is refused.
double NodeSteps(const std::variant<RunInputs, ValidationFault>& in, const UntilRest& untilRest);
// Seconds per node-step on this machine, from a short run of the case; nothing when it is refused.
std::optional<double> ProbeSecondsPerNodeStep(const SweepPlan& plan, const Case& c);

// The summary's header is one of this sweep: its varied inputs, and columns of this version or of
// an earlier one (whose rows are kept).
bool SameColumns(const SummaryFile& file, const SweepPlan& plan);
// The same written over `path` (ReplaceFileSafely) a few rows at a time, never held whole.
std::string ReplaceSummary(const std::string& path, const SweepPlan& plan,
                           std::vector<const Row*> rows);
std::string ReplaceSummary(const std::string& path, const SweepPlan& plan,
                           const std::vector<Row>& rows);
// Each refused case with its message, so that a value that fails its check is seen at once.
void TellRefused(const std::vector<Row>& rows, std::ostream& err);

// A sweep's folder, held by one sweep at a time through DIR/sweep.lock: a sweep that writes the
// summary holds it alone, the array's tasks and a collect share it.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Empty when held; else why not, a message naming the folder.
  std::string Take(const std::string& dir, bool shared);
  // Gives the lock up and removes its file (of a folder this sweep made and leaves again).
  void Remove();

 private:
  int fd_ = -1;
  std::string path_;
};

// One run of a sweep in its folder: what it keeps from an earlier start, and what it adds.
class Session {
 public:
  Session(const SweepPlan& plan, const SweepOptions& opt, std::ostream& out, std::ostream& err)
      : plan_(plan),
        opt_(opt),
        out_(out),
        err_(err),
        dir_(opt.outDir),
        summaryPath_(JoinPath(opt.outDir, kSummaryName)) {}
  // A sweep refused before Commit leaves no folder that it made.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Takes the folder (made when missing) for this sweep alone, and checks that what it holds
  // belongs to this sweep; writes nothing. Returns an exit status, app::kExitOk to go on.
  int Prepare(const std::string& summaryPath);
  // Writes sweep.toml; with `startSummary` the summary starts again from its finished rows.
  int Commit(bool startSummary);

  // Rows of an earlier start that a given case list can keep; a clash with the list is fatal.
  int KeepRows(const std::vector<Case>& cases);
  // After KeepRows of every case of a grid or a sample: a row of an earlier start that is no case
  // of the sweep (a summary edited by hand) is fatal, not dropped unseen.
  int RefuseRowsOfNoCase();

  // Runs the cases that have no row yet. Returns an exit status.
  int Run(const std::vector<Case>& cases, const std::string& summaryPath);

  const std::vector<Row>& Rows() const { return rows_; }
  void Say(const std::string& text);
  bool HasRow(int number) const {
    return number >= 0 && static_cast<std::size_t>(number) < haveRow_.size() && haveRow_[number];
  }
  // The case's row was made by this start, not kept from an earlier one.
  bool RanNow(int number) const {
    return number >= 0 && static_cast<std::size_t>(number) < ranNow_.size() && ranNow_[number];
  }
  // Tells how many cases are to run and what they cost; beyond the bound only with --yes.
  int Estimate(const std::vector<Case>& todo, int plannedRuns);

 private:
  void Mark(int number);
  void Keep(Row&& row);

  const SweepPlan& plan_;
  const SweepOptions& opt_;
  std::ostream& out_;
  std::ostream& err_;
  std::string dir_;
  std::string summaryPath_;
  FolderLock lock_;
  bool madeDir_ = false, committed_ = false;
  // Finished rows found at the start, one per case number, in case order, until a case keeps
  // one: it moves into rows_ (each row is held once, a large summary too).
  std::vector<Row> earlier_;
  std::vector<bool> earlierTaken_;
  std::vector<std::size_t> takenAt_;  // where in rows_ the kept earlier rows are
  std::vector<Row> rows_;             // finished rows of this sweep, earlier ones included
  std::vector<bool> haveRow_;         // by case number
  std::vector<bool> ranNow_;          // by case number
  double secondsPerNodeStep_ = 0;
};

}  // namespace dorv::sweep
