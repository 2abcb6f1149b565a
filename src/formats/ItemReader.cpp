#include <utility>

#include "formats/Records.h"

namespace dorv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

ItemReader::ItemReader(std::string contents) : s_(std::move(contents)) {}

std::optional<std::string> ItemReader::NextNumber() {
  const std::size_t n = s_.size();
  while (pos_ < n && (IsBlank(s_[pos_]) || IsLineEnd(s_[pos_]))) ++pos_;
  if (pos_ == n) return std::nullopt;
  // A comma straight after the previous separator: the item between them is empty.
  if (s_[pos_] == ',') {
    ++pos_;
    return std::string();
  }
  const std::size_t start = pos_;
  while (pos_ < n && !IsBlank(s_[pos_]) && !IsLineEnd(s_[pos_]) && s_[pos_] != ',') ++pos_;
  std::string item = s_.substr(start, pos_ - start);
  // One comma, blanks around it allowed, belongs to this item's separator.
  std::size_t p = pos_;
  while (p < n && IsBlank(s_[p])) ++p;
  if (p < n && s_[p] == ',') pos_ = p + 1;
  return item;
}

std::optional<std::string> ItemReader::NextText() {
  const std::size_t n = s_.size();
  // Empty lines, and a line end right after a comma, start no item of their own, so that
  // the items may be spread over the lines in any way.
  while (pos_ < n && (IsBlank(s_[pos_]) || IsLineEnd(s_[pos_]))) ++pos_;
  if (pos_ == n) return std::nullopt;

  if (s_[pos_] == '"') {
    // The closing quote is the first one followed, after blanks, by a comma, a line end or the end
    // of the data: a text holding a quote elsewhere then still comes back as it was saved.
    const std::size_t start = pos_ + 1;
    std::size_t q = start;
    std::size_t close = std::string::npos;
    while (q < n && !IsLineEnd(s_[q])) {
      if (s_[q] == '"') {
        std::size_t p = q + 1;
        while (p < n && IsBlank(s_[p])) ++p;
        if (p == n || s_[p] == ',' || IsLineEnd(s_[p])) {
          close = q;
          pos_ = p < n && s_[p] == ',' ? p + 1 : p;
          break;
        }
      }
      ++q;
    }
    if (close == std::string::npos) {
      // No closing quote on this line: the rest of the line is the text.
      pos_ = q;
      return s_.substr(start, q - start);
    }
    return s_.substr(start, close - start);
  }

  const std::size_t start = pos_;
  while (pos_ < n && s_[pos_] != ',' && !IsLineEnd(s_[pos_])) ++pos_;
  std::size_t end = pos_;
  while (end > start && IsBlank(s_[end - 1])) --end;
  if (pos_ < n && s_[pos_] == ',') ++pos_;
  return s_.substr(start, end - start);
}

}  // namespace dorv
