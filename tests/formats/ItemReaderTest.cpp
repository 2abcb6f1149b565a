/*
 * Checks how ItemReader cuts a string into items, once by the rules for numbers and once by those
 * for texts. AllNumbers and AllTexts each drain a fresh reader, and the table tests compare the
 * resulting list with the one expected. The last test calls both methods on one reader to show
 * that they share its position.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/Records.h"

namespace dorv {
namespace {

// The loop ends on an empty optional, not on an empty string, so "1,,2" gives three items with the
// middle one empty.
std::vector<std::string> AllNumbers(const std::string& data) {
  ItemReader r(data);
  std::vector<std::string> items;
  while (std::optional<std::string> item = r.NextNumber()) items.push_back(*item);
  return items;
}

std::vector<std::string> AllTexts(const std::string& data) {
  ItemReader r(data);
  std::vector<std::string> items;
  while (std::optional<std::string> item = r.NextText()) items.push_back(*item);
  return items;
}

using Items = std::vector<std::string>;

TEST(ItemReaderNumbers, SeparatorsOfEveryKind) {
  struct Case {
    const char* data;
    Items items;
  };
  // A comma absorbs the blanks around it and a line end after it, so "1,\r\n2" is two items. A
  // leading comma yields an empty first item, but a trailing one adds none. Items come back as raw
  // text: quotes and letters are kept, not refused.
  const Case cases[] = {
      {"3\r\n0 100\r\n500 80\r\n", {"3", "0", "100", "500", "80"}},
      {"1 2\t3\n4\r\n\r\n\n5", {"1", "2", "3", "4", "5"}},
      {"1,2 , 3 ,4", {"1", "2", "3", "4"}},
      {"1,\r\n2", {"1", "2"}},
      {"  \r\n 7  \r\n", {"7"}},
      {"1,,2", {"1", "", "2"}},
      {"1 , , 2", {"1", "", "2"}},
      {",1", {"", "1"}},
      {"1,", {"1"}},
      {"\"1\" x-y", {"\"1\"", "x-y"}},
      {"", {}},
      {" \r\n\t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(AllNumbers(c.data), c.items);
  }
}

TEST(ItemReaderTexts, QuotedUnquotedAndLineEnds) {
  struct Case {
    const char* data;
    Items items;
  };
  // Blanks are trimmed around an unquoted text but kept inside quotes. Doubled quotes are not
  // merged: in """",z only the fourth quote stands before a comma, so the text is the two quotes
  // between.
  const Case cases[] = {
      {"\"0\",\"\",\"\",\"g:\\zopal\\slope\"\r\n\"\",\"1\"\r\n",
       {"0", "", "", "g:\\zopal\\slope", "", "1"}},
      {"\"a, b\",\" lead\",\"trail \"", {"a, b", " lead", "trail "}},
      {"  \"x\"  ,  y  ,z", {"x", "y", "z"}},
      {"a b,c\td\r\ne", {"a b", "c\td", "e"}},
      {"#TRUE#\r\n", {"#TRUE#"}},
      {"\"a\"\r\n\r\n\"b\"\n\"c\"", {"a", "b", "c"}},
      {"\"a\",\r\n\"b\"", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"\"\"", {""}},
      // A quote inside a text: only one followed by a comma or a line end closes it.
      {"\"the \"big\" one\",\"x\"", {"the \"big\" one", "x"}},
      {"\"\"\"\",z", {"\"\"", "z"}},
      {"\"a\"  \r\nb", {"a", "b"}},
      // No closing quote on the line: the rest of the line.
      {"\"open\r\nb", {"open", "b"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(AllTexts(c.data), c.items);
  }
}

TEST(ItemReaderTexts, EndOfDataStaysEnded) {
  ItemReader r("\"only\"");
  EXPECT_EQ(r.NextText(), std::optional<std::string>("only"));
  EXPECT_EQ(r.NextText(), std::nullopt);
  EXPECT_EQ(r.NextText(), std::nullopt);
  EXPECT_EQ(r.NextNumber(), std::nullopt);
}

}  // namespace
}  // namespace dorv
