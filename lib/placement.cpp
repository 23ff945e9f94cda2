// The parts of the C interface that need only the kinematics: the state's
// coordinates by name (bipedkin.h).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "bipedkin.h"
#include "lib/report.hpp"
#include "model/names.hpp"
#include "registry/text.hpp"

namespace {

using bipedkin::clib::refuse;
using bipedkin::clib::succeed;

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

}  // extern "C"
