// Small matrix arithmetic on results as the deliverables return them:
// doubles column by column, element (i, j) numbered from 1 as the host
// numbers it. The tests that take a 3-row result apart or multiply it use
// these, so that each is written once.
#pragma once

#include <concepts>
#include <cstddef>
#include <vector>

namespace bipedkin::testing {

// Linear position (0-based) of element (i, j), 1-based, of an m-row matrix.
constexpr std::size_t at(std::integral auto i, std::integral auto j, std::integral auto m) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(m) * static_cast<std::size_t>(j - 1);
}

// Column j (1-based) of a 3-row matrix.
inline std::vector<double> col(const std::vector<double>& m, int j) { return {m[at(1, j, 3)], m[at(2, j, 3)], m[at(3, j, 3)]}; }

// M v for a 3-row M of v.size() columns.
inline std::vector<double> times(const std::vector<double>& m, const std::vector<double>& v) {
  std::vector<double> r(3, 0.0);
  for (std::size_t j = 1; j <= v.size(); ++j)
    for (int i = 1; i <= 3; ++i) r[static_cast<std::size_t>(i - 1)] += m[at(i, j, 3)] * v[j - 1];
  return r;
}

// R^T M for a 3x3 R and a 3-row M (a 3-vector is one column).
inline std::vector<double> transposed_times(const std::vector<double>& r, const std::vector<double>& m) {
  std::vector<double> out(m.size(), 0.0);
  for (std::size_t j = 1; j <= m.size() / 3; ++j)
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) out[at(i, j, 3)] += r[at(k, i, 3)] * m[at(k, j, 3)];
  return out;
}

inline double determinant(const std::vector<double>& r) {
  auto e = [&](int i, int j) { return r[at(i, j, 3)]; };
  return e(1, 1) * (e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3)) - e(1, 2) * (e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3)) +
         e(1, 3) * (e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2));
}

}  // namespace bipedkin::testing
