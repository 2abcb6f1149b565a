// Beds that dorv-bed made, drawn: the profile over its source points, its path on the map, and a
// run's nodes placed on the map by the path file beside its bed.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "bed/BedFile.h"
#include "figures/FiguresTestSupport.h"
#include "figures/RunFigures.h"
#include "formats/Provenance.h"
#include "results/BedPath.h"
#include "support/Nodes.h"

namespace {

using dorv::BedPath;
using dorv::PathPoint;
using dorvtest::FilesIn;
using dorvtest::Plot;
using dorvtest::PlotOutcome;
using dorvtest::SampleRun;
using dorvtest::TempDir;
using dorvtest::WriteFile;
namespace fs = std::filesystem;

// A path along the sample run's steady slope (-200 m to 5000 m), on a map where it runs east
// then north; it ends at 60 m, so the flow passes its end. Samples every 10 m; one without data.
BedPath SlopePath(const fs::path& bed, double end = 60) {
  // The samples run from -200 m to the end in steps of 10 m, so the default end of 60 m gives 27
  // of them. One has no elevation, which leaves the 26 source points that the bed figure's label
  // counts.
  BedPath p;
  p.bedFile = bed.string();
  // The checksum is that of the file on disk now, so the bed has to be written before this is
  // called, and a bed rewritten later no longer matches. value() throws when there is no checksum,
  // as for a FIFO.
  p.bedSha256 = dorv::FileSha256(bed.string()).value();
  p.sourceKind = "grid";
  p.sourcePath = "survey.tif";
  p.mapUnits = "metre";
  // The first leg is 100 m east and covers -200 m to -100 m along the path. The second goes north
  // for end + 100 m, so the length is end + 200: 260 m for the default end.
  p.polylineX = {1000, 1100, 1100};
  p.polylineY = {2000, 2000, 2000 + end + 100};
  p.lengthM = end + 200;
  p.spacingM = 10;
  for (double s = -200; s <= end; s += 10) {
    // Up to the corner at -100 m only x grows, beyond it only y: -150 m lies at (1050, 2000) and 0
    // m at (1100, 2100).
    const double x = s <= -100 ? 1000 + (s + 200) : 1100;
    const double y = s <= -100 ? 2000 : 2000 + (s + 100);
    // The elevation falls 1 m in 20, from 20 m at -200 m to 7 m at 60 m, the two points the tests
    // write into b.bed. NAN stands for the sample without data.
    p.sourcePoints.push_back({s, s == -50 ? NAN : 10 - s / 20, x, y});
  }
  // The bed keeps just the two end samples. Both have an elevation, as the gap at -50 m lies
  // between them.
  p.points = {p.sourcePoints.front(), p.sourcePoints.back()};
  return p;
}

// The file name is derived from the bed file named in the path, so the JSON lands beside that bed,
// where dorv-plot finds it.
void WritePath(const BedPath& p) {
  WriteFile(dorv::BedPathFileName(p.bedFile), dorv::BedPathJson(p));
}

// Gives the first series of the first panel whose label starts with the text, or null when none
// does. The pointer leads into the figure, which has to outlive it.
const dorv::Series* Named(const dorv::Figure& f, const QString& start) {
  for (const dorv::Series& s : f.panels.at(0).series) {
    if (s.label.startsWith(start)) return &s;
  }
  return nullptr;
}

TEST(BedFigure, DrawsTheBedOverItsSourcePointsAndTheirGaps) {
  TempDir dir;
  WriteFile(dir / "b.bed", "2\r\n-200 20\r\n60 7\r\n");
  const BedPath path = SlopePath(dir / "b.bed");
  dorv::BedLine bed;
  ASSERT_EQ(dorv::ReadBedLine((dir / "b.bed").string(), bed), "");
  const dorv::Figure f = dorv::BedFigure(bed, &path);
  const dorv::Series* source = Named(f, "Source points (26)");
  const dorv::Series* missing = Named(f, "No data, on the axis (1)");
  const dorv::Series* line = Named(f, "Bed (2 points)");
  // Stops the test here when a series is absent, since the lines below dereference all three
  // pointers.
  ASSERT_TRUE(source && missing && line);
  EXPECT_EQ(source->points.size(), 26u);
  EXPECT_FALSE(source->line);
  ASSERT_EQ(missing->points.size(), 1u);
  // The sample without data keeps its place along the path and its NaN elevation; it is not given
  // a made-up height.
  EXPECT_EQ(missing->points[0].x(), -50);
  EXPECT_TRUE(std::isnan(missing->points[0].y()));
  EXPECT_EQ(line->points.size(), 2u);
  EXPECT_TRUE(f.notes.at(0).contains(QStringLiteral("survey.tif, sampled every 10 m")));

  // Without a path there are no source points to show, so the bed's own line is the only series.
  const dorv::Figure alone = dorv::BedFigure(bed, nullptr);
  EXPECT_EQ(alone.panels.at(0).series.size(), 1u);
}

// On a map a metre east is as long as a metre north, whichever way the path runs; a degree of
// longitude at 60 degrees north is half as long as one of latitude.
TEST(MapFigure, KeepsTheMapsShape) {
  const struct {
    const char* name;
    bool geographic;
    double x0, y0, x1, y1;
    // Map units in x that are as long on the ground as one in y. At a mean latitude of 60 degrees
    // this is 1 / cos 60 = 2 degrees of longitude to one of latitude.
    double xPerY;
  } cases[] = {
      {"wide", false, 500000, 4000000, 509000, 4000400, 1},
      {"tall", false, 0, 0, 300, 8000, 1},
      {"degrees at 60 N", true, 10, 59.9, 10.4, 60.1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BedPath p;
    p.geographic = c.geographic;
    p.mapUnits = c.geographic ? "degree" : "metre";
    p.polylineX = {c.x0, c.x1};
    p.polylineY = {c.y0, c.y1};
    p.sourcePoints = {{0, -1, c.x0, c.y0}, {1, -2, c.x1, c.y1}};
    p.points = p.sourcePoints;
    const dorv::Figure f = dorv::PathMapFigure(p);
    EXPECT_NEAR(f.panels.at(0).xPerY, c.xPerY, 1e-3);
    const QSize size = dorv::FigureSize(f);
    const dorv::PanelFrame frame = dorv::LayoutPanel(f, 0, size);
    // Map units per unit of the drawing on either axis. Their ratio has to be xPerY, or the path
    // would look stretched; the tolerance is relative to that value.
    const double xScale = (frame.xMax - frame.xMin) / frame.plot.width();
    const double yScale = (frame.yMax - frame.yMin) / frame.plot.height();
    EXPECT_NEAR(xScale / yScale, f.panels[0].xPerY, 1e-9 * f.panels[0].xPerY);
    // The whole path is in sight.
    EXPECT_LE(frame.xMin, std::min(c.x0, c.x1));
    EXPECT_GE(frame.xMax, std::max(c.x0, c.x1));
    EXPECT_LE(frame.yMin, std::min(c.y0, c.y1));
    EXPECT_GE(frame.yMax, std::max(c.y0, c.y1));
  }
}

TEST(MapFigure, PlacesEveryNodeOnThePathAndCountsThoseBeyondIt) {
  SampleRun run;
  dorvtest::MakeRun(run, dorvtest::SeveralBlocks());
  ASSERT_EQ(run.result.outcome, dorv::RunOutcome::Complete);
  dorv::OutputSheet sheet;
  ASSERT_EQ(dorv::ReadOutputSheet(run.OutSheet().string(), sheet), "");
  // The path ends at 60 m while the flow runs on, so the sheet has nodes both on the path and
  // beyond it.
  const BedPath path = SlopePath(run.Bed());
  const std::vector<std::size_t> blocks = dorv::ChooseBlocks(sheet, {});
  dorv::Warnings warnings;
  const dorv::Figure f = dorv::MapFigure(sheet, blocks, path, warnings);
  // The path, its start, then one series a block.
  const std::vector<dorv::Series>& series = f.panels.at(0).series;
  ASSERT_EQ(series.size(), 2 + blocks.size());
  std::size_t placed = 0, beyond = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::size_t k = blocks[b];
    const dorv::Series* s = &series[2 + b];
    // Counts the drawn points only. Nodes beyond the end are skipped in the sheet but have no
    // point in the series, so the two indices drift apart after the first of them.
    std::size_t at = 0;
    for (double x : sheet.blocks[k].x) {
      if (x > 60) {
        ++beyond;
        continue;
      }
      ASSERT_LT(at, s->points.size());
      // East from (1000, 2000), then north from (1100, 2000) at -100 m along the path.
      EXPECT_NEAR(s->points[at].x(), x <= -100 ? 1000 + (x + 200) : 1100, 1e-9) << x;
      EXPECT_NEAR(s->points[at].y(), x <= -100 ? 2000 : 2000 + x + 100, 1e-9) << x;
      ++at;
      ++placed;
    }
    // No point is left over, so a node beyond the end was not drawn at some other place, such as
    // the path's last point.
    EXPECT_EQ(at, s->points.size());
  }
  // Both counts have to be above zero, or the checks in the loop and of the warning would pass
  // without testing anything.
  EXPECT_GT(placed, 0u);
  ASSERT_GT(beyond, 0u);
  // One warning covers the whole figure, with the nodes of all chosen blocks added up.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            std::to_string(beyond) +
                " node position(s) beyond the ends of the bed's path are not on the map");
}

TEST(PlotOnTheMap, TheRunsMapIsDrawnWhenItsBedHasAPathFile) {
  SampleRun run;
  dorvtest::MakeRun(run, dorvtest::SeveralBlocks());
  ASSERT_EQ(run.result.outcome, dorv::RunOutcome::Complete);
  const std::string bed = run.Bed().string();
  TempDir figs;
  PlotOutcome o = Plot(
      {"--run", run.dir.path().string(), "--bed", bed, "--map", "--out-dir", figs.path().string()});
  // A map that was asked for and cannot be drawn gives the bed's exit status, even though the
  // other figures are written.
  EXPECT_EQ(o.status, dorv::app::kExitBed);
  EXPECT_NE(o.err.find("no path file " + bed +
                       ".path.json beside the bed (dorv-bed writes one); "
                       "the map is not drawn"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(FilesIn(figs.path()).size(), 6u) << "the other figures are drawn";

  // The longer path reaches 6000 m, past the end of the slope at 5000 m.
  WritePath(SlopePath(run.Bed(), 6000));
  o = Plot(
      {"--run", run.dir.path().string(), "--bed", bed, "--map", "--out-dir", figs.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_NE(o.out.find((figs / "map.png").string() + "\n"), std::string::npos);
  EXPECT_NE(o.out.find((figs / "map.svg").string() + "\n"), std::string::npos);

  // A bed changed since: its path file no longer describes it.
  WriteFile(run.Bed(), "2\r\n-200 10\r\n5000 -251\r\n");
  // The map files of the call before are still in the folder, so the status and the message tell
  // the refusal, not the list of files.
  o = Plot(
      {"--run", run.dir.path().string(), "--bed", bed, "--map", "--out-dir", figs.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitBed);
  EXPECT_NE(o.err.find("describes another bed"), std::string::npos) << o.err;
}

// Without --bed the bed file is the one run.json names, and its path file must describe the bed
// as the run read it.
TEST(PlotOnTheMap, TheBedOfTheRunRecordIsTheOneMapped) {
  SampleRun run;
  dorvtest::MakeRun(run, dorvtest::SeveralBlocks());
  ASSERT_EQ(run.result.outcome, dorv::RunOutcome::Complete);
  const std::string bed = run.Bed().string();
  // Writes a run.json by hand in which only the bed's checksum varies, so a change of outcome
  // comes from the checksum alone.
  const auto record = [&](const std::string& sha) {
    WriteFile(run.dir / "run.json", R"({"files":{"output_sheet":"outfile.csv"},"bed":{"path":")" +
                                        bed + R"(","absolute_path":")" + bed + R"(","sha256":")" +
                                        sha + R"(","points":[[-200,10],[5000,-250]]}})");
  };
  WritePath(SlopePath(run.Bed(), 6000));
  record(dorv::FileSha256(bed).value());
  // With no --out-dir the figures go into the run's own folder.
  PlotOutcome o = Plot({"--run", run.dir.path().string(), "--map"});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_TRUE(fs::exists(run.dir / "map.png"));

  // The path file still matches the bed on disk. Only the record disagrees, with a checksum of the
  // right length that is not the bed's.
  record(std::string(64, 'f'));
  o = Plot({"--run", run.dir.path().string(), "--map"});
  EXPECT_EQ(o.status, dorv::app::kExitBed);
  EXPECT_NE(o.err.find("not the one the run read; the map is not drawn"), std::string::npos)
      << o.err;
}

TEST(PlotOnTheMap, ABedAloneIsDrawnWithItsPathOnTheMap) {
  TempDir dir;
  WriteFile(dir / "b.bed", "2\r\n-200 20\r\n60 7\r\n");
  const std::string bed = (dir / "b.bed").string();
  // The bed is drawn beside its file although the map is not, and the status still tells of the
  // missing map.
  PlotOutcome o = Plot({"--bed", bed, "--map"});
  EXPECT_EQ(o.status, dorv::app::kExitBed);
  EXPECT_NE(o.err.find("the map is not drawn"), std::string::npos) << o.err;
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"b.bed", "bed.png", "bed.svg"}));

  WritePath(SlopePath(dir / "b.bed"));
  o = Plot({"--bed", bed, "--map"});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"b.bed", "b.bed.path.json", "bed.png",
                                                           "bed.svg", "map.png", "map.svg"}));

  // Wrong combinations of options end with the usage status. The test never writes s.csv, as the
  // options alone decide here.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } usage[] = {
      {{"--bed", bed, "--times", "1"}, "--times belongs to --run or --sweep, not to --bed alone"},
      {{"--sweep", "s.csv", "--map"}, "--map belongs to --run, not --sweep"},
      {{"--bed", bed, "--map", "--map"}, "option '--map' given twice"},
  };
  for (const auto& c : usage) {
    o = Plot(c.args);
    EXPECT_EQ(o.status, dorv::app::kExitUsage) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  o = Plot({"--bed", (dir / "missing.bed").string()});
  EXPECT_EQ(o.status, dorv::app::kExitBed);
  EXPECT_NE(o.err.find("missing.bed: The bed elevation data file cannot be opened!"),
            std::string::npos)
      << o.err;
}

// A path file beside the bed that is no regular file, or far larger than dorv-bed writes, is
// refused unread and said, and the bed drawn without it; a FIFO is left as it was.
TEST(PlotOnTheMap, APathFileThatIsNoRegularFileOrTooLargeIsRefusedUnread) {
  enum class Kind { kFifo, kDevice, kFolder, kSparse };
  const struct {
    const char* what;
    Kind kind;
    const char* said;
  } cases[] = {
      {"a FIFO", Kind::kFifo, ": it is not a regular file (a folder, a device or a FIFO)"},
      {"a device", Kind::kDevice, ": it is not a regular file (a folder, a device or a FIFO)"},
      {"a folder", Kind::kFolder, ": it is not a regular file (a folder, a device or a FIFO)"},
      {"beyond 256 MiB", Kind::kSparse, ": it is larger than 256 MiB, more than dorv-bed writes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "b.bed", "2\r\n-200 20\r\n60 7\r\n");
    const fs::path json = dorv::BedPathFileName((dir / "b.bed").string());
    switch (c.kind) {
      case Kind::kFifo: ASSERT_EQ(dorvtest::MakeNode(json, dorvtest::NodeKind::kFifo), ""); break;
      case Kind::kDevice:
        // Making a device node may not be possible where the test runs. A non-empty result is the
        // reason; it is printed, and the continue goes on to the next case of the outer loop.
        if (const std::string skipped = dorvtest::MakeNode(json, dorvtest::NodeKind::kDevice);
            !skipped.empty()) {
          std::cout << "skipped: " << skipped << "\n";
          continue;
        }
        break;
      case Kind::kFolder: fs::create_directory(json); break;
      case Kind::kSparse:
        // A valid path file is written first and then stretched to 268435457 bytes, one beyond 256
        // MiB, so its size is the only ground for refusing it.
        WritePath(SlopePath(dir / "b.bed"));
        fs::resize_file(json, (std::uintmax_t{256} << 20) + 1);
        break;
    }
    const PlotOutcome o = Plot({"--bed", (dir / "b.bed").string(), "--map"});
    EXPECT_EQ(o.status, dorv::app::kExitBed) << o.err;
    EXPECT_NE(o.err.find("dorv-plot: warning: " + json.string() + c.said +
                         "; the bed is drawn without its source points"),
              std::string::npos)
        << o.err;
    // The path file stays in the folder and no map file appears.
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"b.bed", "b.bed.path.json", "bed.png", "bed.svg"}));
    if (c.kind == Kind::kFifo) {
      EXPECT_TRUE(dorvtest::IsNode(json, dorvtest::NodeKind::kFifo));
    }
  }

  // A bed that is a FIFO with a path file beside it: refused, and its checksum never waited for.
  TempDir dir;
  WriteFile(dir / "b.bed", "2\r\n-200 20\r\n60 7\r\n");
  // The path file has to be written while the bed is still a regular file, as its checksum goes
  // into it. Only then does a FIFO take the bed's place.
  WritePath(SlopePath(dir / "b.bed"));
  fs::remove(dir / "b.bed");
  ASSERT_EQ(dorvtest::MakeNode(dir / "b.bed", dorvtest::NodeKind::kFifo), "");
  // Opening a FIFO for reading waits for a writer, and here there is none: a checksum that tried
  // would hang the test.
  const PlotOutcome o = Plot({"--bed", (dir / "b.bed").string(), "--map"});
  EXPECT_EQ(o.status, dorv::app::kExitBed) << o.err;
  EXPECT_NE(o.err.find(dorv::kBedNotAFile), std::string::npos) << o.err;
  dorv::BedPath path;
  bool found = false;
  EXPECT_NE(dorv::ReadBedPathBeside((dir / "b.bed").string(), path, found)
                .find("it describes another bed than " + (dir / "b.bed").string()),
            std::string::npos);
  // A path file that is there but refused still counts as found; the returned text tells why it is
  // not used.
  EXPECT_TRUE(found);
  EXPECT_EQ(dorv::FileSha256((dir / "b.bed").string()), std::nullopt);
}

}  // namespace
