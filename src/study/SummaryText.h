#pragma once
// A sweep's summary as text: its header and rows in case order, whole or a piece at a time, and
// the count of its outcomes.

#include <string>
#include <string_view>
#include <vector>

#include "study/Summary.h"
#include "study/SweepPlan.h"

namespace dorv::study {

// The summary's varied columns: the names of the varied inputs.
std::vector<std::string> Names(const SweepPlan& plan);
// The summary has the hydroplaning columns: some case may hydroplane (hydroplane_froude set or
// varied).
bool HydroplaningColumns(const SweepPlan& plan);

// The summary in case order a piece of some rows at a time, the header first; an empty piece at
// the end.
class SortedPieces {
 public:
  // With `terms`, the likelihood's columns after the others; with `hydroplaning`, the
  // hydroplaning columns after all.
  SortedPieces(const std::vector<std::string>& names, std::vector<const Row*> rows,
               std::vector<GaussianTarget> terms = {}, bool hydroplaning = false);
  std::string_view Next();

 private:
  const std::vector<std::string>& names_;
  std::vector<const Row*> rows_;
  std::vector<GaussianTarget> terms_;
  bool hydroplaning_ = false;
  std::size_t next_ = 0;
  bool headerDone_ = false;
  std::string piece_;
};

std::vector<const Row*> Pointers(const std::vector<Row>& rows);

// The whole summary, header and rows by case number.
std::string SortedSummary(const std::vector<std::string>& names, const std::vector<Row>& rows,
                          const std::vector<GaussianTarget>& terms = {}, bool hydroplaning = false);

// "N cases: ... complete, ... out of gas, ..."
std::string Counts(const std::vector<Row>& rows);

}  // namespace dorv::study
