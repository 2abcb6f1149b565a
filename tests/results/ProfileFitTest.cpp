#include "results/ProfileFit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using dorv::ObservedProfile;

// A deposit of four nodes, 2 m thick in the middle, 1 m at its ends, from 100 to 130 m; observed
// at its tail, between nodes, at a node, on the front and beyond both ends.
TEST(ProfileRms, InterpolatesBetweenNodesAndIsZeroWhereThereIsNoMud) {
  const std::vector<double> x{100, 110, 120, 130}, h{1, 2, 2, 1};
  const struct {
    double location, thickness;
    double deposit;  // worked by hand
  } points[] = {
      {90, 0.5, 0},      // before the tail: no mud
      {100, 1, 1},       // the tail node
      {105, 1, 1.5},     // halfway up to 2
      {120, 2.5, 2},     // a node
      {127.5, 1, 1.25},  // three quarters down to 1
      {130, 0, 1},       // the front node
      {131, 0.25, 0},    // beyond the front
  };
  ObservedProfile p;
  double sum = 0;
  for (const auto& q : points) {
    p.location.push_back(q.location);
    p.thickness.push_back(q.thickness);
    sum += (q.deposit - q.thickness) * (q.deposit - q.thickness);
  }
  // 0.25 + 0 + 0.25 + 0.25 + 0.0625 + 1 + 0.0625 = 1.875 over 7 points
  EXPECT_DOUBLE_EQ(sum, 1.875);
  EXPECT_DOUBLE_EQ(dorv::ProfileRms(p, x, h), std::sqrt(1.875 / 7));
  // The deposit itself, observed at its nodes, fits exactly; the scale is its RMS thickness.
  const ObservedProfile self{x, h, {}};
  EXPECT_EQ(dorv::ProfileRms(self, x, h), 0);
  EXPECT_DOUBLE_EQ(dorv::ProfileScale(self), std::sqrt(10.0 / 4));
  // No deposit at all: the misfit is the observed profile's own RMS thickness.
  EXPECT_DOUBLE_EQ(dorv::ProfileRms(self, {}, {}), dorv::ProfileScale(self));
}

// Against the cell means: a 48 m cell 1 m thick between 13 m cells 3.5 m thick, as on a steep
// bed, where thicknesses at the nodes, linear between them, would put far more mud over the long
// cell than it holds.
TEST(ProfileRmsOfCells, TakesTheMeanOfTheCellAPointLiesInAndIsZeroWhereThereIsNoMud) {
  const std::vector<double> x{100, 113, 161, 174, 174}, volume{45.5, 48, 45.5, 0};
  const struct {
    double location, thickness;
    double deposit;  // worked by hand
  } points[] = {
      {99, 0.5, 0},     // before the tail: no mud
      {100, 3, 3.5},    // the tail node, in the first cell
      {113, 1, 1},      // a shared node: the cell downstream of it
      {137, 2.25, 1},   // inside the long cell, whatever the nodes' thicknesses
      {160.9, 1, 1},    // still in it
      {174, 3.5, 3.5},  // the front node, shared with a cell of no length: the last with mud
      {175, 0.25, 0},   // beyond the front
  };
  ObservedProfile p;
  double sum = 0;
  for (const auto& q : points) {
    p.location.push_back(q.location);
    p.thickness.push_back(q.thickness);
    sum += (q.deposit - q.thickness) * (q.deposit - q.thickness);
  }
  // 0.25 + 0.25 + 0 + 1.5625 + 0 + 0 + 0.0625 over 7 points
  EXPECT_DOUBLE_EQ(sum, 2.125);
  EXPECT_DOUBLE_EQ(dorv::ProfileRmsOfCells(p, x, volume), std::sqrt(2.125 / 7));
  EXPECT_EQ(dorv::CellMeanDepth(113, 161, 48), 1);
  // Thicknesses at the nodes, linear between them, are another profile with another misfit.
  const std::vector<double> nodes{0, 2.25, 2.25, 0, 0};
  EXPECT_GT(dorv::ProfileRms(p, x, nodes), dorv::ProfileRmsOfCells(p, x, volume));
  // No deposit at all: the misfit is the observed profile's own RMS thickness.
  EXPECT_DOUBLE_EQ(dorv::ProfileRmsOfCells(p, {}, {}), dorv::ProfileScale(p));
}

TEST(ObservedProfileFile, ReadsWithOrWithoutAHeaderAndRefusesFaultsByLine) {
  ObservedProfile p;
  for (const char* good : {"location_m,thickness_m\n100,1.5\n110,2\n",
                           "100, 1.5\r\n\r\n110 ,2",  // CRLF, a blank line, spaces, no last LF
                           "x,h\n100,1.5\n110,2e0\n"}) {
    SCOPED_TRACE(good);
    ASSERT_EQ(dorv::ParseObservedProfile(good, "obs.csv", p), "");
    EXPECT_EQ(p.location, (std::vector<double>{100, 110}));
    EXPECT_EQ(p.thickness, (std::vector<double>{1.5, 2}));
  }
  const struct {
    const char* bytes;
    const char* says;
  } bad[] = {
      {"", "obs.csv: no point of location and thickness"},
      {"location,thickness\n", "obs.csv: no point of location and thickness"},
      {"100,1\n110\n", "obs.csv:2: a point is a location and a thickness (m), two fields, not 1"},
      {"100,1,3,4\n", "obs.csv:1: a point is a location and a thickness (m), two fields, not 4"},
      {"100,1\nabc,2\n", "obs.csv:2: the location is not a number"},
      {"100,1\n110,thick\n", "obs.csv:2: the thickness is not a number"},
      {"100,1\n110,inf\n", "obs.csv:2: the thickness is not a number"},
      {"100,1\nnan,1\n", "obs.csv:2: the location is not a number"},
      {"h,x\n100,1\n\n105,-0.5\n", "obs.csv:4: a thickness cannot be below zero"},
      {"100,0\n110,0\n", "obs.csv: the thickness is zero everywhere"},
      {"100,1\nx,h\n", "obs.csv:2: the location is not a number"},  // a header only first
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.bytes);
    const std::string fault = dorv::ParseObservedProfile(b.bytes, "obs.csv", p);
    EXPECT_EQ(fault.rfind(b.says, 0), 0u) << fault;
  }
  // Bounded in points and in bytes.
  std::string many;
  for (std::size_t k = 0; k <= dorv::kMaxProfilePoints; ++k) many += std::to_string(k) + ",1\n";
  EXPECT_EQ(dorv::ParseObservedProfile(many, "obs.csv", p),
            "obs.csv:100001: a profile holds at most 100000 points");
  const std::string huge(dorv::kMaxProfileBytes + 1, '\n');
  EXPECT_EQ(dorv::ParseObservedProfile(huge, "obs.csv", p).rfind("obs.csv: larger than 16 MiB", 0),
            0u);
  EXPECT_EQ(dorv::ReadObservedProfile("/nonexistent/obs.csv", p),
            "/nonexistent/obs.csv: cannot be read");
  // A FIFO or a folder is refused unread, never waited on.
  dorvtest::TempDir dir;
  const std::string fifo = (dir / "obs.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_EQ(dorv::ReadObservedProfile(fifo, p),
            fifo + ": not a regular file (a folder, a device or a FIFO), so not a profile");
  EXPECT_EQ(dorv::ReadObservedProfile(dir.path().string(), p),
            dir.path().string() +
                ": not a regular file (a folder, a device or a FIFO), so not a profile");
}

// A third column gives each point its error: read on every line or on none, a finite number above
// zero, refused by file and line otherwise; the standardised misfit divides each difference by it.
TEST(ObservedProfileFile, TakesAnErrorPerPointOnEveryLineOrNone) {
  ObservedProfile p;
  ASSERT_EQ(dorv::ParseObservedProfile("x,h,sd\n100,1.5,0.1\n110, 2 ,0.25\n", "obs.csv", p), "");
  EXPECT_EQ(p.thickness, (std::vector<double>{1.5, 2}));
  EXPECT_EQ(p.error, (std::vector<double>{0.1, 0.25}));
  ASSERT_EQ(dorv::ParseObservedProfile("100,1.5\n110,2\n", "obs.csv", p), "");
  EXPECT_TRUE(p.error.empty());
  const struct {
    const char* bytes;
    const char* says;
  } bad[] = {
      {"100,1,0\n",
       "obs.csv:1: an error (one standard deviation, m) must be a finite number above "
       "zero"},
      {"100,1,0.1\n110,1,-0.1\n", "obs.csv:2: an error (one standard deviation, m) must be"},
      {"100,1,0.1\n110,1,inf\n", "obs.csv:2: an error (one standard deviation, m) must be"},
      {"x,h,e\n100,1,nan\n", "obs.csv:2: an error (one standard deviation, m) must be"},
      {"100,1,wide\n", "obs.csv:1: an error (one standard deviation, m) must be"},
      {"100,1,0.1\n110,1\n", "obs.csv:2: every point has an error or none"},
      {"100,1\n\n110,1,0.1\n", "obs.csv:3: every point has an error or none"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.bytes);
    const std::string fault = dorv::ParseObservedProfile(b.bytes, "obs.csv", p);
    EXPECT_EQ(fault.rfind(b.says, 0), 0u) << fault;
  }

  // The deposit of ProfileRms' test, 1 2 2 1 m at 100..130 m: differences 0.5 at 105 (sd 0.25)
  // and -0.5 at 120 (sd 0.5), z = 2 and -1, RMS z sqrt(5/2); over the cells 0.5 in the first
  // and, at a node, -1 in the cell downstream of it: z = 2 and -2.
  const std::vector<double> x{100, 110, 120, 130}, h{1, 2, 2, 1};
  ASSERT_EQ(dorv::ParseObservedProfile("105,1,0.25\n120,2.5,0.5\n", "obs.csv", p), "");
  EXPECT_DOUBLE_EQ(dorv::ProfileZ(p, x, h), std::sqrt(2.5));
  const std::vector<double> volume{15, 20, 15};  // cell means 1.5, 2, 1.5
  EXPECT_DOUBLE_EQ(dorv::ProfileZOfCells(p, x, volume), 2);
  EXPECT_DOUBLE_EQ(dorv::ProfileLogNorm(p),
                   std::log(0.25 * std::sqrt(2 * M_PI)) + std::log(0.5 * std::sqrt(2 * M_PI)));
  // Without errors there is no standardised misfit.
  ASSERT_EQ(dorv::ParseObservedProfile("105,1\n", "obs.csv", p), "");
  EXPECT_TRUE(std::isnan(dorv::ProfileZ(p, x, h)));
}

}  // namespace
