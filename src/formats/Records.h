#pragma once
// Comma-separated records: the writer of the parameter file and the result sheets, and the item
// reader of the parameter and bed files.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace dorv {

// Builds one record into a caller-owned buffer, so that writing records allocates nothing once the
// buffer has grown. Fields are separated by one comma; End() appends CR LF.
class Record {
 public:
  explicit Record(std::string& buffer);  // clears the buffer
  Record& Text(std::string_view s);      // "s", nothing escaped
  Record& Number(double v);              // general number form, unquoted
  Record& Whole(long long v);
  Record& Boolean(bool b);             // #TRUE# / #FALSE#
  Record& DateTime(const std::tm& t);  // #yyyy-mm-dd hh:mm:ss#, #yyyy-mm-dd# at midnight
  // A value shaped by a number pattern (NumberFormat.h): a text field, so it stands in quotes.
  Record& Shaped(double v, std::string_view pattern);
  std::string_view End();  // the record's bytes, CR LF included

 private:
  void Separate();
  std::string& buf_;
  bool first_ = true;
};

// Reads items separated by commas, blanks or line ends, whatever the line structure.
class ItemReader {
 public:
  explicit ItemReader(std::string contents);

  // Bytes of the text read.
  std::size_t size() const { return s_.size(); }

  // A number item: blanks, a comma (with blanks around it) or a line end end it.
  std::optional<std::string> NextNumber();
  // A text item: a comma or a line end ends it; blanks before it are skipped, trailing blanks of an
  // unquoted item are dropped; a quoted item comes without its quotes, commas inside kept.
  std::optional<std::string> NextText();

 private:
  std::string s_;
  std::size_t pos_ = 0;
};

}  // namespace dorv
