#pragma once
// What the tests of a sweep's description share: a --vary that must parse, a value as a number.

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "study/SweepPlan.h"

namespace dorvtest {

inline dorv::sweep::Vary MustParse(const std::string& arg) {
  std::string why;
  const auto v = dorv::sweep::ParseVary(arg, why);
  EXPECT_TRUE(v) << arg << ": " << why;
  return v.value_or(dorv::sweep::Vary{});
}

inline double Number(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace dorvtest
