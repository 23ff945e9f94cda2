#include "viewer/motion.hpp"

#include <bipedkin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "model/names.hpp"
#include "model/sole.hpp"
#include "tables/actuators.hpp"
#include "viewer/output_file.hpp"

// The page template, made by the build (viewer/CMakeLists.txt), as bytes of
// read-only data.
#ifdef BIPEDKIN_VIEW_TEMPLATE
asm(".pushsection .rodata.bipedkin_view_template,\"a\"\n"
    ".global bipedkin_view_template_begin\n"
    ".hidden bipedkin_view_template_begin\n"
    "bipedkin_view_template_begin:\n"
    ".incbin \"" BIPEDKIN_VIEW_TEMPLATE "\"\n"
    ".global bipedkin_view_template_end\n"
    ".hidden bipedkin_view_template_end\n"
    "bipedkin_view_template_end:\n"
    ".popsection\n");
extern "C" __attribute__((visibility("hidden"))) const char bipedkin_view_template_begin[];
extern "C" __attribute__((visibility("hidden"))) const char bipedkin_view_template_end[];
#endif

namespace bipedkin::viewer {
namespace {

constexpr std::size_t coordinates = BIPEDKIN_COORDINATES;
constexpr std::size_t state_size = BIPEDKIN_STATE_SIZE;
constexpr char sides[] = {'l', 'r'};

// States evaluated at a time: the evaluators' results for a block are held
// at once (1.6 kB a state), the page's numbers for every state.
constexpr std::size_t block_states = 4096;

// What a page draws of each leg: the chain's sites, and the frames, every
// site that has a rotation evaluator (all but the toe, whose frame
// rot_toe_sole gives at the sole point).
struct Drawn {
  std::vector<std::string> sites;
  std::vector<std::string> frames;

  Drawn() : sites(leg_sites()) {
    for (const std::string& site : sites) {
      const bipedkin_evaluator* e = nullptr;
      if (bipedkin_find(("rot_" + site + "_l").c_str(), &e) == BIPEDKIN_OK) frames.push_back(site);
    }
  }

  std::size_t side_size() const { return 3 * sites.size() + 4 * frames.size(); }
  std::size_t stride() const { return coordinates + 2 * side_size(); }
};

// The unit quaternion (x, y, z, w) of a rotation matrix stored column-major,
// from its largest diagonal term (Shepperd).
std::array<double, 4> quaternion(const double* m) {
  auto r = [m](int i, int j) { return m[i + 3 * j]; };
  const double t = r(0, 0) + r(1, 1) + r(2, 2);
  if (t > 0.0) {
    const double s = std::sqrt(t + 1.0) * 2.0;
    return {(r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s, 0.25 * s};
  }
  if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    const double s = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0;
    return {0.25 * s, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s, (r(2, 1) - r(1, 2)) / s};
  }
  if (r(1, 1) > r(2, 2)) {
    const double s = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0;
    return {(r(0, 1) + r(1, 0)) / s, 0.25 * s, (r(1, 2) + r(2, 1)) / s, (r(0, 2) - r(2, 0)) / s};
  }
  const double s = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0;
  return {(r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, 0.25 * s, (r(1, 0) - r(0, 1)) / s};
}

// What a page holds per state besides q and the legs: the rates, the joint
// torques when the motion carries inputs, each foot's wrench when it
// carries one.
struct Extras {
  bool torques = false;
  std::array<bool, 2> wrenches{};

  explicit Extras(const MotionOptions& options)
      : torques(!options.inputs.empty()), wrenches{!options.wrenches[0].empty(), !options.wrenches[1].empty()} {}

  std::size_t size() const {
    return coordinates + (torques ? actuators : 0) + wrench_size * (wrenches[0] + wrenches[1]);
  }
};

// Per state: q, then per side every site's position and every frame's
// quaternion, then dq, the joint torques B u (in the actuators' order) and
// each foot's force and moment, as float32; the states kept, every k-th.
// A state with a site value that is not finite has all its site values
// NaN: the page does not draw it. The positions and rotations of both legs
// are one set of evaluators, evaluated a block of states at a time.
std::vector<float> packed(const double* x, std::size_t n, std::size_t every, const Drawn& drawn,
                          const MotionOptions& options) {
  std::vector<const bipedkin_evaluator*> members;
  std::vector<bool> is_rotation;
  for (const char side : sides) {
    for (const auto& [prefix, names] : {std::pair{"pos_", &drawn.sites}, std::pair{"rot_", &drawn.frames}}) {
      for (const std::string& site : *names) {
        const std::string name = prefix + site + "_" + side;
        const bipedkin_evaluator* e = nullptr;
        if (bipedkin_find(name.c_str(), &e) != BIPEDKIN_OK) throw std::runtime_error(bipedkin_last_error());
        members.push_back(e);
        is_rotation.push_back(*prefix == 'r');
      }
    }
  }
  const Extras extras(options);
  const std::size_t legs = drawn.stride();
  const std::size_t stride = legs + extras.size();
  const std::size_t kept = (n + every - 1) / every;
  std::vector<float> out(stride * kept);
  // Each member's results for a block, room for a rotation's 9 doubles a
  // state; the block's states, gathered when not every state is kept.
  std::vector<double> results(9 * block_states * members.size());
  std::vector<double*> outs(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) outs[i] = results.data() + i * 9 * block_states;
  std::vector<double> gathered(every > 1 ? state_size * block_states : 0);
  for (std::size_t first = 0; first < kept; first += block_states) {
    const std::size_t m = std::min(block_states, kept - first);
    const double* states = x + first * state_size;
    if (every > 1) {
      for (std::size_t k = 0; k < m; ++k) {
        std::copy_n(x + (first + k) * every * state_size, state_size, gathered.data() + k * state_size);
      }
      states = gathered.data();
    }
    if (bipedkin_eval_many(members.data(), members.size(), states, m, outs.data(), BIPEDKIN_ZERO_FILL, 0) !=
        BIPEDKIN_OK) {
      throw std::runtime_error(bipedkin_last_error());
    }
    for (std::size_t k = 0; k < m; ++k) {
      float* row = out.data() + (first + k) * stride;
      const std::size_t source = (first + k) * every;
      const double* state = states + k * state_size;
      for (std::size_t i = 0; i < coordinates; ++i) row[i] = static_cast<float>(state[i]);
      float* at = row + coordinates;
      bool finite = true;
      for (std::size_t i = 0; i < members.size(); ++i) {
        const double* value = outs[i] + k * (is_rotation[i] ? 9 : 3);
        finite = finite && std::all_of(value, value + (is_rotation[i] ? 9 : 3), [](double v) { return std::isfinite(v); });
        if (is_rotation[i]) {
          for (const double c : quaternion(value)) *at++ = static_cast<float>(c);
        } else {
          for (std::size_t c = 0; c < 3; ++c) *at++ = static_cast<float>(value[c]);
        }
      }
      if (!finite) std::fill(row + coordinates, row + legs, std::numeric_limits<float>::quiet_NaN());
      for (std::size_t i = 0; i < coordinates; ++i) *at++ = static_cast<float>(state[coordinates + i]);
      if (extras.torques) {
        const double* u = options.inputs.data() + source * actuators;
        for (std::size_t a = 0; a < actuators; ++a) {
          *at++ = static_cast<float>(tables::actuator(static_cast<int>(a) + 1).factor * u[a]);
        }
      }
      for (std::size_t s = 0; s < 2; ++s) {
        if (extras.wrenches[s]) at = std::copy_n(options.wrenches[s].data() + source * wrench_size, wrench_size, at);
      }
    }
  }
  return out;
}

// The numbers' bytes, little-endian float32, in base64.
std::string base64(const std::vector<float>& values) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes;
  bytes.reserve(4 * values.size());
  for (float v : values) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(u >> (8 * b)));
  }
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t w = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += digits[(w >> (6 * k)) & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t w = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += digits[(w >> 18) & 63];
    out += digits[(w >> 12) & 63];
    out += rest == 2 ? digits[(w >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<') {
      // '<' too, so that no text can end the script element the JSON is in.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

template <class Names>
std::string json_names(const Names& names) {
  std::string out = "[";
  for (const auto& name : names) {
    if (out.size() > 1) out += ',';
    out += json_string(name);
  }
  return out + "]";
}

std::string number_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The shortest text that reads back as v.
std::string shortest(double v) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, v).ptr};
}

// The motion's description, which the page reads before its numbers: what
// each state's row holds, how many states the page keeps of how many, and
// what the page draws them with.
std::string description(std::size_t n, std::size_t every, const Drawn& drawn, const MotionOptions& options) {
  const std::size_t kept = (n + every - 1) / every;
  std::string meta = "{\"format\":\"bipedkin-motion-1\",\"dt\":" + number_text(options.dt) +
                     ",\"states\":" + std::to_string(kept) + ",\"coordinates\":" + std::to_string(coordinates) +
                     ",\"sides\":[\"l\",\"r\"],\"sites\":" + json_names(drawn.sites) +
                     ",\"frames\":" + json_names(drawn.frames) + ",\"of\":" + std::to_string(n) +
                     ",\"every\":" + std::to_string(every) + ",\"names\":" + json_names(model::coordinate_names) +
                     ",\"sole\":{\"length\":" + shortest(model::sole::length) +
                     ",\"width\":" + shortest(model::sole::width) + "}";
  if (!options.inputs.empty()) {
    std::vector<std::string_view> driven;
    for (int a = 1; a <= static_cast<int>(actuators); ++a) {
      driven.push_back(model::coordinate_names[tables::actuator(a).coordinate - 1]);
    }
    meta += ",\"torques\":" + json_names(driven);
  }
  std::vector<std::string> feet;
  for (std::size_t s = 0; s < 2; ++s) {
    if (!options.wrenches[s].empty()) feet.emplace_back(1, sides[s]);
  }
  meta += ",\"wrenches\":" + json_names(feet);
  if (!options.times.empty()) {
    meta += ",\"times\":[";
    for (std::size_t k = 0; k < kept; ++k) {
      if (k > 0) meta += ',';
      meta += shortest(options.times[k * every]);
    }
    meta += "]";
  }
  if (!options.title.empty()) meta += ",\"title\":" + json_string(options.title);
  return meta + "}";
}

void replace(std::string& page, std::string_view marker, const std::string& value) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) throw std::runtime_error("the viewer's page template has no " + std::string(marker));
  page.replace(at, marker.size(), value);
}

}  // namespace

bool have_page() {
#ifdef BIPEDKIN_VIEW_TEMPLATE
  return true;
#else
  return false;
#endif
}

void require_page() {
  if (!have_page()) {
    throw std::runtime_error("this build has no motion viewer: its page needs three.js, which the build did not find "
                             "(install the Debian package libjs-three and configure the build again)");
  }
}

std::vector<std::string> leg_sites() {
  constexpr std::string_view prefix = "pos_", suffix = "_l";
  std::vector<std::string> sites;
  for (std::size_t i = 0; i < bipedkin_count(); ++i) {
    const std::string_view name = bipedkin_name(bipedkin_at(i));
    if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)) {
      sites.emplace_back(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    }
  }
  return sites;
}

void check_motion(std::size_t n, const MotionOptions& options) {
  auto refuse = [](const std::string& what) { throw std::invalid_argument("view: " + what); };
  if (n == 0) refuse("a motion needs at least one state");
  if (!std::isfinite(options.dt) || options.dt <= 0.0) {
    refuse("dt must be a positive finite number of seconds, got " + number_text(options.dt));
  }
  if (options.max_states == 0) refuse("a page keeps at least one state: max_states must be 1 or more");
  auto per_state = [&](std::span<const double> values, std::size_t size, const std::string& what) {
    if (!values.empty() && values.size() != size * n) {
      refuse(what + " holds " + std::to_string(values.size()) + " numbers; " + std::to_string(n) + " states need " +
             std::to_string(size * n) + " (" + std::to_string(size) + " a state)");
    }
  };
  per_state(options.times, 1, "times");
  per_state(options.inputs, actuators, "inputs");
  per_state(options.wrenches[0], wrench_size, "the left foot's wrenches");
  per_state(options.wrenches[1], wrench_size, "the right foot's wrenches");
  for (std::size_t k = 0; k < options.times.size(); ++k) {
    const double t = options.times[k];
    if (!std::isfinite(t)) refuse("the time of state " + std::to_string(k + 1) + " is " + number_text(t) + ", not finite");
    if (k > 0 && !(t > options.times[k - 1])) {
      refuse("the time of state " + std::to_string(k + 1) + " (" + shortest(t) + " s) is not after state " +
             std::to_string(k) + "'s (" + shortest(options.times[k - 1]) + " s)");
    }
  }
}

std::size_t kept_every(std::size_t n, const MotionOptions& options) {
  const std::size_t most = std::max<std::size_t>(options.max_states, 1);
  return n <= most ? 1 : (n + most - 1) / most;
}

std::string thinning_note(std::size_t n, const MotionOptions& options) {
  const std::size_t every = kept_every(n, options);
  if (every == 1) return {};
  return "the motion has " + std::to_string(n) + " states, more than a page holds (" +
         std::to_string(options.max_states) + "): the page keeps one state in " + std::to_string(every) + ", " +
         std::to_string((n + every - 1) / every) + " states";
}

std::string motion_page(const double* x, std::size_t n, const MotionOptions& options) {
  check_motion(n, options);
  require_page();
#ifdef BIPEDKIN_VIEW_TEMPLATE
  std::string page(bipedkin_view_template_begin, bipedkin_view_template_end);
#else
  std::string page;
#endif
  const Drawn drawn;
  const std::size_t every = kept_every(n, options);
  replace(page, "@BIPEDKIN_VIEW_META@", description(n, every, drawn, options));
  replace(page, "@BIPEDKIN_VIEW_DATA@", base64(packed(x, n, every, drawn, options)));
  return page;
}

Written write_motion_page(const std::string& path, const double* x, std::size_t n, const MotionOptions& options) {
  check_motion(n, options);
  require_page();
  OutputFile out(path);
  const std::string page = motion_page(x, n, options);
  out.write(page);
  return {page.size(), kept_every(n, options), thinning_note(n, options)};
}

}  // namespace bipedkin::viewer
