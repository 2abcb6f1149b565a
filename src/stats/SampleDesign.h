#pragma once
// A sample drawn as rows of numbers: random, Latin hypercube or Saltelli rows over ranges, lists
// and distributions, the values of a distribution its input refuses drawn again, rank
// correlations imposed; and any run of those rows drawn alone, as the whole draw has them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stats/Sampling.h"

namespace dorv {

// A point of the range lo..hi at fraction f of its width, in its own spacing.
double RangePoint(double lo, double hi, bool log, double f);

// One input of a sample and how a fraction (0..1) of it becomes its value.
struct SampledInput {
  // Choice: one of `choices` items, its value the item's place from 0.
  enum class Kind { Range, Choice, Distribution } kind = Kind::Range;
  double lo = 0, hi = 1;  // a range's ends
  bool log = false;       // a range in logarithmic spacing
  std::size_t choices = 1;
  Distribution dist;
  bool whole = false;  // a range's or a distribution's values rounded to whole numbers
  // The check passes every fraction below 1 of the distribution, whatever else the row holds: a
  // run of rows drawn alone need not check the rows before it.
  bool passesEverywhere = false;
};

// The value at fraction f of the input, f in [0, 1).
double SampledValue(const SampledInput& input, double f);

// Saltelli: matrices A and B of `count` rows each, both Latin hypercubes, then for each input A
// with that column from B; a row of the design is a case, at SaltelliCase's place.
enum class DesignKind { Random, LatinHypercube, Saltelli };

// The rank correlation of inputs a and b (by their places).
struct RankCorrelation {
  std::size_t a = 0, b = 0;
  double rho = 0;
};

struct SampleDesign {
  DesignKind kind = DesignKind::Random;
  int count = 0;  // rows; of A and of B each in a Saltelli design
  std::uint64_t seed = 1;
  std::vector<SampledInput> inputs;
  // Of pairs of ranges and distributions, each pair once; not of a Saltelli design.
  std::vector<RankCorrelation> correlations;
};

// The design's rows: count, or count (inputs + 2) for Saltelli's.
std::size_t DesignRows(const SampleDesign& design);

// The correlations as a matrix (row-major, unit diagonal) over the inputs they name, ascending in
// `inputs`; what ImanConover takes.
std::vector<double> CorrelationTarget(const std::vector<RankCorrelation>& correlations,
                                      std::vector<std::size_t>& inputs);

// Draws of one value of a distribution at most, the first one included.
inline constexpr int kMaxDraws = 1000;

// Why the drawn `value` of a distribution's input (by its place) cannot be taken, empty when it
// can; `row` holds the values of its row (of A or of B) so far, the input's own among them.
using DrawCheck =
    std::function<std::string(std::size_t input, double value, std::span<const double> row)>;

// A value no draw of which passed its check in kMaxDraws: the input, its stratum (from 1; 0 at
// random) and the last draw's fault.
struct DrawFault {
  std::size_t input = 0;
  int stratum = 0;
  std::string why;
};

struct SampleDraw {
  std::vector<double> values;      // the rows one after another, a value per input
  std::vector<int> redraws;        // values drawn again, per input
  std::optional<DrawFault> fault;  // and no rows
};

// The whole sample. Each value is drawn in turn, row by row; a distribution's value that fails
// the check is drawn again (in a Latin hypercube within its own stratum), then the correlated
// columns are reordered (ImanConover), each keeping its values.
SampleDraw DrawSample(const SampleDesign& design, const DrawCheck& check);

// DrawSample's rows [first, first + count), bit for bit, without drawing the others where it
// can: the generator's draws up to the first of them, a value before it checked only where it
// might be drawn again (passesEverywhere), the strata of a Latin hypercube still of the whole
// sample. A correlated sample is drawn whole: Iman-Conover reorders all of it. When a value
// cannot be drawn, the rows before it.
std::vector<double> DrawSampleRows(const SampleDesign& design, const DrawCheck& check,
                                   std::size_t first, std::size_t count);

}  // namespace dorv
