/*
 * Drives a calibration round by round and writes out its posterior. Each round is drawn from the
 * rows the session holds so far, so what one round leaves there decides the next, until an empty
 * round ends the loop. The rows are then reported as a set of files, and the first failing step
 * gives the exit status.
 */
#include "app/sweep/Calibrate.h"

#include <algorithm>
#include <ostream>

#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "formats/FileOps.h"

namespace dorv::sweep {

int RunPosteriorRounds(const SweepPlan& plan, PosteriorRounds& rounds, Session& session,
                       const std::string& summaryPath) {
  int status = session.Prepare(summaryPath);
  if (status != app::kExitOk) return status;
  app::StopSignals signals;
  bool estimated = false;
  for (;;) {
    const std::vector<Case> round = rounds.NextRound(session.Rows());
    if (round.empty()) break;
    status = session.KeepRows(round);
    if (status != app::kExitOk) return status;
    // The estimate and the commit happen once, on the first round that has cases, and must both
    // succeed before any case runs.
    if (!estimated) {
      estimated = true;
      status = session.Estimate(round, plan.posterior.budget);
      if (status != app::kExitOk) return status;
      status = session.Commit(true);
      if (status != app::kExitOk) return status;
    }
    status = session.Run(round, summaryPath);
    if (status != app::kExitOk) return status;
  }
  // With no round to run the loop never reached its commit, so it is made here.
  if (!estimated) return session.Commit(true);
  return app::kExitOk;
}

int WritePosterior(const SweepPlan& plan, const PosteriorRounds& rounds,
                   const std::vector<Row>& rows, const std::string& dir, std::ostream& out,
                   std::ostream& err) {
  // A posterior that cannot be formed is told but is no failure: nothing is written and the status
  // stays kExitOk.
  if (!rounds.Fault().empty()) {
    app::Say(err, kProgram, "no posterior: " + rounds.Fault() + " (every target's measure)");
    return app::kExitOk;
  }
  const PosteriorReport report = ReportPosterior(plan, rounds, rows);
  // The entries point into `report`, which must outlive this list.
  std::vector<std::pair<const char*, const std::string*>> files{
      {kPosteriorName, &report.csv},
      {kPosteriorSummaryName, &report.summary},
      {kPosteriorInputsName, &report.inputs}};
  if (!report.correlations.empty())
    files.emplace_back(kPosteriorCorrelationsName, &report.correlations);
  if (!report.flowCurve.empty()) files.emplace_back(kFlowCurveName, &report.flowCurve);
  for (const auto& [name, text] : files) {
    if (const std::string fault = ReplaceFileSafely(JoinPath(dir, name), *text); !fault.empty()) {
      app::Say(err, kProgram, fault);
      return app::kExitResultFile;
    }
  }
  out << "posterior in " << JoinPath(dir, kPosteriorName) << ", its summary in "
      << JoinPath(dir, kPosteriorSummaryName) << "\n";
  for (const std::string& line : report.closing) app::Say(err, kProgram, line);
  return app::kExitOk;
}

}  // namespace dorv::sweep
