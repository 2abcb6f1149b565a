// A file replaced whole: only a regular file (or none) is replaced; a device, a FIFO or a folder
// under the name is refused before a side file is written, and stays what it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "formats/FileOps.h"
#include "formats/Provenance.h"
#include "support/Files.h"
#include "support/Nodes.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace dorvtest;

// Directory iteration has no specified order, so the names are sorted to let two listings be
// compared with ==. Every entry counts, links and nodes included, so a leftover side file shows up
// as an extra name.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplace, ANodeOrAFolderUnderTheNameIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& target)> make;  // empty, or why it was skipped
    std::function<bool(const fs::path& target)> unchanged;
    const char* said;  // after "Cannot replace <target>: "
  };
  // These helpers return lambdas that hold the kind by value, since the table calls them long
  // after the helper has returned.
  const auto node = [](NodeKind kind) {
    return [kind](const fs::path& t) { return MakeNode(t, kind); };
  };
  const auto still = [](NodeKind kind) {
    return [kind](const fs::path& t) { return IsNode(t, kind); };
  };
  // The link's text is a bare file name, which resolves against the link's own folder: out.txt
  // points to out.txt-node beside it. If the node cannot be made, no link is made either and the
  // reason is passed on, so the case is skipped.
  const auto linkTo = [](NodeKind kind) {
    return [kind](const fs::path& t) {
      const std::string made = MakeNode(t.string() + "-node", kind);
      if (made.empty()) fs::create_symlink(t.filename().string() + "-node", t);
      return made;
    };
  };
  // symlink_status looks at the link itself, without following it. A replacement that swapped the
  // link for a regular file would fail here even with the node behind it untouched.
  const auto linkStill = [](NodeKind kind) {
    return [kind](const fs::path& t) {
      return fs::is_symlink(fs::symlink_status(t)) && IsNode(t.string() + "-node", kind);
    };
  };
  const Case cases[] = {
      {"FIFO", node(NodeKind::kFifo), still(NodeKind::kFifo),
       "it is not a regular file (a device, a FIFO or a socket)"},
      {"device", node(NodeKind::kDevice), still(NodeKind::kDevice),
       "it is not a regular file (a device, a FIFO or a socket)"},
      {"link to a FIFO", linkTo(NodeKind::kFifo), linkStill(NodeKind::kFifo),
       "it is not a regular file (a device, a FIFO or a socket)"},
      {"link to a device", linkTo(NodeKind::kDevice), linkStill(NodeKind::kDevice),
       "it is not a regular file (a device, a FIFO or a socket)"},
      {"folder",
       [](const fs::path& t) {
         fs::create_directory(t);
         return std::string();
       },
       [](const fs::path& t) { return fs::is_directory(t) && fs::is_empty(t); }, "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "out.txt";
    // A node that cannot be made here skips its own case with the reason printed; the other cases
    // still run.
    if (const std::string skipped = c.make(target); !skipped.empty()) {
      std::cout << "skipped (" << c.name << "): " << skipped << "\n";
      continue;
    }
    // Listed after the target is made, so that a link's out.txt-node belongs to the expected
    // names.
    const std::vector<std::string> before = Names(dir.path());
    EXPECT_EQ(dorv::ReplaceFileSafely(target.string(), "new bytes"),
              "Cannot replace " + target.string() + ": " + c.said);
    EXPECT_TRUE(c.unchanged(target));
    EXPECT_EQ(Names(dir.path()), before) << "a side file was left";

    // The same refusal one level down: Write itself must report it, and Side stays empty because
    // no side file was begun. The source reports no fault of its own, so the error can come only
    // from the target.
    dorv::Replacement r(target.string());
    EXPECT_NE(r.Write([](std::string&) { return std::string_view(); }), "");
    EXPECT_EQ(r.Side(), "");
    EXPECT_EQ(Names(dir.path()), before);
  }
}

TEST(FileReplace, ARegularFileOrANewNameIsReplaced) {
  TempDir dir;
  WriteFile(dir / "old.txt", "old");
  EXPECT_EQ(dorv::ReplaceFileSafely((dir / "old.txt").string(), "new"), "");
  EXPECT_EQ(ReadFile(dir / "old.txt"), "new");
  EXPECT_EQ(dorv::ReplaceFileSafely((dir / "fresh.txt").string(), "fresh"), "");
  EXPECT_EQ(ReadFile(dir / "fresh.txt"), "fresh");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fresh.txt", "old.txt"}));
}

// A name with a NUL byte would reach the system cut at the NUL, naming another file: no such
// file is read, none is written.
TEST(FileReplace, ANameWithANulByteIsNoFileAndNothingIsWrittenUnderIt) {
  TempDir dir;
  WriteFile(dir / "w.bed", "old");
  // The NUL is added as a one-character string because a "\0" literal would be appended as an
  // empty C string. Cut at the NUL, the name would be the existing w.bed, so a read that succeeded
  // or a changed "old" would give the cut away.
  const std::string named = (dir / "w.bed").string() + std::string(1, '\0') + "junk";
  EXPECT_FALSE(dorv::IsRegularFile(named));
  std::string bytes;
  EXPECT_EQ(dorv::ReadRegularFile(named, bytes, 100), dorv::RegularRead::kCannotRead);
  EXPECT_FALSE(dorv::ReadWholeFile(named, bytes));
  EXPECT_EQ(dorv::FileSha256(named), std::nullopt);
  // The message spells the NUL as a backslash and a zero, so the whole name stays readable.
  EXPECT_EQ(dorv::ReplaceFileSafely(named, "new"),
            "Cannot create " + (dir / "w.bed").string() + "\\0junk: the name holds a NUL byte");
  EXPECT_EQ(ReadFile(dir / "w.bed"), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"w.bed"});
  // Here the NUL comes last and the cut name, new.bed, does not exist yet: a wrong write would
  // show as a second entry in the listing.
  const std::string fresh = (dir / "new.bed").string() + std::string(1, '\0');
  EXPECT_NE(dorv::ReplaceFileSafely(fresh, "new"), "");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"w.bed"});
}

// The name given a FIFO after the side file was written is not replaced either.
TEST(FileReplace, ANameThatBecomesAFifoBeforeTheCommitIsNotReplaced) {
  TempDir dir;
  const fs::path target = dir / "out.txt";
  dorv::Replacement r(target.string());
  // Write calls the source again until it returns an empty piece: the first call gives "bytes",
  // the second ends the data. The flag lives in the lambda between calls, hence mutable.
  ASSERT_EQ(r.Write([given = false](std::string&) mutable {
    const std::string_view piece = given ? "" : "bytes";
    given = true;
    return piece;
  }),
            "");
  // The target was free during Write, so the side file exists by now; only a second look at the
  // target in Commit can notice the FIFO.
  ASSERT_NE(r.Side(), "");
  ASSERT_EQ(MakeNode(target, NodeKind::kFifo), "");
  EXPECT_EQ(r.Commit(), "Cannot replace " + target.string() +
                            ": it is not a regular file (a device, a FIFO or a socket)");
  EXPECT_TRUE(IsNode(target, NodeKind::kFifo));
  // The side file is gone while r is still alive, so the failed Commit removed it, not the
  // destructor.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.txt"});
}

// Two files put in place together: when the second cannot be written, neither is.
TEST(FileReplace, AReplacementNotCommittedLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "a.txt", "old a");
  {
    // The block ends the life of both replacements with no Commit called: a.txt's finished side
    // file must vanish with its object, leaving the old bytes in place.
    dorv::Replacement a((dir / "a.txt").string());
    ASSERT_EQ(a.Write([given = false](std::string&) mutable {
      const std::string_view piece = given ? "" : "new a";
      given = true;
      return piece;
    }),
              "");
    dorv::Replacement b((dir / "b.txt").string());
    // A fault set by the source outweighs the piece returned with it: Write gives back the fault's
    // text, and "partial" never reaches b.txt.
    EXPECT_EQ(b.Write([](std::string& fault) {
      fault = "b gave up";
      return std::string_view("partial");
    }),
              "b gave up");
  }
  EXPECT_EQ(ReadFile(dir / "a.txt"), "old a");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.txt"});
}

}  // namespace
