#pragma once
// Back-analysis: how well each case fits observed values, and the search for every input value
// that fits.

#include <optional>
#include <string>
#include <vector>

#include "study/Summary.h"
#include "study/SweepPlan.h"

namespace dorv::study {

// A case that ran to its end on its own (complete or out of gas); unsound, refused and stopped
// cases are never an answer.
bool Usable(const Row& row);

// The greatest relative misfit over the targets given, in percent; nothing for a row that is not
// usable.
std::optional<double> Misfit(const Targets& targets, const Row& row);

// The row's misfit is within the tolerance.
bool Fits(const Targets& targets, const Row& row);

// The targets as the reports name them: "runout 1791.5 m within 0.5 %".
std::string TargetText(const Targets& targets);

// A case's value of a numeric input, from its text.
double ValueOf(const std::string& text);

// The ranking of the rows by misfit: the best, every case within the tolerance, and the cases
// that cannot be an answer.
std::string RankingReport(const SweepPlan& plan, const std::vector<Row>& rows);

// Adaptive rounds over one range (for each combination of the inputs given as lists): a coarse
// round, then finer cases around every pair of neighbouring cases that fits, brackets the target
// or changes enough to reach it. Over two ranges the same with cells: a coarse grid, then every
// cell whose corners part fit, bracket the target or change enough to reach it is halved.
class SearchRounds {
 public:
  explicit SearchRounds(const SweepPlan& plan);

  // The cases of the next round, numbered on from `nextNumber`, given every row so far; empty
  // when the search is done (nothing left to refine, or the budget is spent).
  std::vector<Case> NextRound(const std::vector<Row>& rows, int nextNumber);
  bool BudgetSpent() const { return budgetSpent_; }

  // The fitting intervals with the runs inside and around them; over two ranges the fitting
  // region, by strips of the first input.
  std::string IntervalReport(const std::vector<Row>& rows) const;

  // A cell of a search over two ranges, in the inputs' values. The fitting region is traced by
  // the cells with a fitting corner and those whose corners bracket every target or change
  // enough to reach it, below the resolution or left by a spent budget.
  struct Cell {
    std::size_t group;
    double lo[2], hi[2];
  };
  std::vector<Cell> FitCells(const std::vector<Row>& rows) const;

 private:
  // One sample of the searched input, in the order of its values.
  struct Point {
    double x;
    const Row* row;
  };
  std::size_t GroupOf(const std::vector<std::string>& values) const;
  std::vector<std::vector<Point>> Points(const std::vector<Row>& rows) const;

  // Over two ranges (CalibrationCells.cpp).
  class Lattice;
  struct Leaf;
  std::vector<Leaf> Leaves(const Lattice& lattice, const std::vector<Row>& rows) const;
  std::vector<Case> NextCells(const std::vector<Row>& rows, int nextNumber);
  std::string RegionReport(const std::vector<Row>& rows) const;

  const SweepPlan& plan_;
  std::size_t dim_ = 0;                           // the input searched over its range
  std::optional<std::size_t> dim2_;               // the second, of a search over two
  std::vector<std::vector<std::string>> groups_;  // the listed inputs' values, one search each
  int round_ = 0;
  bool budgetSpent_ = false;
};

}  // namespace dorv::study
