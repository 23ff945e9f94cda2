// The parts of the C interface that need only the kinematics: the state's
// coordinates by name and states projected onto the model's constraints
// (bipedkin.h).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "bipedkin.h"
#include "lib/report.hpp"
#include "model/names.hpp"
#include "registry/text.hpp"
#include "tables/constraints.hpp"

namespace {

using bipedkin::clib::refuse;
using bipedkin::clib::succeed;
using bipedkin::model::Side;

constexpr std::size_t coordinates = BIPEDKIN_COORDINATES;
constexpr std::size_t state_size = BIPEDKIN_STATE_SIZE;

// A refusal whose message is formatted: the text is cut at the last
// failure's buffer, and nothing is allocated.
template <class... Args>
bipedkin_status refuse_formatted(bipedkin_status status, const char* format, Args... args) noexcept {
  char text[512];
  const int written = std::snprintf(text, sizeof text, format, args...);
  return refuse(status, std::string_view(text, written < 0 ? 0 : std::min<std::size_t>(written, sizeof text - 1)));
}

// The bytes [first, last) of an argument, for the checks that outputs lie
// apart from everything else a call touches.
struct Span {
  std::uintptr_t first, last;
};
Span span(const void* p, std::size_t bytes) noexcept {
  const auto first = reinterpret_cast<std::uintptr_t>(p);
  return {first, p == nullptr ? first : first + bytes};
}
bool over(Span a, Span b) noexcept { return a.first < b.last && b.first < a.last; }

// Whether n items of `each` doubles fit in memory's addresses.
bool fits(std::size_t n, std::size_t each) noexcept {
  return n <= std::numeric_limits<std::size_t>::max() / (each * sizeof(double));
}

// ---------------------------------------------------------------------------
// The constraints, from the model's own tables of their Jacobians: each
// rigid row holds one coordinate at zero; each linkage row ties two, the
// first kept and the second set to its opposite.

template <const auto& Table, int Rows>
constexpr auto columns_of_row(int row) {
  std::array<std::size_t, 2> found{};
  std::size_t count = 0;
  for (std::size_t c = 0; c < coordinates; ++c) {
    if (Table[static_cast<std::size_t>(row) + Rows * c] != 0) found[count++] = c;
  }
  return std::pair{found, count};
}

constexpr int rigid_rows = static_cast<int>(bipedkin::tables::rigid_jacobian.size() / coordinates);
constexpr int linkage_rows = static_cast<int>(bipedkin::tables::linkage_jacobian.size() / coordinates);

constexpr auto rigid = [] {
  std::array<std::size_t, rigid_rows> held{};
  for (int r = 0; r < rigid_rows; ++r) {
    const auto [c, count] = columns_of_row<bipedkin::tables::rigid_jacobian, rigid_rows>(r);
    held[r] = count == 1 ? c[0] : coordinates;  // past the state: the check below fails
  }
  return held;
}();

struct Linked {
  std::size_t kept, set;
};
constexpr auto linkages = [] {
  std::array<Linked, linkage_rows> pairs{};
  for (int r = 0; r < linkage_rows; ++r) {
    const auto [c, count] = columns_of_row<bipedkin::tables::linkage_jacobian, linkage_rows>(r);
    pairs[r] = count == 2 ? Linked{c[0], c[1]} : Linked{coordinates, coordinates};
  }
  return pairs;
}();

static_assert(std::ranges::all_of(rigid, [](std::size_t c) { return c < coordinates; }),
              "each rigid constraint holds one coordinate");
static_assert([] {
  using bipedkin::model::coordinate;
  using bipedkin::model::Joint;
  for (const Linked& l : linkages) {
    const bool left = l.kept + 1 == static_cast<std::size_t>(coordinate(Side::left, Joint::knee)) &&
                      l.set + 1 == static_cast<std::size_t>(coordinate(Side::left, Joint::ankle));
    const bool right = l.kept + 1 == static_cast<std::size_t>(coordinate(Side::right, Joint::knee)) &&
                       l.set + 1 == static_cast<std::size_t>(coordinate(Side::right, Joint::ankle));
    if (!left && !right) return false;
  }
  return true;
}(), "each linkage keeps its knee and sets its ankle, as bipedkin_project documents");

// One state onto the constraints, in place; q and dq alike. The ankle is
// 0 - knee, not -knee, so that a knee at +0 gives an ankle at +0.
void project_state(double* x) noexcept {
  for (const std::size_t offset : {std::size_t{0}, coordinates}) {
    for (const std::size_t c : rigid) x[offset + c] = 0.0;
    for (const Linked& l : linkages) x[offset + l.set] = 0.0 - x[offset + l.kept];
  }
}

}  // namespace

extern "C" {

bipedkin_status bipedkin_coordinate(const char* name, size_t* index) {
  if (index == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, "nowhere to put the index");
  *index = state_size;
  if (name == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, "no name given");
  const std::string_view wanted(name);
  const auto& names = bipedkin::model::coordinate_names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].view() == wanted) {
      *index = i;
      return succeed();
    }
  }
  std::array<std::string_view, state_size> all{};
  for (std::size_t i = 0; i < names.size(); ++i) all[i] = names[i].view();
  const auto near = bipedkin::registry::closest_names<3>(wanted, all);
  const std::string_view shown = bipedkin::registry::shown_part(wanted);
  return refuse_formatted(BIPEDKIN_UNKNOWN_NAME, "no coordinate named '%.*s%s' (the closest are %.*s, %.*s, %.*s)",
                          static_cast<int>(shown.size()), shown.data(), shown.size() < wanted.size() ? "..." : "",
                          static_cast<int>(near[0].size()), near[0].data(), static_cast<int>(near[1].size()),
                          near[1].data(), static_cast<int>(near[2].size()), near[2].data());
}

const char* bipedkin_coordinate_name(size_t index) {
  if (index >= state_size) {
    refuse_formatted(BIPEDKIN_INVALID_ARGUMENT, "no coordinate at index %zu (the state's indices are 0 to %zu)", index,
                     state_size - 1);
    return nullptr;
  }
  succeed();
  return bipedkin::model::coordinate_names[index].text;
}

bipedkin_status bipedkin_project(const double* x, size_t n, double* out) {
  if (n == 0) return succeed();
  if (x == nullptr || out == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, x == nullptr ? "no states given" : "no output given");
  if (!fits(n, state_size)) return refuse(BIPEDKIN_INVALID_ARGUMENT, "too many states");
  const std::size_t bytes = n * state_size * sizeof(double);
  if (out != x && over(span(x, bytes), span(out, bytes))) {
    return refuse(BIPEDKIN_INVALID_ARGUMENT, "the output overlaps the states without being them");
  }
  for (std::size_t s = 0; s < n; ++s) {
    double* y = out + s * state_size;
    if (out != x) std::memcpy(y, x + s * state_size, state_size * sizeof(double));
    project_state(y);
  }
  return succeed();
}

}  // extern "C"
