// Beds from measured profiles, and what dorv-bed does to a profile before it writes it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/bed/ProfileShaping.h"
#include "app/common/ExitStatus.h"
#include "formats/Numbers.h"
#include "results/BedPath.h"
#include "survey/SurveyTestSupport.h"

namespace {

using namespace dorvtest;
using dorv::PathPoint;

// Checks beds made from measured profiles at two levels. The ProfileBed tests write a profile, run
// dorv-bed on it and read back the bed's text, and the round trip reads the path file as well. The
// ProfileShaping tests call Simplify, Smooth and FillGaps directly on points built in memory, with
// expected values that can be worked out by hand. Points builds those profiles, and Between reads
// a thinned one at the locations that were dropped.
struct ProfileCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;
  // The bed's pairs as the numbers they must read back as.
  std::vector<double> location, elevation;
};

TEST(ProfileBed, ColumnsAreFoundInAnyOrderAndTheRowsSorted) {
  // The first three rows describe one bed in different forms: 0.0505 km is 50.5 m, and a depth of
  // 12.25 positive down is an elevation of -12.25. The last names one column by its header, 'a',
  // and the other by its number, 3. Its column 'b' holds letters, which must not matter as it is
  // not asked for.
  const ProfileCase cases[] = {
      {"comma, guessed names",
       "x,z\n0,-10\n50.5,-12.25\n100,-20\n",
       {},
       {0, 50.5, 100},
       {-10, -12.25, -20}},
      {"columns swapped, units in the names, a comment",
       "# ship track 7\nDepth (m),quality,Distance (m)\n10,good,0\n12.25,poor,50.5\n20,good,100\n",
       {"--depth-positive-down"},
       {0, 50.5, 100},
       {-10, -12.25, -20}},
      {"blanks, kilometres, rows in reverse",
       "dist_km   depth\n0.1 20\n0.0505 12.25\n0 10\n",
       {"--km", "--depth-positive-down"},
       {0, 50.5, 100},
       {-10, -12.25, -20}},
      {"semicolons, columns named by the options, CR LF",
       "a;b;c\r\n1.234;x;-5\r\n0.001;y;-4\r\n",
       {"--x", "a", "--z", "3", "--km"},
       {1, 1234},
       {-4, -5}},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "p.txt", c.text);
    std::vector<std::string> args = {"--profile", (dir / "p.txt").string(), "--out",
                                     (dir / "p.bed").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const BedOutcome o = RunBedCommand(args);
    ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
    const BedText bed = ReadBedText(dir / "p.bed");
    ASSERT_EQ(bed.location.size(), c.location.size());
    for (std::size_t k = 0; k < c.location.size(); ++k) {
      // Compared exactly, so a location given in kilometres must come out as 50.5 itself, not as a
      // neighbouring double.
      EXPECT_EQ(std::stod(bed.location[k]), c.location[k]) << bed.location[k];
      EXPECT_EQ(std::stod(bed.elevation[k]), c.elevation[k]) << bed.elevation[k];
    }
    // The note about sorting must appear for the two cases whose rows are out of order and stay
    // away for the others. They are recognised by a piece of their text, so a new unsorted case
    // needs its own mark here.
    const bool reversed = c.location.size() == 3 && c.text.find("0.1 20") != std::string::npos;
    EXPECT_EQ(o.err.find("not in order of location: sorted") != std::string::npos,
              reversed || c.text.find("1.234;") != std::string::npos)
        << o.err;
  }
}

// The bed holds the profile's numbers to the last digit printed, and a profile written from the
// bed gives the same bed byte for byte.
TEST(ProfileBed, ACsvRoundTripEqualsTheBedToThePrintedDigit) {
  TempDir dir;
  // Locations already ascend, so no sorting takes part. The values include a negative location,
  // exponents and numbers of 17 digits, which fewer printed digits would change.
  const std::vector<std::pair<std::string, std::string>> rows = {{"-250", "12.5"},
                                                                 {"0", "-0.1"},
                                                                 {"0.1", "-0.30000000000000004"},
                                                                 {"33.333333333333336", "-17.125"},
                                                                 {"1e3", "-1234.5678901234567"},
                                                                 {"1000.0001", "-2e-7"}};
  std::string csv = "location,elevation\n";
  for (const auto& [x, z] : rows) csv += x + "," + z + "\n";
  WriteFile(dir / "p.csv", csv);
  const std::string bed = (dir / "p.bed").string();
  ASSERT_EQ(RunBedCommand({"--profile", (dir / "p.csv").string(), "--out", bed}).status, 0);
  const BedText text = ReadBedText(bed);
  ASSERT_EQ(text.location.size(), rows.size());
  std::string again = "x,z\n";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Compared as numbers, since the bed may spell 1e3 differently. The second profile takes the
    // bed's own text, so the second bed must match in spelling too.
    EXPECT_EQ(dorv::ParseNumber(text.location[k]), dorv::ParseNumber(rows[k].first)) << k;
    EXPECT_EQ(dorv::ParseNumber(text.elevation[k]), dorv::ParseNumber(rows[k].second)) << k;
    again += text.location[k] + "," + text.elevation[k] + "\n";
  }
  WriteFile(dir / "again.csv", again);
  ASSERT_EQ(RunBedCommand(
                {"--profile", (dir / "again.csv").string(), "--out", (dir / "again.bed").string()})
                .status,
            0);
  EXPECT_EQ(ReadFile(dir / "again.bed"), ReadFile(bed));
  EXPECT_EQ(ReadFile(bed).substr(0, 3), "6\r\n");

  dorv::BedPath path;
  ASSERT_EQ(dorv::ReadBedPath(dorv::BedPathFileName(bed), path), "");
  EXPECT_EQ(path.sourceKind, "profile");
  EXPECT_EQ(path.xColumn, "location");
  EXPECT_EQ(path.zColumn, "elevation");
  EXPECT_FALSE(path.OnMap()) << "a profile places nothing on the map";
}

// The map coordinates are NAN, as these points lie on no map. A NAN in z marks a point without
// data.
std::vector<PathPoint> Points(const std::vector<double>& x, const std::vector<double>& z) {
  std::vector<PathPoint> p;
  for (std::size_t k = 0; k < x.size(); ++k) p.push_back({x[k], z[k], NAN, NAN});
  return p;
}

// Linear between the points; the points' own ends outside.
double Between(const std::vector<PathPoint>& p, double x) {
  // Needs two points at least, at distinct locations. Starting at 1 keeps j - 1 valid, and the
  // loop stops at the last segment.
  std::size_t j = 1;
  while (j + 1 < p.size() && p[j].location < x) ++j;
  // With (0, 3) and (9, -15) kept, x = 2 gives t = 2/9 and an elevation of 3 - 18 * 2/9 = -1, the
  // value of the dropped point.
  const double t = (x - p[j - 1].location) / (p[j].location - p[j - 1].location);
  return p[j - 1].elevation + (p[j].elevation - p[j - 1].elevation) * t;
}

TEST(ProfileShaping, SimplifyKeepsEveryElevationWithinTheTolerance) {
  std::vector<double> x, z;
  for (int k = 0; k <= 400; ++k) {
    x.push_back(2.5 * k);
    // A slope with a bench and noise that repeats too rarely for any pattern to help.
    z.push_back(-0.2 * x.back() + 15 * std::tanh((x.back() - 500) / 40) +
                0.3 * std::sin(k * 2.399963));
  }
  const std::vector<PathPoint> all = Points(x, z);
  for (double tolerance : {0.0, 0.05, 0.5, 3.0}) {
    SCOPED_TRACE(tolerance);
    const std::vector<PathPoint> kept = dorv::bed::Simplify(all, tolerance);
    EXPECT_EQ(kept.front().location, all.front().location);
    EXPECT_EQ(kept.back().location, all.back().location);
    for (const PathPoint& p : all) {
      EXPECT_LE(std::fabs(Between(kept, p.location) - p.elevation), tolerance + 1e-12)
          << p.location;
    }
    // From 0.5 up the tolerance exceeds the noise of 0.3, so most points can go: of 401, at most
    // 99 may stay. Below that no count is asked.
    if (tolerance >= 0.5) {
      EXPECT_LT(kept.size(), all.size() / 4);
    }
  }
  // A straight line needs its two ends only.
  EXPECT_EQ(dorv::bed::Simplify(Points({0, 1, 2, 5, 9}, {3, 1, -1, -7, -15}), 0).size(), 2u);
}

TEST(ProfileShaping, TheRunningMeanIsTheProfilesMeanOverTheWindow) {
  // On a straight profile the mean over a window centred on a point is the point's own value,
  // whatever the spacing; near the ends the window is cut and the mean moves inwards.
  std::vector<PathPoint> line = Points({0, 1, 3, 7, 8, 12, 20}, {5, 4, 2, -2, -3, -7, -15});
  dorv::bed::Smooth(line, 4);
  // The window reaches 2 m to either side. At 0 it is cut to [0, 2], whose middle has the value 4;
  // at 20 to [18, 20], which gives -14. The mean is taken along the line, not over the samples: at
  // 3 the window [1, 5] holds the samples 4 and 2, yet the result is 2. It must use the elevations
  // from before smoothing: with 4 already written at 0, the mean at 1 would be 10/3, not 3.5.
  const double expected[] = {4, 3.5, 2, -2, -3, -7, -14};
  for (std::size_t k = 0; k < line.size(); ++k) {
    EXPECT_NEAR(line[k].elevation, expected[k], 1e-12) << k;
  }
  // A single spike is spread over the window: its area stays, its height goes.
  std::vector<PathPoint> spike = Points({0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 6, 0, 0, 0});
  dorv::bed::Smooth(spike, 4);
  // The spike is a triangle 2 m wide and 6 high, so its area is 6, spread here over the 4 m of [1,
  // 5].
  EXPECT_NEAR(spike[3].elevation, 6.0 / 4, 1e-12);
  EXPECT_NEAR(spike[1].elevation, 3.0 / 3, 1e-12);  // half the spike, over [0, 3]
  EXPECT_EQ(spike[6].elevation, 0);
}

TEST(ProfileShaping, GapsAreFilledBetweenTheirNeighboursOrNamed) {
  std::vector<PathPoint> p = Points({0, 1, 2, 3, 4, 10, 11}, {0, NAN, NAN, 3, 4, NAN, 11});
  std::size_t filled = 0;
  // The first gap runs from 0 to 3, which is shorter than 4, so it is filled along the line
  // between its neighbours.
  dorv::bed::Gap gap = dorv::bed::FillGaps(p, 4, filled);
  EXPECT_EQ(filled, 2u);
  EXPECT_DOUBLE_EQ(p[1].elevation, 1);
  EXPECT_DOUBLE_EQ(p[2].elevation, 2);
  ASSERT_EQ(gap.first, 5u) << "from 4 to 11 is 7 m, not shorter than 4";
  EXPECT_EQ(gap.from, 4);
  EXPECT_EQ(gap.to, 11);
  gap = dorv::bed::FillGaps(p, 7.5, filled);
  // An index equal to the size means no gap is left. The gap from 4 to 11 is 7 m, under 7.5, and
  // is now filled.
  EXPECT_EQ(gap.first, p.size());
  EXPECT_DOUBLE_EQ(p[5].elevation, 10);

  // A gap at the start has a neighbour on one side only, so no length, however large, lets it be
  // filled.
  std::vector<PathPoint> open = Points({0, 1, 2}, {NAN, 1, 2});
  gap = dorv::bed::FillGaps(open, 100, filled);
  EXPECT_EQ(gap.first, 0u);
  EXPECT_FALSE(gap.Bounded());
}

}  // namespace
