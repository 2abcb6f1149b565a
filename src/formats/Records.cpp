// The record writer. The item reader lives in ItemReader.cpp.
#include "formats/Records.h"

#include <charconv>

#include "formats/NumberFormat.h"

namespace dorv {

namespace {

// Keeps the last two decimal digits, so 7 gives "07" and 123 gives "23". A negative v would
// produce characters below '0'.
void AppendTwoDigits(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// The 24 bytes hold the longest 64-bit value, a sign and 19 digits, so the conversion cannot run
// out of room.
void AppendWhole(std::string& out, long long v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

// Only a reference is kept: the caller's string must outlive the record, and starting another
// record on it wipes this one.
Record::Record(std::string& buffer) : buf_(buffer) { buf_.clear(); }

// Each field method calls this before appending, so the comma precedes every field but the first
// and End has none to strip.
void Record::Separate() {
  if (!first_) buf_ += ',';
  first_ = false;
}

Record& Record::Text(std::string_view s) {
  Separate();
  buf_ += '"';
  buf_ += s;
  buf_ += '"';
  return *this;
}

Record& Record::Number(double v) {
  Separate();
  AppendGeneralNumber(buf_, v);
  return *this;
}

Record& Record::Whole(long long v) {
  Separate();
  AppendWhole(buf_, v);
  return *this;
}

Record& Record::Boolean(bool b) {
  Separate();
  buf_ += b ? "#TRUE#" : "#FALSE#";
  return *this;
}

Record& Record::DateTime(const std::tm& t) {
  Separate();
  buf_ += '#';
  const int year = t.tm_year + 1900;
  if (year >= 0 && year < 1000) {
    // Four digits always, so that the date stays sortable.
    buf_ += static_cast<char>('0' + year / 1000);
    buf_ += static_cast<char>('0' + year / 100 % 10);
    // Year 987 arrives here as "09" and gains "87".
    AppendTwoDigits(buf_, year % 100);
  } else {
    AppendWhole(buf_, year);
  }
  buf_ += '-';
  // tm_mon counts from 0, so January is written as 01.
  AppendTwoDigits(buf_, t.tm_mon + 1);
  buf_ += '-';
  AppendTwoDigits(buf_, t.tm_mday);
  if (t.tm_hour != 0 || t.tm_min != 0 || t.tm_sec != 0) {
    buf_ += ' ';
    AppendTwoDigits(buf_, t.tm_hour);
    buf_ += ':';
    AppendTwoDigits(buf_, t.tm_min);
    buf_ += ':';
    AppendTwoDigits(buf_, t.tm_sec);
  }
  buf_ += '#';
  return *this;
}

Record& Record::Shaped(double v, std::string_view pattern) {
  Separate();
  buf_ += '"';
  AppendPattern(buf_, v, pattern);
  buf_ += '"';
  return *this;
}

// The view points into the caller's buffer and must be used before that buffer changes.
std::string_view Record::End() {
  buf_ += "\r\n";
  return buf_;
}

}  // namespace dorv
