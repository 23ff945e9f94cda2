// The parts of the C interface that need only the kinematics: the state's
// coordinates by name, states projected onto the model's constraints, and
// foot placement over many targets (bipedkin.h).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "bipedkin.h"
#include "lib/engine.hpp"
#include "lib/report.hpp"
#include "lib/stance.hpp"
#include "model/names.hpp"
#include "registry/text.hpp"
#include "tables/constraints.hpp"

namespace {

using bipedkin::clib::refuse;
using bipedkin::clib::succeed;
using bipedkin::model::Side;

constexpr std::size_t coordinates = BIPEDKIN_COORDINATES;
constexpr std::size_t state_size = BIPEDKIN_STATE_SIZE;
static_assert(BIPEDKIN_BASE_SIZE == bipedkin::model::base_yaw);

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

// ---------------------------------------------------------------------------
// Many targets over threads

// A target's placement costs about what this many states' evaluations
// cost: the batch's rules for threads apply to n times as many states.
constexpr std::size_t states_per_target = 32;

// work(first, last) over [0, n) in chunks, on up to `threads` threads (the
// calling one among them), each taking the next chunk until none is left.
template <class Work>
void spread(std::size_t n, std::size_t threads, const Work& work) noexcept {
  if (threads <= 1) {
    work(0, n);
    return;
  }
  const std::size_t chunk = std::max<std::size_t>(8, n / (8 * threads));
  const std::size_t chunks = (n + chunk - 1) / chunk;
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t c = next.fetch_add(1); c < chunks; c = next.fetch_add(1)) {
      work(c * chunk, std::min(n, (c + 1) * chunk));
    }
  };
  // A worker that cannot be started (or had no room) leaves its chunks to
  // the others.
  std::unique_ptr<std::thread[]> workers(new (std::nothrow) std::thread[threads - 1]);
  for (std::size_t w = 0; workers != nullptr && w + 1 < threads; ++w) {
    try {
      workers[w] = std::thread(take);
    } catch (...) {
    }
  }
  take();
  for (std::size_t w = 0; workers != nullptr && w + 1 < threads; ++w) {
    if (workers[w].joinable()) workers[w].join();
  }
}

}  // namespace

extern "C" {

bipedkin_status bipedkin_coordinate(const char* name, size_t* index) {
  if (index == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, "nowhere to put the index");
  *index = state_size;
  if (name == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, "no name given");
  const std::string_view wanted(name);
  const auto& names = bipedkin::model::state_names;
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
  return bipedkin::model::state_names[index].text;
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

bipedkin_status bipedkin_stance_ik(const double* base, const double* toe_sole_l, const double* toe_sole_r,
                                   const double* seed, size_t n, double* q, int* ok, unsigned threads) {
  if (n == 0) return succeed();
  if (base == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, "no base poses given");
  if (q == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, "no output for the coordinates given");
  if (ok == nullptr) return refuse(BIPEDKIN_INVALID_ARGUMENT, "no output for the status given");
  if (!fits(n, coordinates)) return refuse(BIPEDKIN_INVALID_ARGUMENT, "too many targets");
  const Span out = span(q, n * coordinates * sizeof(double)), status = span(ok, n * sizeof(int));
  // The seeds may be the output itself: each target reads its seed
  // before it writes its coordinates.
  const struct {
    const char* what;
    Span bytes;
    bool may_be_q;
  } inputs[] = {{"the base poses", span(base, n * BIPEDKIN_BASE_SIZE * sizeof(double)), false},
                {"the left targets", span(toe_sole_l, n * 3 * sizeof(double)), false},
                {"the right targets", span(toe_sole_r, n * 3 * sizeof(double)), false},
                {"the seeds", span(seed, n * coordinates * sizeof(double)), seed == q}};
  if (over(out, status)) return refuse(BIPEDKIN_INVALID_ARGUMENT, "the coordinates' output overlaps the status's");
  for (const auto& in : inputs) {
    if (in.bytes.first == in.bytes.last) continue;
    if (over(status, in.bytes)) return refuse_formatted(BIPEDKIN_INVALID_ARGUMENT, "the status's output overlaps %s", in.what);
    if (!in.may_be_q && over(out, in.bytes)) {
      return refuse_formatted(BIPEDKIN_INVALID_ARGUMENT, "the coordinates' output overlaps %s", in.what);
    }
  }

  const auto work = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      double* qi = q + i * coordinates;
      const double* si = seed != nullptr ? seed + i * coordinates : nullptr;
      // The legs without a target keep the seed's coordinates, or home's.
      if (si == nullptr) {
        std::fill(qi, qi + coordinates, 0.0);
      } else if (si != qi) {
        std::copy(si, si + coordinates, qi);
      }
      std::copy(base + i * BIPEDKIN_BASE_SIZE, base + (i + 1) * BIPEDKIN_BASE_SIZE, qi);
      bool placed = true;
      const double* bi = base + i * BIPEDKIN_BASE_SIZE;
      if (toe_sole_l != nullptr) placed &= bipedkin::clib::stance::place(Side::left, bi, toe_sole_l + 3 * i, si, qi).placed;
      if (toe_sole_r != nullptr) placed &= bipedkin::clib::stance::place(Side::right, bi, toe_sole_r + 3 * i, si, qi).placed;
      ok[i] = placed ? 1 : 0;
    }
  };
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  const std::size_t as_states = n > most / states_per_target ? most : n * states_per_target;
  spread(n, bipedkin::clib::threads_for_states(as_states, threads), work);
  return succeed();
}

}  // extern "C"
