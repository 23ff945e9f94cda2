// What every kinematic deliverable reads and writes, from one table of the
// families: the coordinates of the state each reads (every other leaves
// its result unchanged, bit for bit), whether the right leg's is the left
// leg's function of the exchanged state, the elements it writes (with the
// host's NaN fill, exactly those) and the exact constants among them, and
// where a non-finite coordinate goes (the elements whose defining form
// holds it, and nowhere else).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "registry/rows.hpp"
#include "support/compare.hpp"
#include "support/expected.hpp"
#include "support/geometry.hpp"
#include "support/harness.hpp"

namespace bipedkin::testing {
namespace {

using V = std::vector<double>;
using Coordinates = std::set<int>;       // x(k), 1-based: q(k) is x(k), dq(k) is x(22 + k)
using Elements = std::set<std::size_t>;  // linear, 0-based, column-major
using Constants = std::map<std::size_t, double>;
using geometry::joints_moving_point;
using geometry::joints_turning_frame;

// ---------------------------------------------------------------------------
// The table's terms

// q(4), q(5), q(6).
const Coordinates base_angles = {4, 5, 6};

// The base angles and the coordinates of joints 1 to `last` of the leg.
Coordinates base_angles_and_joints(char side, int last) {
  Coordinates c = base_angles;
  for (int j = 1; j <= last; ++j) c.insert(coordinate(side, j));
  return c;
}

// The coordinates and their rates.
Coordinates with_rates(Coordinates c) {
  for (int k : Coordinates(c)) c.insert(22 + k);
  return c;
}

Elements all_of(std::size_t n) {
  Elements e;
  for (std::size_t i = 0; i < n; ++i) e.insert(i);
  return e;
}

// Columns of a 3x22 Jacobian numbered as the left leg's coordinates: 1 to 6
// the base's, 7 to 14 the leg's joints (on the right leg, the right leg's).
int column_of(char side, int column) { return column <= 6 ? column : coordinate(side, column - 6); }

// Elements of a 3x22 Jacobian: {column, "rows"}, columns as above.
using ColumnRows = std::vector<std::pair<int, std::string>>;
Elements jacobian_elements(char side, const ColumnRows& columns) {
  Elements e;
  for (const auto& [column, rows] : columns)
    for (char r : rows) e.insert(at(r - '0', column_of(side, column), 3));
  return e;
}

// The columns of joints first to last (1-based), as above, with `rows`.
ColumnRows joint_columns(int first, int last, const std::string& rows = "123") {
  ColumnRows c;
  for (int j = first; j <= last; ++j) c.push_back({6 + j, rows});
  return c;
}

ColumnRows operator+(ColumnRows a, const ColumnRows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Exact constants of a 3x22 Jacobian: {row, column as above, value}.
using ConstantList = std::vector<std::tuple<int, int, double>>;
Constants jacobian_constants(char side, const ConstantList& list) {
  Constants c;
  for (const auto& [i, j, value] : list) c[at(i, column_of(side, j), 3)] = value;
  return c;
}

// Whether a deliverable writes its structural zeros, as its row of the list
// says (registry/evaluators.def; that every row says what the tests expect
// is checked below): the columns of the axes through a site Jacobian's
// site, and every row of an angular-velocity Jacobian's columns, zeros
// included. Every other deliverable writes only the elements that are not
// zero in every state.
bool writes_structural_zeros(const KinematicDeliverable& d) {
  const registry::Evaluator* e = registry::find(d.name);
  return e != nullptr && e->written == registry::Written::zeros;
}

// The angular-velocity Jacobians that write their structural zeros: the
// elements each writes and the exact constants among them.
const std::map<std::string, ColumnRows> zero_writing_angjac_writes = {
    {"angjac_world_mount", {{4, "123"}, {5, "123"}, {6, "123"}, {7, "123"}}},
    {"angjac_body_mount", {{4, "123"}, {5, "123"}, {6, "123"}, {7, "13"}}},
    {"angjac_world_hip_abduction", {{4, "123"}, {5, "123"}, {6, "123"}, {7, "123"}, {8, "123"}}},
    {"angjac_body_hip_abduction", {{4, "123"}, {5, "123"}, {6, "123"}, {7, "12"}, {8, "12"}}},
    {"angjac_world_hip_rotation", {{4, "123"}, {5, "123"}, {6, "123"}, {7, "123"}, {8, "123"}, {9, "123"}}},
    {"angjac_body_hip_rotation", {{4, "123"}, {5, "123"}, {6, "123"}, {7, "123"}, {8, "123"}, {9, "12"}}},
};
ConstantList zero_writing_angjac_constants(const std::string& stem) {
  if (stem.starts_with("angjac_world")) return {{1, 4, 1.0}, {2, 4, 0.0}, {3, 4, 0.0}, {1, 5, 0.0}};
  if (stem == "angjac_body_mount") return {{3, 6, 0.0}, {1, 7, 0.0}, {3, 7, 1.0}};
  if (stem == "angjac_body_hip_abduction") return {{1, 6, 0.0}, {1, 7, 1.0}, {2, 7, 0.0}, {1, 8, 1.0}, {2, 8, 0.0}};
  return {{1, 7, 0.0}, {1, 8, 0.0}, {1, 9, 1.0}, {2, 9, 0.0}};  // angjac_body_hip_rotation
}
std::string stem(const KinematicDeliverable& d) { return d.family + "_" + d.site; }

// The leg joints whose columns a site Jacobian or its rate writes: 1 to
// this one. The joints that move the site; and where the deliverable writes
// its structural zeros (the mount and hip abduction sites, which no joint
// moves) the joints that turn the site's frame, whose axis passes through
// the site: exact zeros.
int written_joint_columns(const KinematicDeliverable& d) {
  return writes_structural_zeros(d) ? joints_turning_frame(d.site) : joints_moving_point(d.site);
}

// The elements of a deliverable that are not zero at some of 20 random
// states: what a family that writes every element not zero in every state
// must write, found from its values, not from its formulas.
Elements nonzero_somewhere(const std::string& name) {
  Elements e;
  on_random_states(77, 20, 3.0, [&](const StateVector& x) {
    const V r = eval(name, x);
    for (std::size_t i = 0; i < r.size(); ++i)
      if (r[i] != 0.0) e.insert(i);
  });
  return e;
}

// The coordinates before the frame's own group: the base angles and the
// joints before it.
Coordinates before_own_group(const KinematicDeliverable& d) {
  return base_angles_and_joints(d.side, geometry::own_axis(d.site).first_joint - 1);
}

// ---------------------------------------------------------------------------
// The table

using Reads = std::function<Coordinates(const KinematicDeliverable&)>;
using Writes = std::function<Elements(const KinematicDeliverable&)>;
using ExactConstants = std::function<Constants(const KinematicDeliverable&)>;
using Reaches = std::function<std::optional<Elements>(const KinematicDeliverable&, int k)>;

struct Family {
  std::string name;
  // The coordinates a deliverable reads.
  Reads reads;
  // The elements it writes, and the exact constants among them.
  Writes writes;
  ExactConstants constants = [](const KinematicDeliverable&) { return Constants{}; };
  // The elements a non-finite x(k) reaches, where the family's defining
  // form pins them down; nothing where only the bounds of the test apply.
  Reaches reaches = [](const KinematicDeliverable&, int) { return std::nullopt; };
  // The right leg's deliverable at the state with the legs exchanged gives
  // the left leg's result (a Jacobian's leg columns exchanged).
  bool legs_alike = false;
  // A coordinate that changes no element, and that `reaches` says nothing
  // of, reaches none. Not so where the defining form passes a vector
  // through the frame's rotation and back (omega_world = R omega_body, a
  // world Jacobian column R (R^T a)): it holds every angle of the chain,
  // the last joint's too, which changes nothing.
  bool reaches_only_what_changes = true;
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

std::vector<Family> families() {
  std::vector<Family> out;

  // Positions: the base position and angles and the joints that move the
  // point.
  out.push_back({
      .name = "pos",
      .reads = [](const KinematicDeliverable& d) {
        Coordinates c = base_angles_and_joints(d.side, joints_moving_point(d.site));
        c.insert({1, 2, 3});
        return c;
      },
      .writes = [](const KinematicDeliverable&) { return all_of(3); },
      // x, y, z of the base go to x, y, z; the roll turns y and z; the
      // pitch, the yaw and the joints that move the point reach all three.
      .reaches = [](const KinematicDeliverable& d, int k) -> std::optional<Elements> {
        if (k <= 3) return Elements{static_cast<std::size_t>(k - 1)};
        if (k == 4) return Elements{1, 2};
        if (k <= 6) return all_of(3);
        for (int j = 1; j <= joints_moving_point(d.site); ++j)
          if (k == coordinate(d.side, j)) return all_of(3);
        return Elements{};
      },
  });

  // Rotations: the base angles and the joints that turn the frame. The roll
  // never reaches the first row (Rx leaves it alone); a joint that turns the
  // frame about the frame's own axis never reaches that axis's column.
  out.push_back({
      .name = "rot",
      .reads = [](const KinematicDeliverable& d) { return base_angles_and_joints(d.side, joints_turning_frame(d.site)); },
      .writes = [](const KinematicDeliverable&) { return all_of(9); },
      .reaches = [](const KinematicDeliverable& d, int k) -> std::optional<Elements> {
        if (k == 4) return Elements{1, 2, 4, 5, 7, 8};
        if (k == 5 || k == 6) return all_of(9);
        const geometry::OwnAxis own = geometry::own_axis(d.site);
        for (int j = 1; j <= joints_turning_frame(d.site); ++j) {
          if (k != coordinate(d.side, j)) continue;
          if (j < own.first_joint || j > own.last_joint) return all_of(9);
          Elements e = all_of(9);
          for (int i = 1; i <= 3; ++i) e.erase(at(i, own.column, 3));
          return e;
        }
        return Elements{};
      },
      .legs_alike = true,
  });

  // Angular velocities: the base angles, the joints that turn the frame and
  // their rates. The defining forms R^T and R hold every angle of the chain:
  // the roll reaches all three elements.
  for (const char* name : {"omega_world", "omega_body"}) {
    out.push_back({
        .name = name,
        .reads = [](const KinematicDeliverable& d) {
          return with_rates(base_angles_and_joints(d.side, joints_turning_frame(d.site)));
        },
        .writes = [](const KinematicDeliverable&) { return all_of(3); },
        .reaches = [](const KinematicDeliverable&, int k) -> std::optional<Elements> {
          if (k == 4) return all_of(3);
          return std::nullopt;
        },
        .legs_alike = true,
        .reaches_only_what_changes = std::string(name) == "omega_body",
    });
  }

  // Angular-velocity Jacobians: the base angles and the joints that turn
  // the frame. One that leaves its structural zeros to the zero fill writes,
  // of a world Jacobian, the roll axis's one and the pitch axis's rows 2 and
  // 3 (it turns about x first); of a body Jacobian, only the third row of
  // the parallel joints' columns (the frame's z, a constant one) and the
  // first two of the hip rotation's (perpendicular to z).
  for (const char* name : {"angjac_world", "angjac_body"}) {
    const bool world = std::string(name) == "angjac_world";
    out.push_back({
        .name = name,
        .reads = [](const KinematicDeliverable& d) { return base_angles_and_joints(d.side, joints_turning_frame(d.site)); },
        .writes = [world](const KinematicDeliverable& d) {
          const int n = joints_turning_frame(d.site);
          if (writes_structural_zeros(d)) return jacobian_elements(d.side, zero_writing_angjac_writes.at(stem(d)));
          if (world) return jacobian_elements(d.side, ColumnRows{{4, "1"}, {5, "23"}, {6, "123"}} + joint_columns(1, n));
          return jacobian_elements(d.side, ColumnRows{{4, "123"}, {5, "123"}, {6, "123"}} + joint_columns(1, 2) +
                                               joint_columns(3, 3, "12") + joint_columns(4, n, "3"));
        },
        .constants = [world](const KinematicDeliverable& d) {
          if (writes_structural_zeros(d)) return jacobian_constants(d.side, zero_writing_angjac_constants(stem(d)));
          if (world) return jacobian_constants(d.side, {{1, 4, 1.0}});
          ConstantList ones;
          for (int j = 4; j <= joints_turning_frame(d.site); ++j) ones.push_back({3, 6 + j, 1.0});
          return jacobian_constants(d.side, ones);
        },
        // Where it writes its structural zeros, the roll reaches every
        // written element but the constants.
        .reaches = [](const KinematicDeliverable& d, int k) -> std::optional<Elements> {
          if (!writes_structural_zeros(d) || k != 4) return std::nullopt;
          Elements e = jacobian_elements(d.side, zero_writing_angjac_writes.at(stem(d)));
          for (const auto& [i, j, value] : zero_writing_angjac_constants(stem(d))) e.erase(at(i, column_of(d.side, j), 3));
          return e;
        },
        .legs_alike = true,
        .reaches_only_what_changes = false,
    });
  }

  // Site Jacobians: the base angles and the joints that move the site. The
  // base position's columns are the identity; the roll's first row is zero.
  out.push_back({
      .name = "jac",
      .reads = [](const KinematicDeliverable& d) { return base_angles_and_joints(d.side, joints_moving_point(d.site)); },
      .writes = [](const KinematicDeliverable& d) {
        return jacobian_elements(d.side, ColumnRows{{1, "1"}, {2, "2"}, {3, "3"}, {4, "23"}, {5, "123"}, {6, "123"}} +
                                             joint_columns(1, written_joint_columns(d)));
      },
      .constants = [](const KinematicDeliverable& d) {
        ConstantList c = {{1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}};
        for (int j = joints_moving_point(d.site) + 1; j <= written_joint_columns(d); ++j)
          for (int i = 1; i <= 3; ++i) c.push_back({i, 6 + j, 0.0});
        return jacobian_constants(d.side, c);
      },
  });

  // Their rates: the same coordinates and their rates; the base position's
  // columns, constant, have none.
  out.push_back({
      .name = "jacdot",
      .reads = [](const KinematicDeliverable& d) {
        return with_rates(base_angles_and_joints(d.side, joints_moving_point(d.site)));
      },
      .writes = [](const KinematicDeliverable& d) {
        return jacobian_elements(d.side, ColumnRows{{4, "23"}, {5, "123"}, {6, "123"}} +
                                             joint_columns(1, written_joint_columns(d)));
      },
      .constants = [](const KinematicDeliverable& d) {
        ConstantList c;
        for (int j = joints_moving_point(d.site) + 1; j <= written_joint_columns(d); ++j)
          for (int i = 1; i <= 3; ++i) c.push_back({i, 6 + j, 0.0});
        return jacobian_constants(d.side, c);
      },
  });

  // The motion along the rates writes every element that is not zero in
  // every state. A site's velocity reads the base's rates and the angles
  // and rates that move the point; its acceleration at ddq = 0 the same but
  // the base's linear rates.
  out.push_back({
      .name = "vel",
      .reads = [](const KinematicDeliverable& d) {
        Coordinates c = with_rates(base_angles_and_joints(d.side, joints_moving_point(d.site)));
        c.insert({23, 24, 25});
        return c;
      },
      .writes = [](const KinematicDeliverable&) { return all_of(3); },
  });
  out.push_back({
      .name = "accbias",
      .reads = [](const KinematicDeliverable& d) {
        return with_rates(base_angles_and_joints(d.side, joints_moving_point(d.site)));
      },
      .writes = [](const KinematicDeliverable&) { return all_of(3); },
  });

  // The rate of a world axis is the angular velocity before it crossed with
  // it: the world rates and the world bias read no angle of the frame's own
  // group (its turn moves none of the chain's axes); the body forms, taken
  // through the frame, read every angle of it, the base roll too, which
  // turns the frame and its axes alike and so changes no body element.
  out.push_back({
      .name = "angjacdot_world",
      .reads = [](const KinematicDeliverable& d) { return with_rates(before_own_group(d)); },
      .writes = [](const KinematicDeliverable& d) { return nonzero_somewhere(d.name); },
      .legs_alike = true,
  });
  out.push_back({
      .name = "angjacdot_body",
      .reads = [](const KinematicDeliverable& d) {
        return with_rates(base_angles_and_joints(d.side, joints_turning_frame(d.site)));
      },
      .writes = [](const KinematicDeliverable& d) { return nonzero_somewhere(d.name); },
      .legs_alike = true,
      .reaches_only_what_changes = false,
  });
  out.push_back({
      .name = "alphabias_world",
      .reads = [](const KinematicDeliverable& d) {
        Coordinates c = with_rates(base_angles_and_joints(d.side, joints_turning_frame(d.site)));
        for (int j = geometry::own_axis(d.site).first_joint; j <= joints_turning_frame(d.site); ++j)
          c.erase(coordinate(d.side, j));
        return c;
      },
      .writes = [](const KinematicDeliverable&) { return all_of(3); },
      .legs_alike = true,
  });
  out.push_back({
      .name = "alphabias_body",
      .reads = [](const KinematicDeliverable& d) {
        return with_rates(base_angles_and_joints(d.side, joints_turning_frame(d.site)));
      },
      .writes = [](const KinematicDeliverable&) { return all_of(3); },
      .legs_alike = true,
      .reaches_only_what_changes = false,
  });
  return out;
}

// ---------------------------------------------------------------------------
// The tests

class FamilyTable : public ::testing::TestWithParam<Family> {
 protected:
  // Every deliverable of the family, from the tests' own list.
  std::vector<KinematicDeliverable> deliverables() const {
    std::vector<KinematicDeliverable> d = kinematic_deliverables(GetParam().name);
    EXPECT_FALSE(d.empty()) << "no deliverable of the family " << GetParam().name;
    return d;
  }
};

std::string describe(const Elements& elements, std::size_t size) {
  std::ostringstream s;
  for (std::size_t e : elements) s << ' ' << element_name(e, size);
  return s.str();
}

// Equal sets, or the elements that differ, for messages.
::testing::AssertionResult same_elements(const Elements& actual, const Elements& expected, std::size_t size) {
  if (actual == expected) return ::testing::AssertionSuccess();
  Elements extra, missing;
  for (std::size_t e : actual)
    if (!expected.contains(e)) extra.insert(e);
  for (std::size_t e : expected)
    if (!actual.contains(e)) missing.insert(e);
  auto failure = ::testing::AssertionFailure();
  if (!extra.empty()) failure << "not expected:" << describe(extra, size) << ". ";
  if (!missing.empty()) failure << "missing:" << describe(missing, size) << ".";
  return failure;
}

// The left leg's Jacobian columns exchanged with the right leg's.
V swap_leg_columns(V m) {
  for (int j = 7; j <= 14; ++j)
    for (int i = 1; i <= 3; ++i) std::swap(m[at(i, j, 3)], m[at(i, j + 8, 3)]);
  return m;
}

// f(d, x, rng) for every deliverable of `list` at each of ten random states
// drawn from one generator seeded with `seed`.
template <class F>
void on_random_states(const std::vector<KinematicDeliverable>& list, std::uint64_t seed, F&& f) {
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 10; ++trial) {
    const StateVector x = random_state(rng, 3.0);
    for (const KinematicDeliverable& d : list) f(d, x, rng);
  }
}

// Bit for bit: with every coordinate but those it reads drawn anew, the
// result does not change; and where the legs are alike, the right leg's
// result at the exchanged state is the left leg's.
TEST_P(FamilyTable, ReadsOnlyItsCoordinatesAndTheLegsAreAlike) {
  const Family& family = GetParam();
  on_random_states(deliverables(), 55, [&](const KinematicDeliverable& d, const StateVector& x, std::mt19937_64& rng) {
    const Coordinates reads = family.reads(d);
    const V r = eval(d.name, x);
    StateVector y = random_state(rng, 3.0);
    for (int k : reads) y[static_cast<std::size_t>(k - 1)] = x[static_cast<std::size_t>(k - 1)];
    if (!identical(eval(d.name, y), r)) {
      // Name the coordinates that change it, one at a time.
      std::ostringstream read;
      for (int k = 1; k <= 44; ++k) {
        if (reads.contains(k)) continue;
        StateVector z = x;
        z[static_cast<std::size_t>(k - 1)] = y[static_cast<std::size_t>(k - 1)];
        if (!identical(eval(d.name, z), r)) read << " x(" << k << ")";
      }
      ADD_FAILURE() << d.name << " reads coordinates it should not:" << read.str();
    }
    if (family.legs_alike && d.side == 'l') {
      const std::string right = d.name.substr(0, d.name.size() - 1) + "r";
      const V mirrored = eval(right, swap_legs(x));
      EXPECT_TRUE(identical(r.size() == 66 ? swap_leg_columns(mirrored) : mirrored, r))
          << right << " at the exchanged state against " << d.name;
    }
  });
}

// With the host's NaN fill, exactly the expected elements are written; the
// written elements that are zero are the exact zeros among the constants,
// every constant has its value, and every other element is the zero fill.
TEST_P(FamilyTable, WritesExactlyItsElementsAndItsConstantsExactly) {
  const Family& family = GetParam();
  on_random_states(deliverables(), 92, [&](const KinematicDeliverable& d, const StateVector& x, std::mt19937_64&) {
    const Elements writes = family.writes(d);
    const Constants constants = family.constants(d);
    const V r = eval(d.name, x);
    const std::vector<std::size_t> written = written_elements(d.name, x);
    EXPECT_TRUE(same_elements(Elements(written.begin(), written.end()), writes, r.size())) << d.name << " writes";
    Elements zeros, constant_zeros;
    for (std::size_t e : written) {
      if (r[e] == 0.0) zeros.insert(e);
    }
    for (const auto& [e, value] : constants) {
      EXPECT_TRUE(writes.contains(e)) << d.name << ": the constant " << element_name(e, r.size()) << " is not written";
      EXPECT_EQ(r[e], value) << d.name << " element " << element_name(e, r.size());
      if (value == 0.0) constant_zeros.insert(e);
    }
    EXPECT_TRUE(same_elements(zeros, constant_zeros, r.size())) << d.name << " writes exact zeros";
    for (std::size_t e = 0; e < r.size(); ++e) {
      if (!writes.contains(e)) {
        EXPECT_EQ(r[e], 0.0) << d.name << " element " << element_name(e, r.size());
      }
    }
  });
}

// x(k) set to NaN or an infinity reaches (as NaN, for an angle or for NaN):
// where the family pins them down, exactly those elements; always every
// element that changes with x(k), and only written ones; nothing when x(k)
// is not read, nor, where the family says so, when no element changes with
// it. Every element it does not reach keeps its value bit for bit, and the
// constants theirs.
TEST_P(FamilyTable, ANonFiniteCoordinateReachesExactlyTheElementsThatHoldIt) {
  const Family& family = GetParam();
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937_64 rng(93);
  const StateVector x = random_state(rng, 3.0);
  for (const KinematicDeliverable& d : deliverables()) {
    const Coordinates reads = family.reads(d);
    const Elements writes = family.writes(d);
    const Constants constants = family.constants(d);
    const V r = eval(d.name, x);
    for (int k = 1; k <= 44; ++k) {
      StateVector moved = x;
      moved[static_cast<std::size_t>(k - 1)] += 0.25;
      const V m = eval(d.name, moved);
      Elements changes;
      for (std::size_t e = 0; e < r.size(); ++e)
        if (m[e] != r[e]) changes.insert(e);
      const std::optional<Elements> pinned = family.reaches(d, k);
      for (const double bad : {std::nan(""), inf, -inf}) {
        std::ostringstream what;
        what << d.name << " at x(" << k << ") = " << bad;
        SCOPED_TRACE(what.str());
        StateVector y = x;
        y[static_cast<std::size_t>(k - 1)] = bad;
        const V b = eval(d.name, y);
        Elements reached;
        for (std::size_t e = 0; e < b.size(); ++e)
          if (!std::isfinite(b[e])) reached.insert(e);
        if (pinned) {
          EXPECT_TRUE(same_elements(reached, *pinned, b.size())) << "the elements reached";
        }
        for (std::size_t e : changes) {
          EXPECT_TRUE(reached.contains(e)) << "element " << element_name(e, b.size()) << " changes with x(" << k
                                           << ") but is " << b[e];
        }
        if (!reads.contains(k) || (family.reaches_only_what_changes && !pinned && changes.empty())) {
          EXPECT_TRUE(reached.empty()) << "reached:" << describe(reached, b.size());
        }
        for (std::size_t e = 0; e < b.size(); ++e) {
          if (reached.contains(e)) {
            EXPECT_TRUE(writes.contains(e)) << "reached the unwritten element " << element_name(e, b.size());
            if (std::isnan(bad) || (k >= 4 && k <= 22)) {
              EXPECT_TRUE(std::isnan(b[e])) << "element " << element_name(e, b.size()) << " is " << b[e];
            }
          } else {
            EXPECT_TRUE(identical({b[e]}, {r[e]})) << "element " << element_name(e, b.size());
          }
        }
        for (const auto& [e, value] : constants) EXPECT_EQ(b[e], value) << "element " << element_name(e, b.size());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyTable, ::testing::ValuesIn(families()),
                         [](const auto& info) { return info.param.name; });

// The rows of the list that say they write their structural zeros are the
// ones the tests expect to (support/expected.hpp), every other says it
// leaves them: the family table above takes what each deliverable writes
// from its row, and a row that said otherwise would change what its
// kernel writes, and what the table expects, alike.
TEST(FamilyRows, WriteTheirStructuralZerosWhereTheTestsExpect) {
  const std::vector<std::string> expected = zero_writing_deliverables();
  for (const registry::Evaluator& e : registry::evaluators) {
    const bool listed = std::find(expected.begin(), expected.end(), e.name) != expected.end();
    EXPECT_EQ(e.written == registry::Written::zeros, listed) << e.name;
  }
}

}  // namespace
}  // namespace bipedkin::testing
