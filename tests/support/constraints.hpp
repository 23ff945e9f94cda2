// What the constraint deliverables must deliver, derived from what the
// constraints are rather than copied from the build's tables: the mount and
// shin joints of each leg are held (their angles constant), and each leg's
// knee and ankle are tied by a linkage (dq(knee) + dq(ankle) = 0, so that
// q(knee) + q(ankle) is constant). Each constraint is a function c(q) of
// the 22 coordinates, one row each, the left leg's first. A
// constraint_jac_* deliverable is the Jacobian of its constraints, d c / dq;
// a constraint_jacdot_* deliverable that Jacobian's time derivative along
// dq.
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/harness.hpp"

namespace bipedkin::testing {

using Coordinates = std::array<double, 22>;
using ConstraintFunction = std::function<double(const Coordinates&)>;

struct ExpectedConstraint {
  std::string entry;
  std::vector<ConstraintFunction> constraints;
  bool rate;  // the Jacobian's time derivative, not the Jacobian
  int rows = static_cast<int>(constraints.size());

  std::string deliverable() const { return entry + "_mex"; }

  // The constraints' values at q.
  std::vector<double> values(const Coordinates& q) const {
    std::vector<double> c;
    for (const ConstraintFunction& f : constraints) c.push_back(f(q));
    return c;
  }

  // d c / dq at q, rows x 22, column-major. The constraints are linear in
  // q: column k is the difference of their values a unit step along q(k)
  // and at q, exactly so for q of small whole numbers.
  std::vector<double> jacobian(Coordinates q) const {
    std::vector<double> j;
    const std::vector<double> here = values(q);
    for (std::size_t k = 0; k < 22; ++k) {
      q[k] += 1.0;
      const std::vector<double> there = values(q);
      q[k] -= 1.0;
      for (std::size_t i = 0; i < there.size(); ++i) j.push_back(there[i] - here[i]);
    }
    return j;
  }

  // What the deliverable returns, whatever the state: the Jacobian, or its
  // rate, the difference of the Jacobian a unit step along every
  // coordinate and at home (zero where the Jacobian is constant).
  std::vector<double> matrix() const {
    Coordinates home{}, moved{};
    moved.fill(1.0);
    std::vector<double> j = jacobian(home);
    if (!rate) return j;
    const std::vector<double> j_moved = jacobian(moved);
    for (std::size_t e = 0; e < j.size(); ++e) j[e] = j_moved[e] - j[e];
    return j;
  }
};

inline void PrintTo(const ExpectedConstraint& c, std::ostream* os) { *os << c.deliverable(); }

inline const std::vector<ExpectedConstraint>& expected_constraints() {
  constexpr int mount = 1, knee = 5, shin = 6, ankle = 7;
  auto held = [](char side, int joint) -> ConstraintFunction {
    return [=](const Coordinates& q) { return q[static_cast<std::size_t>(coordinate(side, joint) - 1)]; };
  };
  auto tied = [](char side) -> ConstraintFunction {
    return [=](const Coordinates& q) {
      return q[static_cast<std::size_t>(coordinate(side, knee) - 1)] +
             q[static_cast<std::size_t>(coordinate(side, ankle) - 1)];
    };
  };
  const std::vector<ConstraintFunction> rigid = {held('l', mount), held('l', shin), held('r', mount), held('r', shin)};
  const std::vector<ConstraintFunction> linkage = {tied('l'), tied('r')};
  static const std::vector<ExpectedConstraint> all = {
      {"constraint_jac_rigid", rigid, false},
      {"constraint_jacdot_rigid", rigid, true},
      {"constraint_jac_linkage", linkage, false},
      {"constraint_jacdot_linkage", linkage, true},
  };
  return all;
}

}  // namespace bipedkin::testing
