// Every input dorv-bed cannot use ends it with exit 2 (the input) or 3 (the bed), a message
// that names the file and the place, and nothing written.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "support/Nodes.h"
#include "survey/SurveyTestSupport.h"

namespace {

using namespace dorvtest;

// Feeds the bed command inputs, file kinds and command lines it must turn down, and compares what
// comes back with tables of expected status and message fragments. The fixture builds a folder of
// grids, profiles and vertex files for each test and records its file names. A test loop then
// expands "@" in a case's arguments, runs the command, and checks the status, the error text and
// the folder's names against that record. Cases in a loop share one folder, so each must leave it
// as it was found, or the later ones fail too. The help test stands apart and needs no files.
struct BadCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's folder, before each argument
  int status;
  std::vector<std::string> said;  // each in the message; "@" as above
};

// Googletest makes a new fixture object for each TEST_F, so the tests share no files, but the
// cases inside one test do.
class BadInput : public ::testing::Test {
 protected:
  // A fatal failure here, such as a grid that cannot be made, keeps the test body from running, so
  // the cases never meet a half-built folder.
  void SetUp() override {
    GridSpec plane;
    plane.surface = [](double x, double y) { return -100 - 0.1 * x - 0.05 * y; };
    ASSERT_EQ(MakeGrid(dir_ / "plane.tif", plane), "");
    // A copy of the plane that differs only in its hole. The nodes stand 10 m apart at 5, 15, 25
    // and so on, so the hole takes the nodes at x = 105 and 115 in the rows above y = 50. A path
    // from x = 15 along y = 105 meets the first of them after 105 - 15 = 90 m, the distance the
    // expected messages name.
    GridSpec holes = plane;
    holes.hole = [](double x, double y) { return x > 100 && x < 120 && y > 50; };
    ASSERT_EQ(MakeGrid(dir_ / "holes.tif", holes), "");
    // The one grid in degrees. The cases on latitude and longitude limits need it, since those
    // limits have no meaning on a grid in metres.
    GridSpec geo = plane;
    geo.driver = "netCDF";
    geo.crs = "EPSG:4326";
    geo.left = -1;
    geo.top = 1;
    geo.cell = 0.1;
    ASSERT_EQ(MakeGrid(dir_ / "geo.nc", geo), "");
    WriteFile(dir_ / "notagrid.txt", "this is no grid\nat all\n");
    WriteFile(dir_ / "one.csv", "x,y\n10,10\n");
    WriteFile(dir_ / "polygon.geojson",
              R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]})");
    WriteFile(dir_ / "badvertex.csv", "x,y\n10,10\n20,north\n");
    WriteFile(dir_ / "dup.csv", "x,z\n0,-1\n30,-3\n10,-2\n20,-2.5\n10,-2.1\n");
    WriteFile(dir_ / "cols.csv", "x,z\n0,-1\n10,-2\n");
    WriteFile(dir_ / "nocols.csv", "a,b\n0,-1\n10,-2\n");
    WriteFile(dir_ / "twox.csv", "x,distance,z\n0,0,-1\n10,10,-2\n");
    WriteFile(dir_ / "word.csv", "x,z\n0,-1\n10,-2\n20,deep\n");
    WriteFile(dir_ / "short.csv", "x,y,z\n0,0,-1\n10,-2\n");
    WriteFile(dir_ / "single.csv", "x,z\n0,-1\n");
    WriteFile(dir_ / "noheader.csv", "0,-1\n10,-2\n");
    std::string rows = "x,z\n";
    for (int k = 0; k <= 1000000; ++k) rows += std::to_string(k) + ",-1\n";
    WriteFile(dir_ / "million.csv", rows);
    // 2 << 20 is 2097152 digits, twice the 1 MiB a line may have. The long line is the third,
    // after a header and a good row, so the line number in the message is tested as well.
    WriteFile(dir_ / "longline.csv", "x,z\n0,-1\n" + std::string(2 << 20, '1') + ",-2\n");
    // This must stay the last step: a file written after it would be missing from the record, and
    // every comparison with the record would then fail.
    before_ = FilesIn(dir_.path());
  }

  // Puts the folder's path and a slash in place of each '@', wherever it stands in the text.
  // "@cols.csv" becomes the full path of that file, and "@" alone becomes the folder itself.
  // Arguments and expected messages both go through it, so a message is matched with the very path
  // the command was given. No case can therefore hold an '@' meant literally.
  std::string At(const std::string& s) const {
    std::string out;
    for (char c : s) out += c == '@' ? dir_.path().string() + "/" : std::string(1, c);
    return out;
  }

  // Removes the folder and its contents when the fixture is destroyed, after each test.
  TempDir dir_;
  // The names in the folder once the inputs are written; a refused run must leave the same list.
  std::vector<std::string> before_;
};

TEST_F(BadInput, IsRefusedWithItsPlaceNamedAndNothingWritten) {
  const std::string out = "--out";
  // Some messages are given as several fragments, to leave out digits that depend on rounding. For
  // the spacing case the path is 200 m by 200 m, so 282.84 m long; at 0.0002 m that asks for about
  // 1414 thousand points, and only the leading "1414" is matched.
  const BadCase cases[] = {
      {"missing grid",
       {"--grid", "@missing.tif", "--path", "5,5:50,50"},
       2,
       {"cannot read the grid '@missing.tif': no such file"}},
      {"grid is a folder", {"--grid", "@", "--path", "5,5:50,50"}, 2, {"@"}},
      {"not a grid",
       {"--grid", "@notagrid.txt", "--path", "5,5:50,50"},
       2,
       {"@notagrid.txt: not a grid GDAL can read"}},
      {"path outside the grid",
       {"--grid", "@plane.tif", "--path", "50,50:150,250"},
       3,
       {"@plane.tif: the path leaves the grid at ", " m along the path (x ",
        "nodes cover x 5 to 205 and y 5 to 205"}},
      {"path starts outside",
       {"--grid", "@plane.tif", "--path", "1,50:150,50"},
       3,
       {"leaves the grid at 0 m along the path (x 1, y 50)"}},
      {"path of one vertex",
       {"--grid", "@plane.tif", "--path", "10,10"},
       2,
       {"--path: a path needs two vertices at least; it has 1"}},
      {"path file of one vertex",
       {"--grid", "@plane.tif", "--path-file", "@one.csv"},
       2,
       {"@one.csv: a path needs two vertices at least; it has 1"}},
      {"vertex twice",
       {"--grid", "@plane.tif", "--path", "10,10:20,20:20,20"},
       2,
       {"--path: vertices 2 and 3 are the same point"}},
      {"vertex not a number",
       {"--grid", "@plane.tif", "--path", "10,10:20;20"},
       2,
       {"--path: vertex 2, '20;20', is not X,Y"}},
      {"path file vertex not a number",
       {"--grid", "@plane.tif", "--path-file", "@badvertex.csv"},
       2,
       {"@badvertex.csv: line 3: column 'y': 'north' is not a number"}},
      {"missing path file",
       {"--grid", "@plane.tif", "--path-file", "@nope.geojson"},
       2,
       {"cannot read the path file '@nope.geojson': no such file"}},
      {"GeoJSON not a line",
       {"--grid", "@plane.tif", "--path-file", "@polygon.geojson"},
       2,
       {"@polygon.geojson: not a GeoJSON LineString: the geometry is a Polygon"}},
      {"no data on the path",
       {"--grid", "@holes.tif", "--path", "15,105:195,105"},
       3,
       {"@holes.tif: no data at 90 m along the path (x 105, y 105)"}},
      {"no data at the path's end",
       {"--grid", "@holes.tif", "--path", "15,105:105,105", "--fill", "1000"},
       3,
       {"@holes.tif: no data at 90 m along the path (x 105, y 105), at the path's end"}},
      {"latitude beyond the pole",
       {"--grid", "@geo.nc", "--path", "0,0:0,95"},
       2,
       {"--path: vertex 2 has latitude 95, beyond 90 degrees (the grid @geo.nc is geographic"}},
      {"longitude far beyond a turn",
       {"--grid", "@geo.nc", "--path", "0,0:1e20,0"},
       2,
       {"--path: vertex 2 has longitude 1e+20, beyond 540 degrees either way (the grid @geo.nc"}},
      {"missing profile",
       {"--profile", "@nope.csv"},
       2,
       {"cannot read the profile '@nope.csv': no such file"}},
      {"duplicate rows among unsorted ones",
       {"--profile", "@dup.csv"},
       2,
       {"@dup.csv: lines 4 and 6 give the same location, 10 m"}},
      {"no such column",
       {"--profile", "@cols.csv", "--z", "depth"},
       2,
       {"@cols.csv: line 1: no column 'depth' (--z); the header names 'x', 'z'"}},
      {"no column to guess",
       {"--profile", "@nocols.csv"},
       2,
       {"@nocols.csv: line 1: no column for the location", "give --x COL",
        "the header names 'a', 'b'"}},
      {"two columns to guess",
       {"--profile", "@twox.csv"},
       2,
       {"@twox.csv: line 1: both 'x' and 'distance' could be the location; give --x COL"}},
      {"same column twice",
       {"--profile", "@cols.csv", "--z", "x"},
       2,
       {"@cols.csv: line 1: the location and the elevation are both column 'x'"}},
      {"a word for a number",
       {"--profile", "@word.csv"},
       2,
       {"@word.csv: line 4: column 'z': 'deep' is not a number"}},
      {"a short row",
       {"--profile", "@short.csv"},
       2,
       {"@short.csv: line 3: 2 field(s); column 'z' is field 3"}},
      {"a single row",
       {"--profile", "@single.csv"},
       2,
       {"@single.csv: holds 1 profile row(s); a bed needs two at least"}},
      {"no header",
       {"--profile", "@noheader.csv"},
       2,
       {"@noheader.csv: line 1: a header naming the columns must come first"}},
      {"a spacing that asks for more points than are taken",
       {"--grid", "@plane.tif", "--path", "5,5:205,205", "--spacing", "0.0002"},
       2,
       {"--spacing 0.0002: the path of 282.84", " m sampled every 0.0002 m needs 1414",
        " points, more than dorv-bed takes (1000000); give a larger --spacing"}},
      {"more profile rows than are taken",
       {"--profile", "@million.csv"},
       2,
       {"@million.csv: line 1000002: more than 1000000 profile rows, more than dorv-bed takes"}},
      {"a line without end",
       {"--profile", "@longline.csv"},
       2,
       {"@longline.csv: line 3: line 3 is longer than 1 MiB"}},
  };
  // The checks in the loop are EXPECT, not ASSERT, so one failing case does not hide the rest; the
  // trace adds the case's name to each failure.
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(At(a));
    // The table leaves the output out, and it is added here for every case. The name is not among
    // the fixture's files, so a bed written by mistake shows up as a new name below.
    args.insert(args.end(), {out, At("@new.bed")});
    const BedOutcome o = RunBedCommand(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the prefix.
    EXPECT_EQ(o.err.rfind("dorv-bed: ", 0), 0u) << o.err;
    // The first line break must also be the last character. An empty message is caught by the
    // prefix check above, not here, where both sides would wrap to the same value.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    for (const std::string& s : c.said) EXPECT_NE(o.err.find(At(s)), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    // Compares names, so it catches a bed, a path file or a temporary file left behind.
    EXPECT_EQ(FilesIn(dir_.path()), before_);
  }
}

// A FIFO would hold the command for ever, a device would be read without end or, as an output,
// replaced by a regular file: each is refused, left as it was, and nothing is written.
TEST_F(BadInput, AFileThatIsADeviceOrAFifoIsRefusedAndLeftAsItWas) {
  // Unlike the table above, the arguments here include --out, because in some cases the node is
  // itself the output or the path file beside it.
  struct NodeCase {
    const char* name;
    std::vector<std::string> args;  // "@" as above
    const char* node;               // made in the test's folder
    NodeKind kind;
    int status;
    std::vector<std::string> said;
  };
  // Where the node is at "b.bed.path.json", the bed's own name is free. These cases show that the
  // path file's place is checked before the bed is left on disk.
  const NodeCase cases[] = {
      {"bed a FIFO",
       {"--profile", "@cols.csv", "--out", "@node.bed"},
       "node.bed",
       NodeKind::kFifo,
       4,
       {"Cannot replace @node.bed: it is not a regular file (a device, a FIFO or a socket)"}},
      {"bed a device",
       {"--profile", "@cols.csv", "--out", "@node.bed"},
       "node.bed",
       NodeKind::kDevice,
       4,
       {"Cannot replace @node.bed: it is not a regular file (a device, a FIFO or a socket)"}},
      {"path file a FIFO: the bed is not written either",
       {"--profile", "@cols.csv", "--out", "@b.bed"},
       "b.bed.path.json",
       NodeKind::kFifo,
       4,
       {"Cannot replace @b.bed.path.json: it is not a regular file"}},
      {"path file a device: the bed is not written either",
       {"--grid", "@plane.tif", "--path", "5,5:50,50", "--out", "@b.bed"},
       "b.bed.path.json",
       NodeKind::kDevice,
       4,
       {"Cannot replace @b.bed.path.json: it is not a regular file"}},
      {"grid a FIFO",
       {"--grid", "@node", "--path", "5,5:50,50", "--out", "@b.bed"},
       "node",
       NodeKind::kFifo,
       2,
       {"cannot read the grid '@node': it is not a regular file"}},
      {"grid a device",
       {"--grid", "@node", "--path", "5,5:50,50", "--out", "@b.bed"},
       "node",
       NodeKind::kDevice,
       2,
       {"cannot read the grid '@node': it is not a regular file"}},
      {"profile a FIFO",
       {"--profile", "@node", "--out", "@b.bed"},
       "node",
       NodeKind::kFifo,
       2,
       {"cannot read the profile '@node': it is not a regular file"}},
      {"vertices a FIFO",
       {"--grid", "@plane.tif", "--path-file", "@node", "--out", "@b.bed"},
       "node",
       NodeKind::kFifo,
       2,
       {"cannot read the path file '@node': it is not a regular file"}},
      {"coordinate system a FIFO",
       {"--grid", "@plane.tif", "--path", "5,5:50,50", "--crs", "@node", "--out", "@b.bed"},
       "node",
       NodeKind::kFifo,
       2,
       {"--crs '@node' names no coordinate system GDAL knows"}},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path node = dir_ / c.node;
    // Leaves out this case alone and says why. GTEST_SKIP would return from the whole test, and
    // the FIFO cases, which need no root, would be lost with the device ones.
    if (const std::string skipped = MakeNode(node, c.kind); !skipped.empty()) {
      std::cout << "skipped (" << c.name << "): " << skipped << "\n";
      continue;
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(At(a));
    const BedOutcome o = RunBedCommand(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.err.rfind("dorv-bed: ", 0), 0u) << o.err;
    for (const std::string& s : c.said) EXPECT_NE(o.err.find(At(s)), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    // The list of names cannot show this, since a regular file put in the node's place would have
    // the same name.
    EXPECT_TRUE(IsNode(node, c.kind)) << NodeName(c.kind) << " replaced";
    // The node has to go before the names are compared, as the record was made without it. It must
    // also be gone before the next case: several use the same name, and making a node fails where
    // one exists, which would turn those cases into skipped ones.
    fs::remove(node);
    EXPECT_EQ(FilesIn(dir_.path()), before_);
  }
}

TEST_F(BadInput, TheCommandLineIsAUsageFault) {
  // The arguments are complete command lines here, with nothing added by the loop, because a
  // missing --out or an --out without its value is among the faults tested.
  const BadCase cases[] = {
      {"nothing to read", {"--out", "@b.bed"}, 1, {"give one of --grid FILE and --profile FILE"}},
      {"both sources",
       {"--grid", "@plane.tif", "--profile", "@cols.csv", "--out", "@b.bed"},
       1,
       {"give one of --grid FILE and --profile FILE"}},
      {"no bed to write", {"--profile", "@cols.csv"}, 1, {"give the bed file to write: --out BED"}},
      {"no path",
       {"--grid", "@plane.tif", "--out", "@b.bed"},
       1,
       {"give one of --path and --path-file"}},
      {"spacing zero",
       {"--grid", "@plane.tif", "--path", "5,5:9,9", "--spacing", "0", "--out", "@b.bed"},
       1,
       {"--spacing needs a number of metres above zero, not '0'"}},
      {"simplify negative",
       {"--profile", "@cols.csv", "--simplify", "-1", "--out", "@b.bed"},
       1,
       {"--simplify needs a number of metres not below zero, not '-1'"}},
      {"grid option with a profile",
       {"--profile", "@cols.csv", "--fill", "3", "--out", "@b.bed"},
       1,
       {"--fill belongs to --grid, not --profile"}},
      {"unknown option",
       {"--profile", "@cols.csv", "--depth", "--out", "@b.bed"},
       1,
       {"unknown option '--depth'"}},
      {"value missing", {"--profile", "@cols.csv", "--out"}, 1, {"option '--out' needs a value"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(At(a));
    const BedOutcome o = RunBedCommand(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    for (const std::string& s : c.said) EXPECT_NE(o.err.find(At(s)), std::string::npos) << o.err;
    // A usage fault also points to the help text, which the tables for unusable files do not ask
    // for.
    EXPECT_NE(o.err.find("Try 'dorv-bed --help'"), std::string::npos);
    EXPECT_EQ(FilesIn(dir_.path()), before_);
  }
}

TEST_F(BadInput, ABedThatWouldReplaceItsSourceIsRefused) {
  const std::string grid = At("@plane.tif");
  // Read before the run, since the list of names would stay the same if the grid were overwritten;
  // only its bytes can show that it was left alone.
  const std::string bytes = ReadFile(grid);
  BedOutcome o = RunBedCommand({"--grid", grid, "--path", "5,5:50,50", "--out", grid});
  EXPECT_EQ(o.status, dorv::app::kExitResultFile);
  EXPECT_NE(o.err.find("would replace " + grid), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile(grid), bytes);
  // The second way an output cannot be written: its folder does not exist. The profile is a good
  // one, so the status can come only from the output.
  o = RunBedCommand({"--profile", At("@cols.csv"), "--out", At("@nofolder/b.bed")});
  EXPECT_EQ(o.status, dorv::app::kExitResultFile) << o.err;
  EXPECT_EQ(FilesIn(dir_.path()), before_);
}

TEST(BedHelp, NamesEveryOptionAndExitStatus) {
  const BedOutcome o = RunBedCommand({"--help"});
  EXPECT_EQ(o.status, 0);
  // The list is kept by hand, so a new option is checked only once it is added here. The last
  // entry is no option but the name pattern of the path file written beside the bed.
  for (const char* option : {"--grid", "--path", "--path-file", "--spacing", "--band", "--crs",
                             "--fill", "--profile", "--x", "--z", "--km", "--depth-positive-down",
                             "--smooth", "--simplify", "--hash-source", "--out", "BED.path.json"}) {
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  }
  // Help that was asked for is the command's result, so it belongs on standard output and the
  // error text stays empty.
  EXPECT_EQ(o.err, "");
}

}  // namespace
