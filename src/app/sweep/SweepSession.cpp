/*
 * Carries a sweep through its output folder so that a stopped one can go on where it ended.
 * Prepare locks the folder, checks its files against the plan and loads the finished rows of an
 * earlier start; KeepRows then moves the rows that match the cases into the session. Commit writes
 * the description, the record and the restarted summary, and Run computes the cases still without
 * a row, appending each to the summary as it comes. The steps share the vectors of earlier and
 * current rows and the flags by case number, which decide what is run again. Failures travel as
 * message strings, empty for success, which the session prints and turns into exit statuses.
 */
#include "app/sweep/SweepSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <ostream>
#include <utility>

#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "app/common/Terminal.h"
#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "run/RunCase.h"
#include "study/CaseRunner.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

constexpr int kCaseBound = 1000;        // more cases only with --yes
constexpr double kSecondsBound = 3600;  // a longer estimate only with --yes

// The cases' front rows tell the probe how fast this machine steps.
class ProbeHost final : public QuietHost {
 public:
  // The deadline counts from construction, so the host is made just before the run it limits. The
  // cast is needed because a duration in double seconds does not convert by itself to the clock's
  // own ticks.
  explicit ProbeHost(double seconds)
      : deadline_(std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(seconds))) {}
  bool ProcessPendingEvents() override { return std::chrono::steady_clock::now() > deadline_; }

 private:
  std::chrono::steady_clock::time_point deadline_;
};

// Rounds to whole seconds first, so that 59.6 becomes 60 and prints as "1:00". Hours appear from
// 3600 up: 3725 gives "1:02:05", while 125 gives "2:05".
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
    // The finished count is read before the started one: a case that ends between the two loads
    // then cannot make the running count negative.
    const int done = p.done.load();
    const int running = p.started.load() - done;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    constexpr int kWidth = 24;
    // Whole-number share of the width: 5 of 40 cases fill 5 * 24 / 40 = 3 cells. A total of zero
    // shows a full bar instead of dividing by zero.
    const int filled = total_ > 0 ? done * kWidth / total_ : kWidth;
    std::string line = app::Bar(filled, kWidth) + " " + std::to_string(done) + "/" +
                       std::to_string(total_) + " cases, " + std::to_string(running) +
                       " running, " + Duration(elapsed) + " elapsed";
    // The mean time per finished case, times the cases left: 10 of 40 done in 60 s gives 60 / 10 *
    // 30 = 180 s, "3:00". Before the first case ends there is no mean to use.
    if (done > 0 && done < total_) line += ", ETA " + Duration(elapsed / done * (total_ - done));
    line_.Draw(std::move(line));
  }
  void End() { line_.End(); }

 private:
  app::TerminalLine line_;
  int total_;
  std::chrono::steady_clock::time_point start_;
};

// The summary as it grows: rows appended one at a time, each whole or not at all, so that a full
// disk or a file-size limit never leaves a row cut short.
class SummaryAppender {
 public:
  SummaryAppender(const std::string& path, std::vector<GaussianTarget> terms, bool hydroplaning)
      : path_(path), terms_(std::move(terms)), hydroplaning_(hydroplaning) {
    // Append mode puts each write at the current end of the file. A missing file is created empty
    // and no header is written here, so the summary has to be started before rows are added.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fault_ = "cannot open " + path + " to add rows: " + std::strerror(errno);
  }
  ~SummaryAppender() {
    if (fd_ >= 0) ::close(fd_);
  }
  SummaryAppender(const SummaryAppender&) = delete;
  SummaryAppender& operator=(const SummaryAppender&) = delete;

  // Returns false when the file did not open or a write failed, with the reason in Fault(). The
  // row is formatted whole, newline included, before the first byte goes out.
  bool Add(const Row& row) {
    if (fd_ < 0) return false;
    line_ = RowLine(row, terms_, hydroplaning_);
    line_ += '\n';
    // The file's length before the row, which is the length to cut back to if the row cannot be
    // finished.
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    std::size_t done = 0;
    while (done < line_.size()) {
      const ssize_t n = ::write(fd_, line_.data() + done, line_.size() - done);
      if (n >= 0) {
        // A write may take only part of the row; the loop goes on from the first byte not yet
        // written. An interrupted call wrote nothing and is simply repeated.
        done += static_cast<std::size_t>(n);
      } else if (errno != EINTR) {
        // Saved at once, because the truncation below may set errno itself and the message would
        // then name the wrong cause.
        const int err = errno;
        // What part of the row went out is taken back.
        if (done > 0 && before >= 0) (void)::ftruncate(fd_, before);
        fault_ = "cannot write to " + path_ + ": " + std::strerror(err);
        return false;
      }
    }
    return true;
  }
  const std::string& Fault() const { return fault_; }

 private:
  std::string path_;
  std::vector<GaussianTarget> terms_;
  bool hydroplaning_ = false;
  int fd_ = -1;
  std::string line_;
  std::string fault_;
};

}  // namespace

// Nodes times the number of time steps, rounded up. End times are in minutes and DeltaT in
// seconds, hence the factor 60: a last step time of 30 min at 0.5 s is 3600 steps, and with 200
// nodes 720000 node-steps.
double NodeSteps(const std::variant<RunInputs, ValidationFault>& in, const UntilRest& untilRest) {
  const RunInputs* run = std::get_if<RunInputs>(&in);
  if (!run) return 0;  // refused: it never steps
  // A case run on until rest may take all of its ceiling.
  return run->Nodes * std::ceil(LastStepTime(run->EndTime, untilRest) * 60 / run->DeltaT);
}

// Runs the case for about 0.15 s and divides the wall time by the work done in it. A run that
// takes 0.15 s for 300 steps of 100 nodes gives 0.15 / 30000, or 5e-6 s per node-step.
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
  // DeltaT in minutes, the unit of stopTime, so that their quotient is the number of steps the
  // probe reached.
  const double dt = inputs->DeltaT / 60;
  const double steps = dt > 0 ? r.stopTime / dt : 0;
  // Written as a negated comparison so that NaN is turned away along with zero; the division below
  // needs a positive count.
  if (!(steps * inputs->Nodes > 0)) return {};
  return wall / (steps * inputs->Nodes);
}

// The rows are passed as pointers and formatted piece by piece while the file is written, so the
// rows they point to must stay in place until this returns.
std::string ReplaceSummary(const std::string& path, const SweepPlan& plan,
                           std::vector<const Row*> rows) {
  const std::vector<std::string> names = Names(plan);
  SortedPieces pieces(names, std::move(rows), GaussianTargets(plan.targets),
                      HydroplaningColumns(plan));
  return ReplaceFileSafely(path, [&] { return pieces.Next(); });
}

std::string ReplaceSummary(const std::string& path, const SweepPlan& plan,
                           const std::vector<Row>& rows) {
  return ReplaceSummary(path, plan, Pointers(rows));
}

bool SameColumns(const SummaryFile& file, const SweepPlan& plan) {
  return file.columnsKnown && file.names == Names(plan);
}

// Compares the record beside the summary with the plan. A missing record passes; one that cannot
// be read or understood is a fault, as is one that differs from the plan. Every refusal is worded
// for the user, with what to do about it.
std::string SummaryRecordFault(const std::string& dir, const SweepPlan& plan) {
  const std::string path = JoinPath(dir, kSummaryRecordName);
  const std::string summary = JoinPath(dir, kSummaryName);
  std::error_code ec;
  // A summary of an earlier version: its rows go on under the description of its sweep.toml,
  // the only record there is.
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  const std::string remedy =
      "; remove it only if the rows of " + summary + " are of the sweep in its sweep.toml";
  std::string bytes;
  // Reads at most 64 MiB, and only from a regular file, so that a FIFO or a device under this name
  // is reported and not read.
  switch (ReadRegularFile(path, bytes, std::size_t{64} << 20)) {
    case RegularRead::kRead: break;
    case RegularRead::kFolder:
    case RegularRead::kNotRegular:
      return "'" + path +
             "' is not a regular file (a folder, a device or a FIFO) and was not read" + remedy;
    case RegularRead::kCannotRead:
    case RegularRead::kTooLarge: return "'" + path + "' cannot be read" + remedy;
  }
  std::string why;
  // Three results to tell apart: nothing means that the bytes are not a usable record, an empty
  // list that the descriptions agree, and a filled list names what changed.
  const std::optional<std::vector<std::string>> changes = IdentityChanges(bytes, plan, why);
  if (!changes)
    return "'" + path + "' is no record of the sweep of " + summary + ": " + why + remedy;
  if (changes->empty()) return {};
  std::string named;
  // Long lists are cut: with 7 changes the message names the first five and ends in "; and 2
  // more".
  constexpr std::size_t kShown = 5;
  for (std::size_t k = 0; k < changes->size() && k < kShown; ++k)
    named += (k ? "; " : "") + (*changes)[k];
  if (changes->size() > kShown)
    named += "; and " + std::to_string(changes->size() - kShown) + " more";
  return "'" + summary + "' holds the rows of another description than this one (" + named +
         "): summaries are never mixed; put the description back as it was, or give another "
         "--out-dir";
}

std::string WriteSummaryRecord(const std::string& dir, const SweepPlan& plan) {
  return ReplaceFileSafely(JoinPath(dir, kSummaryRecordName), IdentityRecord(plan));
}

// Closing the descriptor releases the lock. The lock file itself stays in the folder; only Remove
// deletes it.
FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Never waits: a lock held elsewhere is reported at once. Prepare tells the failures apart by
// their first word, "cannot" for a file error and anything else for a folder in use, so these
// messages must keep their beginnings.
std::string FolderLock::Take(const std::string& dir, bool shared) {
  path_ = JoinPath(dir, "sweep.lock");
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return "cannot open " + path_ + ": " + std::strerror(errno);
  if (::flock(fd_, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return {};
  // Kept before close, which may change errno; the test below depends on the value flock left.
  const int err = errno;
  ::close(fd_);
  fd_ = -1;
  if (err == EWOULDBLOCK)
    return "'" + dir +
           "' is in use by another dorv-sweep; wait until it ends, or give another "
           "--out-dir";
  return "cannot lock " + path_ + ": " + std::strerror(err);
}

// Does nothing unless this object holds the lock, so a failed Take never deletes the file another
// sweep is using. Resetting the descriptor keeps the destructor from closing it a second time.
void FolderLock::Remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

Session::~Session() {
  if (committed_ || !madeDir_) return;
  // The lock file must go first: the folder can be removed only when it is empty.
  lock_.Remove();
  std::error_code ec;
  fs::remove(dir_, ec);  // only when nothing else came into it
}

void Session::Say(const std::string& text) { app::Say(err_, kProgram, text); }

int Session::Prepare(const std::string& summaryPath) {
  std::error_code ec;
  // True only when this call made the folder, which is what allows the destructor to remove it
  // again.
  madeDir_ = !fs::exists(dir_, ec) && fs::create_directories(dir_, ec);
  if (!IsDirectory(dir_)) {
    Say("cannot make the folder '" + dir_ + "': " + (ec ? ec.message() : "not a folder"));
    return app::kExitResultFile;
  }
  // Taken before anything in the folder is read, so that no other sweep holding the lock changes
  // the files between these checks and the writes of Commit.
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
    // Compares what decides the cases and rows, not the text of the two files, so a sweep.toml may
    // differ in other ways and still be accepted.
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
  // A sweep.toml edited since the rows were made describes another sweep than theirs.
  if (haveSummary) {
    if (const std::string fault = SummaryRecordFault(dir_, plan_); !fault.empty()) {
      Say(fault);
      return app::kExitInput;
    }
  }
  SummaryFile found = ReadSummary(summaryPath, plan_.vary.size());
  // Empty: a new summary whose header a crash kept from the disk.
  if (found.found && found.problem.empty() && found.header.empty() && FileSize(summaryPath) == 0)
    found = SummaryFile();
  if (!found.problem.empty()) {
    Say(found.problem);
    return app::kExitInput;
  }
  if (found.found && !SameColumns(found, plan_)) {
    Say("'" + summaryPath + "' has other columns than this sweep; give another --out-dir");
    return app::kExitInput;
  }
  // The first finished row of each case number is kept, the rows sorted in place: a large
  // summary is held once.
  std::vector<Row>& rows = found.rows;
  // Pairs of case number and position in the file. Sorting them puts the earliest row of each
  // number first: finished rows of cases 3, 1, 3 become (1,1), (3,0), (3,2), and the second row of
  // case 3 is dropped.
  std::vector<std::pair<int, std::size_t>> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Final()) order.emplace_back(rows[i].number, i);
  }
  std::sort(order.begin(), order.end());
  std::vector<bool> first(rows.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || order[k].first != order[k - 1].first) first[order[k].second] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Moves each kept row down to the next free place. The comparison skips a row that is already
    // there, since moving an object onto itself could empty it.
    if (first[i] && kept++ != i) rows[kept - 1] = std::move(rows[i]);
  }
  rows.resize(kept);
  // KeepRows finds rows by binary search, so earlier_ has to be in order of case number.
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.number < b.number; });
  earlier_ = std::move(rows);
  earlierTaken_.assign(earlier_.size(), false);
  for (Row& r : earlier_) {
    // A row of an earlier version does not name its scheme; the sweep's description does.
    if (r.scheme.empty()) r.scheme = SchemeKey(CaseScheme(plan_, CaseRheology(plan_, r.values)));
  }
  return app::kExitOk;
}

// The flags are indexed by case number itself and grow on demand. The number must not be negative,
// as the cast would turn it into a huge index.
void Session::Mark(int number) {
  const auto n = static_cast<std::size_t>(number);
  if (n >= haveRow_.size()) haveRow_.resize(n + 1, false);
  haveRow_[n] = true;
}

// The way one row enters rows_; marking it here keeps HasRow in step with the rows held.
void Session::Keep(Row&& row) {
  Mark(row.number);
  rows_.push_back(std::move(row));
}

int Session::Commit(bool startSummary) {
  // Set before the first write: from here on the folder stays, even when one of the writes below
  // fails.
  committed_ = true;
  const std::string fault = ReplaceFileSafely(JoinPath(dir_, kSweepName), SweepToml(plan_));
  if (!fault.empty()) {
    Say(fault);
    return app::kExitResultFile;
  }
  // Without a summary there are no rows for a record to describe.
  if (!startSummary && !fs::exists(summaryPath_)) return app::kExitOk;
  // First the record, then the rows: a summary is never without the record of its sweep.
  if (const std::string record = WriteSummaryRecord(dir_, plan_); !record.empty()) {
    Say(record);
    return app::kExitResultFile;
  }
  if (!startSummary) return app::kExitOk;
  // The summary starts again from its finished rows; stopped ones are run again.
  std::vector<const Row*> earlier;
  // Rows that no case has taken are written back too, so restarting the summary does not lose
  // them. The pointers reach into earlier_ and rows_, neither of which may change until the file
  // is written.
  for (std::size_t i = 0; i < earlier_.size(); ++i) {
    if (!earlierTaken_[i]) earlier.push_back(&earlier_[i]);
  }
  for (std::size_t at : takenAt_) earlier.push_back(&rows_[at]);
  // A summary of no finished row yet holds nothing a crash could lose: it need not be synced.
  const std::string rewrite =
      earlier.empty()
          ? ReplaceFileSafely(summaryPath_,
                              SortedSummary(Names(plan_), {}, GaussianTargets(plan_.targets),
                                            HydroplaningColumns(plan_)),
                              FileSync::kNone)
          : ReplaceSummary(summaryPath_, plan_, std::move(earlier));
  if (!rewrite.empty()) {
    Say(rewrite);
    return app::kExitResultFile;
  }
  return app::kExitOk;
}

// Matches cases to earlier rows by number, then demands the same value texts. A case that already
// has a row, or for which none was found, is passed over, so the method can be called again with
// further cases.
int Session::KeepRows(const std::vector<Case>& cases) {
  // Every row is checked before any moves.
  std::vector<std::size_t> take;  // in earlier_, in the order of the cases
  for (const Case& c : cases) {
    if (HasRow(c.number)) continue;
    const auto at = std::lower_bound(earlier_.begin(), earlier_.end(), c.number,
                                     [](const Row& r, int n) { return r.number < n; });
    if (at == earlier_.end() || at->number != c.number) continue;
    const std::size_t i = static_cast<std::size_t>(at - earlier_.begin());
    if (earlierTaken_[i]) continue;
    // Values are compared as text, so the same number written differently counts as a clash.
    if (at->values != c.values) {
      Say("case " + std::to_string(c.number) + " of '" + summaryPath_ +
          "' has other values than this sweep gives it; give another --out-dir");
      return app::kExitInput;
    }
    earlierTaken_[i] = true;
    take.push_back(i);
  }
  // Cases that keep every earlier row in case order take them whole, without a second copy.
  if (rows_.empty() && take.size() == earlier_.size() && std::is_sorted(take.begin(), take.end())) {
    rows_ = std::move(earlier_);
    earlier_.clear();
    // The flags must stay as long as earlier_, since Commit and RefuseRowsOfNoCase walk the two
    // side by side.
    earlierTaken_.clear();
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      takenAt_.push_back(k);
      Mark(rows_[k].number);
    }
    return app::kExitOk;
  }
  for (std::size_t i : take) {
    // The size before the row is added is the index it will get. The emptied places stay in
    // earlier_, so that the other indexes remain valid, and their flags keep them from being used
    // again.
    takenAt_.push_back(rows_.size());
    Keep(std::move(earlier_[i]));
  }
  return app::kExitOk;
}

int Session::RefuseRowsOfNoCase() {
  for (std::size_t i = 0; i < earlier_.size(); ++i) {
    if (earlierTaken_[i]) continue;
    Say("case " + std::to_string(earlier_[i].number) + " of '" + summaryPath_ +
        "' is not a case of this sweep; give another --out-dir");
    return app::kExitInput;
  }
  return app::kExitOk;
}

// The mean cost of the cases at hand stands for all planned runs, which may be more than those
// listed. Cases of 100000 and 300000 node-steps average 200000; 400 runs make 8e7, and at 1e-6 s
// each on 8 jobs that is 10 s.
int Session::Estimate(const std::vector<Case>& todo, int plannedRuns) {
  if (todo.empty()) return app::kExitOk;
  const int jobs = opt_.jobs > 0 ? opt_.jobs : Cores();
  double nodeSteps = 0;
  for (const Case& c : todo) nodeSteps += NodeSteps(CaseInputs(plan_, c.values), plan_.untilRest);
  const double perCase = nodeSteps / static_cast<double>(todo.size());
  const double planned = perCase * plannedRuns;
  // Zero means not measured yet; a measured speed is used again by later calls.
  if (secondsPerNodeStep_ == 0) {
    for (const Case& c : todo) {
      if (const auto s = ProbeSecondsPerNodeStep(plan_, c)) {
        secondsPerNodeStep_ = *s;
        break;
      }
      // Gives up after the fourth case, index 3. The speed then stays zero and the line below
      // tells no time.
      if (&c - todo.data() >= 3) break;
    }
  }
  // Jobs beyond the number of runs would have nothing to do, so they do not shorten the estimate.
  const double seconds = planned * secondsPerNodeStep_ / std::min(jobs, plannedRuns);
  if (!opt_.quiet) {
    char steps[32];
    std::snprintf(steps, sizeof steps, "%.3g", planned);
    std::string line = std::to_string(plannedRuns) + (plannedRuns == 1 ? " case" : " cases") +
                       (plan_.search.on || plan_.posterior.on ? " at most" : "") + " to run";
    // An estimate beyond what a double or a clock can tell is not printed.
    if (std::isfinite(planned)) {
      line += ", up to ";
      line += steps;
      line += " node-steps";
    }
    if (secondsPerNodeStep_ > 0 && std::isfinite(seconds) && seconds < 1e12)
      line += ", about " + Duration(seconds) + " on " + std::to_string(jobs) +
              " threads if every case runs to its " + (plan_.untilRest.on ? "ceiling" : "end time");
    Say(line);
  }
  // Applies with quiet output as well. Exactly 1000 cases still pass; 1001 need --yes, as does an
  // estimate above 3600 s.
  if (!opt_.yes && (plannedRuns > kCaseBound || seconds > kSecondsBound)) {
    Say("that is more than " + std::to_string(kCaseBound) +
        " cases or an hour; give --yes to "
        "run it all the same");
    return app::kExitInput;
  }
  return app::kExitOk;
}

// Only cases without a row are run, so a repeated call with the same list runs just what is left.
// Rows go to the file as they come; faults are gathered on the way and reported once the runner
// has been joined.
int Session::Run(const std::vector<Case>& cases, const std::string& summaryPath) {
  std::vector<Case> todo;
  for (const Case& c : cases) {
    if (!HasRow(c.number)) todo.push_back(c);
  }
  if (todo.empty()) return app::kExitOk;
  rows_.reserve(rows_.size() + todo.size());
  SummaryAppender appender(summaryPath, GaussianTargets(plan_.targets), HydroplaningColumns(plan_));
  if (!appender.Fault().empty()) {
    Say(appender.Fault());
    return app::kExitResultFile;
  }
  RunSettings settings;
  settings.jobs = opt_.jobs > 0 ? opt_.jobs : Cores();
  settings.lanes = opt_.lanes.value_or(0);
  if (opt_.keepSheets) settings.sheetsDir = JoinPath(dir_, "cases");
  Progress progress;
  std::string sheetFault;
  std::vector<Row> stoppedRows;
  // Takes each row as it comes. It returns false on a sheet that could not be written, whose row
  // never reaches the summary, or on a failed append; the cause is kept for the checks after the
  // run.
  const auto onRow = [&](const Row& row) {
    if (row.sheetFailed) {
      sheetFault = "case " + std::to_string(row.number) + ": " + row.message;
      return false;
    }
    if (!appender.Add(row)) return false;
    // A stopped row is in the file but not in rows_, so HasRow stays false for it and its case can
    // be run again.
    if (row.outcome == kStopped) return true;
    const auto n = static_cast<std::size_t>(row.number);
    if (n >= ranNow_.size()) ranNow_.resize(n + 1, false);
    ranNow_[n] = true;
    Keep(Row(row));
    return true;
  };
  const bool bar = !opt_.quiet && app::OnTerminal(err_);
  ProgressBar drawing(err_, bar, static_cast<int>(todo.size()));
  // The runner works with progress and with the locals that onRow captures by reference, so all of
  // them are declared before it and outlive it.
  CasesThread runner(plan_, todo, settings, app::StopSignals::Asked(), progress, onRow);
  do {
    // Redrawn about every 200 ms until the runner is done. Until Join, this loop reads nothing but
    // the progress counters.
    drawing.Draw(progress);
  } while (!runner.WaitFor(std::chrono::milliseconds(200)));
  // An exception from the cases comes back as a pointer and is rethrown below only to find its
  // message. What onRow left behind is read after this point.
  const std::exception_ptr fault = runner.Join();
  drawing.Draw(progress);
  drawing.End();
  if (fault) {
    std::string why = "the cases could not run";
    try {
      std::rethrow_exception(fault);
    } catch (const std::bad_alloc&) {
      why += ": out of memory";
    } catch (const std::exception& e) {
      why += std::string(": ") + e.what();
    } catch (...) {
    }
    Say(why + "; " + std::to_string(rows_.size()) + " finished rows are kept in " + summaryPath +
        ", and the same command goes on from there");
    return app::kExitInput;
  }
  if (!sheetFault.empty()) {
    Say(sheetFault);
    return app::kExitResultFile;
  }
  if (!appender.Fault().empty()) {
    Say(appender.Fault());
    return app::kExitResultFile;
  }
  // Asked last, so that a real fault is reported as such even when a stop signal came as well.
  if (app::StopSignals::Asked().load()) {
    Say("stopped; " + std::to_string(rows_.size()) + " finished rows are kept in " + summaryPath +
        ", and the same command goes on from there");
    return app::StopSignals::ExitStatus();
  }
  return app::kExitOk;
}

// Sorts pointers, not rows, since the caller's rows may be in another order than by number and
// stay as they are. Ten are listed: with 14 refused, the last line tells of 4 more.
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
