#pragma once
// One-based arrays, so that the model's formulas read with the indices of their derivation.

#include <array>
#include <cstddef>
#include <vector>

namespace dorv {

// A resizable array of doubles indexed 1..size().
class Array1 {
 public:
  Array1() = default;
  explicit Array1(int n) : v_(static_cast<std::size_t>(n), 0.0) {}

  // Discards the contents: n elements, all zero.
  void Create(int n) { v_.assign(static_cast<std::size_t>(n), 0.0); }
  // Takes over `values` as elements 1..values.size(), without a copy.
  void Adopt(std::vector<double>&& values) { v_ = std::move(values); }

  double& operator[](int i) { return v_[static_cast<std::size_t>(i - 1)]; }
  double operator[](int i) const { return v_[static_cast<std::size_t>(i - 1)]; }

  int size() const { return static_cast<int>(v_.size()); }
  bool empty() const { return v_.empty(); }
  // Zero-based access for bulk work (element 1 is data()[0]).
  double* data() { return v_.data(); }
  const double* data() const { return v_.data(); }

 private:
  std::vector<double> v_;
};

// A fixed array of N doubles indexed 1..N.
template <int N>
class FixedArray1 {
 public:
  double& operator[](int i) { return v_[static_cast<std::size_t>(i - 1)]; }
  double operator[](int i) const { return v_[static_cast<std::size_t>(i - 1)]; }
  static constexpr int size() { return N; }
  void Fill(double x) { v_.fill(x); }

 private:
  std::array<double, N> v_{};
};

}  // namespace dorv
