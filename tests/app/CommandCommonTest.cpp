/*
 * Pins down, byte for byte, the text that the shared command-line helpers hand to a user. Streams
 * are replaced by string streams, so progress drawing, messages and help are compared as plain
 * strings without a terminal. The option parser is run on argument lists built in memory, and each
 * row starts from fresh variables, so nothing carries over from one row to the next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/CommandLine.h"
#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/Terminal.h"
#include "support/TempDir.h"

namespace {

using dorvtest::TempDir;

TEST(TerminalLine, EachDrawingCoversTheOneBeforeAndTheEndLeavesTheLine) {
  struct Case {
    const char* name;
    bool shown;
    std::vector<std::string> drawings;
    const char* expected;
  };
  // A drawing starts with a carriage return and is padded to the length of the text before it:
  // "abc" after "abcdef" gets three blanks, and "ab" after that gets one, not four.
  const Case cases[] = {
      {"shorter after longer is blanked out", true, {"abcdef", "abc"}, "\rabcdef\rabc   \n"},
      {"longer after shorter", true, {"ab", "abcd"}, "\rab\rabcd\n"},
      {"the blanks are of the last drawing only",
       true,
       {"abcdef", "abc", "ab"},
       "\rabcdef\rabc   \rab \n"},
      {"nothing drawn, no line to leave", true, {}, ""},
      {"not shown", false, {"abc"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    dorv::app::TerminalLine line(err, c.shown);
    for (const std::string& d : c.drawings) line.Draw(d);
    line.End();
    // The second End must add nothing: the expected text holds at most one line end.
    line.End();
    EXPECT_EQ(err.str(), c.expected);
  }
  std::ostringstream err;
  EXPECT_FALSE(dorv::app::OnTerminal(err));
}

// The second argument counts the cells between the brackets, so a width of 4 gives six characters.
TEST(TerminalLine, BarMarksWhatIsFilled) {
  EXPECT_EQ(dorv::app::Bar(0, 4), "[----]");
  EXPECT_EQ(dorv::app::Bar(3, 4), "[###-]");
  EXPECT_EQ(dorv::app::Bar(4, 4), "[####]");
}

TEST(CommandMessages, WhyANameIsNotAFile) {
  TempDir dir;
  EXPECT_EQ(dorv::app::NotAFile(dir.path().string()), "it is a folder, not a file");
  EXPECT_EQ(dorv::app::NotAFile("/dev/null"), "it is not a regular file");
  EXPECT_EQ(dorv::app::NotAFile((dir / "absent.prm").string()), "no such file");
}

TEST(CommandMessages, AUsageFaultAndTheHelpShowOneUsage) {
  // The usage text brings its own final line end; the help adds one more, which makes the blank
  // line before the description.
  const char* usage = "usage: tool [--x N]\n       tool --y\n";
  std::ostringstream err;
  EXPECT_EQ(dorv::app::UsageFault(err, "tool", "unknown option '--z'", usage),
            dorv::app::kExitUsage);
  EXPECT_EQ(err.str(),
            "tool: unknown option '--z'\n"
            "usage: tool [--x N]\n       tool --y\n"
            "Try 'tool --help' for more information.\n");
  std::ostringstream out;
  dorv::app::PrintHelp(out, usage, "Does things.\n");
  EXPECT_EQ(out.str(), "usage: tool [--x N]\n       tool --y\n\nDoes things.\n");
}

TEST(CommandLine, ReadsAsEveryCommandReadsIt) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
    const char* value;   // of --value once understood
    std::size_t listed;  // values of --list
  };
  // A repeated single value keeps the last one, while a repeated list goes on growing: x, y and
  // then z make 3. The first fault is the one reported, and --help ends the reading before --bogus
  // is seen.
  const Case cases[] = {
      {{}, "", "", 0},
      {{"--value", "a", "--value", "b"}, "", "b", 0},
      {{"--list", "x", "y", "--flag", "--list", "z"}, "", "", 3},
      {{"--flag", "--value"}, "option '--value' needs a value", "", 0},
      {{"--value", "a", "--other"}, "option '--other' needs a value", "a", 0},
      {{"--bogus"}, "unknown option '--bogus'", "", 0},
      {{"stray", "--bogus"}, "unknown option 'stray'", "", 0},
      {{"--help", "--bogus"}, "", "", 0},
      {{"--count", "x"}, "Could not convert: --count = x", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    bool help = false, flag = false;
    std::string value, other;
    std::vector<std::string> list;
    int count = 0;
    dorv::app::CommandLine line("test", help);
    line.Valued("--value", value);
    line.Valued("--other", other);
    line.Valued("--count", count);
    line.List("--list", list);
    line.Flag("--flag", flag);
    std::vector<std::string> all{"test"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    // These pointers lead into the strings of `all`, which must stay unchanged until Parse
    // returns.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    EXPECT_EQ(line.Parse(static_cast<int>(argv.size()), argv.data()), c.problem);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(list.size(), c.listed);
    }
  }
}

}  // namespace
