#pragma once
// The figures of a calibration's posterior: each input's weighted histogram against its prior,
// the members over the most correlated pair of inputs, and the flow curve's posterior band.

#include <optional>
#include <string>
#include <vector>

#include "figures/Figure.h"
#include "figures/RunFigures.h"

namespace dorv {

// One input of the posterior: the members' values, its prior's and posterior's 5 %, median and
// 95 %, on a log axis when it was calibrated on a log scale.
struct PosteriorAxis {
  std::string name;
  std::vector<double> values;  // one per member
  double prior[3] = {0, 0, 0};
  double posterior[3] = {0, 0, 0};
  bool log = false;
};

// A panel per input: the share of the members' weight in each of twenty bins over their values,
// the posterior's 5, 50 and 95 % as lines, the prior's 5 and 95 % dashed. With `pair`, a last
// panel of the members over those two inputs (members of no weight left out).
Figure PosteriorFigure(const std::vector<PosteriorAxis>& inputs, const std::vector<double>& weights,
                       std::optional<std::pair<std::size_t, std::size_t>> pair, Warnings& warnings);

// The flow curve's band tau(shear rate), log on both axes: its 5 %, median and 95 %, and the
// best-constrained rate marked with its stress.
struct FlowBand {
  std::vector<double> rate, q05, median, q95;
  std::optional<std::size_t> best;
};
Figure FlowCurveFigure(const FlowBand& band, Warnings& warnings);

}  // namespace dorv
