/*
 * Renders a sweep's rows as summary text in order of case number. SortedPieces holds pointers to
 * rows owned elsewhere, sorts them once and hands out the text in bounded steps; SortedSummary
 * drains it into one string. Names and HydroplaningColumns derive from the plan which columns are
 * wanted.
 */
#include "study/SummaryText.h"

#include <algorithm>
#include <utility>

namespace dorv::study {

std::vector<std::string> Names(const SweepPlan& plan) {
  std::vector<std::string> names;
  for (const Vary& v : plan.vary) names.push_back(v.name);
  return names;
}

bool HydroplaningColumns(const SweepPlan& plan) {
  if (plan.physics.hydroplaneFroude != 0) return true;
  for (const Vary& v : plan.vary) {
    if (v.physics == "hydroplane_froude") return true;
  }
  return false;
}

SortedPieces::SortedPieces(const std::vector<std::string>& names, std::vector<const Row*> rows,
                           std::vector<GaussianTarget> terms, bool hydroplaning)
    : names_(names), rows_(std::move(rows)), terms_(std::move(terms)), hydroplaning_(hydroplaning) {
  // Pointers are sorted, the rows themselves stay put; rows and names must outlive this object,
  // which also keeps the names by reference.
  std::sort(rows_.begin(), rows_.end(),
            [](const Row* a, const Row* b) { return a->number < b->number; });
}

// The view points into piece_, so it holds until the next call.
std::string_view SortedPieces::Next() {
  constexpr std::size_t kPiece = 1 << 16;
  piece_.clear();
  if (!headerDone_) {
    piece_ = HeaderLine(names_, terms_, hydroplaning_) + "\n";
    headerDone_ = true;
  }
  // The size is tested before a row is added, so a piece passes 65536 bytes by at most one row's
  // line, and a long row still gets out whole.
  while (next_ < rows_.size() && piece_.size() < kPiece) {
    piece_ += RowLine(*rows_[next_++], terms_, hydroplaning_);
    piece_ += '\n';
  }
  return piece_;
}

std::vector<const Row*> Pointers(const std::vector<Row>& rows) {
  std::vector<const Row*> p;
  p.reserve(rows.size());
  for (const Row& r : rows) p.push_back(&r);
  return p;
}

std::string SortedSummary(const std::vector<std::string>& names, const std::vector<Row>& rows,
                          const std::vector<GaussianTarget>& terms, bool hydroplaning) {
  SortedPieces pieces(names, Pointers(rows), terms, hydroplaning);
  std::string text;
  for (std::string_view p = pieces.Next(); !p.empty(); p = pieces.Next()) text += p;
  return text;
}

std::string Counts(const std::vector<Row>& rows) {
  int complete = 0, gas = 0, unsound = 0, refused = 0;
  for (const Row& r : rows) {
    complete += r.outcome == kComplete;
    gas += r.outcome == kOutOfGas;
    unsound += r.outcome == kUnsound;
    refused += IsRefusal(r.outcome);
  }
  return std::to_string(rows.size()) + " cases: " + std::to_string(complete) + " complete, " +
         std::to_string(gas) + " out of gas, " + std::to_string(unsound) + " unsound, " +
         std::to_string(refused) + " refused";
}

}  // namespace dorv::study
