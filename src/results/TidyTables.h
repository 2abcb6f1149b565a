#pragma once
// The run as analysis tools read it: long-format tables of the profiles (at the nodes, and of the
// cells: their extents, volumes and mean thicknesses) and of the front, and a small description
// of the run, written beside the two sheets by a second writer of the same run.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "results/BedPath.h"
#include "results/ResultWriter.h"

namespace dorv {

inline constexpr const char* kTidyProfilesName = "profiles.csv";
inline constexpr const char* kTidyFrontName = "front.csv";
inline constexpr const char* kTidyCellsName = "cells.csv";
inline constexpr const char* kTidyRunName = "run.json";
// The columns a remoulding run appends to cells.csv, as its readers find them (CellStrength.h).
inline constexpr const char* kCellsStrainColumn = "strain";
inline constexpr const char* kCellsYieldColumn = "yield_strength_pa";

// The thickness at node i of the laid-out deposit as the first step computes it from the cells:
// what profiles.csv gives at time zero, where the output sheet has no thickness yet (0).
double InitialNodeDepth(const ModelState& ms, int i);

class TidyTables final : public ResultWriter {
 public:
  // The tables in the folder `outPath`; the bed file and the sheet names only go into run.json.
  TidyTables(const std::string& outPath, const std::string& bedFile, const std::string& outFile,
             const std::string& frontFile);
  // Side files still there (a run that never finished) are removed; the old tables stay unless
  // the run got past its commit.
  ~TidyTables() override;
  TidyTables(const TidyTables&) = delete;
  TidyTables& operator=(const TidyTables&) = delete;

  // Creates the three tables as side files and writes their header rows; the files under their
  // final names are not touched until Finish. Refuses names that would replace a sheet or the
  // bed file.
  std::string Open(const ModelState& ms, Rheology rheology) override;
  // The run got past time zero and its sheets are new: only then may Finish put the tables in
  // place, and an earlier run.json no longer describes the sheets beside it, so it goes.
  void Commit() override;
  void FrontRow(const ModelState& ms) override;
  void Profile(const ModelState& ms) override;
  void Note(const std::string& text) override;
  // Writes run.json and puts the four files in place, the three tables first and run.json last.
  // A table that failed, or a run whose sheets failed, leaves the earlier files as they were; a
  // failure while replacing leaves no run.json, so a mixed set never passes for one run's. Nothing
  // is done (and nothing said) when the run never opened the tables or stopped before its first
  // step.
  void Finish(const RunEnd& end) override;
  // The same case at half the step, run before: run.json gets the step check of the two.
  void SetHalfStepRun(const RunEnd& half) { halfStep_ = half; }
  // And at a quarter of it: the step check is then of the observed order.
  void SetQuarterStepRun(const RunEnd& quarter) { quarterStep_ = quarter; }
  const std::string& Fault() const override { return fault_; }
  FileFault FaultFile() const override { return file_; }

 private:
  struct Table {
    std::string name;  // final name
    std::string side;  // the side file written until Finish
    std::FILE* file = nullptr;
  };
  std::string CreateSide(Table& table);
  void Write(Table& table, std::string_view bytes);
  void Close(Table& table);
  void Fail(const Table& table, int err);
  void Discard();
  std::string Place(const RunEnd& end);
  // After the commit: what is left of an earlier set beside the new sheets goes too.
  std::string Abandon();
  std::string RunName() const;

  std::string outPath_, bedFile_, outFile_, frontFile_;
  Table profiles_, front_, cells_;
  bool opened_ = false;
  bool committed_ = false;
  std::string fault_;
  FileFault file_;
  std::string line_;
  std::string inputsJson_;  // the inputs as Open saw them
  std::string bedJson_;     // the bed file, its digest and its points
  std::string started_;     // when the run opened the tables
  // The physics options as Open saw them, when any is on.
  std::string physicsJson_;
  std::optional<RunEnd> halfStep_, quarterStep_;
  double timeStep_ = 0;  // s, the run's time step
  std::string note_;
  long long profileBlocks_ = 0, frontRows_ = 0;
  // The bed's path file, when one beside it places the bed on the map: profiles.csv then ends
  // each row with the node's map_x and map_y.
  BedPath bedPath_;
  bool mapped_ = false;
};

}  // namespace dorv
