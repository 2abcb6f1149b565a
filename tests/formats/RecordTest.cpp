/*
 * Checks the bytes that a Record writes into the caller's buffer: each chained call adds one
 * field, and End closes the line and returns a view of it. The buffer outlives the record and is
 * used again, so the tests cover both the text and what happens to earlier content and capacity.
 */
#include "formats/Records.h"

#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace dorv {
namespace {

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. The
// weekday and day of the year stay zero.
std::tm At(int year, int mon, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

TEST(Record, JoinsFieldsWithOneCommaAndEndsWithCrLf) {
  std::string buf;
  // The temporary Record is gone when bytes is compared, so the view must refer to storage that
  // outlives it.
  const std::string_view bytes = Record(buf)
                                     .Text("a, b")
                                     .Number(1.5)
                                     .Whole(21)
                                     .Boolean(true)
                                     .Boolean(false)
                                     .Number(-0.0)
                                     .End();
  EXPECT_EQ(bytes, "\"a, b\",1.5,21,#TRUE#,#FALSE#,0\r\n");
  EXPECT_EQ(buf, bytes);
}

TEST(Record, EmptyRecordIsALineEndAlone) {
  // Old content must be cleared even when no field is written.
  std::string buf = "left over";
  EXPECT_EQ(Record(buf).End(), "\r\n");
}

TEST(Record, WritesTextsAsTheyStand) {
  std::string buf;
  // A line of the parameter file with the input form's defaults: backslashes, empty texts.
  EXPECT_EQ(Record(buf).Text("c:\\dorv\\data").Text("").Text("").Boolean(true).End(),
            "\"c:\\dorv\\data\",\"\",\"\",#TRUE#\r\n");
  EXPECT_EQ(Record(buf).Text(" 1e3 ").End(), "\" 1e3 \"\r\n");
}

TEST(Record, ReusedBufferStartsEachRecordAfresh) {
  std::string buf;
  Record(buf).Text("a long first record that grows the buffer").End();
  // Starting afresh must keep the capacity, or each new record could allocate again.
  const std::size_t grown = buf.capacity();
  EXPECT_EQ(Record(buf).Whole(-7).End(), "-7\r\n");
  EXPECT_EQ(buf.capacity(), grown);
}

TEST(Record, ShapedValueIsAQuotedText) {
  std::string buf;
  EXPECT_EQ(Record(buf).Shaped(0, "#0.0000").Shaped(100, "#0.0000").Shaped(-0.25, "#0.0000").End(),
            "\"0.0000\",\"100.0000\",\"-0.2500\"\r\n");
}

TEST(Record, WritesDateTimeAndDropsTheTimeAtMidnight) {
  // One second past midnight brings the time back, so all three parts must be zero to drop it.
  // Year 987 is padded to four digits.
  const struct {
    std::tm t;
    const char* expected;
  } cases[] = {
      {At(2024, 3, 5, 7, 8, 9), "#2024-03-05 07:08:09#\r\n"},
      {At(1999, 12, 31, 23, 59, 59), "#1999-12-31 23:59:59#\r\n"},
      {At(2024, 3, 5, 0, 0, 0), "#2024-03-05#\r\n"},
      {At(2024, 3, 5, 0, 0, 1), "#2024-03-05 00:00:01#\r\n"},
      {At(2024, 3, 5, 12, 0, 0), "#2024-03-05 12:00:00#\r\n"},
      {At(987, 1, 2, 3, 4, 5), "#0987-01-02 03:04:05#\r\n"},
  };
  std::string buf;
  for (const auto& c : cases) {
    EXPECT_EQ(Record(buf).DateTime(c.t).End(), c.expected);
  }
}

}  // namespace
}  // namespace dorv
