#include "view.hpp"

#include <bipedkin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "plot.hpp"

// The page template, made by the build (viewer/CMakeLists.txt), as bytes of
// the tool's read-only data.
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

namespace bipedkin::cli {
namespace {

constexpr std::size_t coordinates = BIPEDKIN_COORDINATES;
constexpr char sides[] = {'l', 'r'};

const bipedkin_evaluator* evaluator(const std::string& name) {
  const bipedkin_evaluator* e = nullptr;
  if (bipedkin_find(name.c_str(), &e) != BIPEDKIN_OK) throw std::runtime_error("the C library has no " + name);
  return e;
}

// name's result at every state: size doubles per state, one after another.
std::vector<double> batch(const std::string& name, const double* x, std::size_t n, std::size_t size) {
  std::vector<double> out(size * n);
  if (bipedkin_eval_batch(evaluator(name), x, n, out.data(), BIPEDKIN_ZERO_FILL, 0) != BIPEDKIN_OK) {
    throw std::runtime_error(name + ": " + bipedkin_last_error());
  }
  return out;
}

// The unit quaternion (x, y, z, w) of a rotation matrix stored column-major,
// from its largest diagonal term (Shepperd). The Python module computes it
// in the same operations, in the same order, so both give the same bits.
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

std::string base64(const std::vector<float>& values) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes;
  bytes.reserve(4 * values.size());
  for (float v : values) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(u >> (8 * b)));  // little-endian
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

std::string json_names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (const std::string& name : names) out += (out.size() > 1 ? ",\"" : "\"") + name + "\"";
  return out + "]";
}

std::string replaced(std::string page, const std::string& marker, const std::string& value) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) throw std::runtime_error("the viewer's page template has no " + marker);
  return page.replace(at, marker.size(), value);
}

}  // namespace

bool have_view_template() {
#ifdef BIPEDKIN_VIEW_TEMPLATE
  return true;
#else
  return false;
#endif
}

std::string motion_page(const double* x, std::size_t n, double dt) {
#ifdef BIPEDKIN_VIEW_TEMPLATE
  const std::string page(bipedkin_view_template_begin, bipedkin_view_template_end);
#else
  const std::string page;
  throw std::runtime_error("this build has no viewer page");
#endif
  // The sites of the chain (the plot's), and the frames: every site that
  // has a rotation evaluator (all but the toe, whose frame rot_toe_sole
  // gives at the sole point).
  const std::vector<std::string> sites(leg_sites.begin(), leg_sites.end());
  std::vector<std::string> frames;
  for (const std::string& site : sites) {
    const bipedkin_evaluator* e = nullptr;
    if (bipedkin_find(("rot_" + site + "_l").c_str(), &e) == BIPEDKIN_OK) frames.push_back(site);
  }

  // Per state: q, then per side every site's position and every frame's
  // quaternion, as float32. A state with a site value that is not finite
  // has all its site values NaN: the page does not draw it.
  const std::size_t side_size = 3 * sites.size() + 4 * frames.size();
  const std::size_t stride = coordinates + 2 * side_size;
  std::vector<float> packed(stride * n);
  std::vector<char> finite(n, 1);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < coordinates; ++i) {
      packed[k * stride + i] = static_cast<float>(x[k * BIPEDKIN_STATE_SIZE + i]);
    }
  }
  for (std::size_t s = 0; s < 2; ++s) {
    const std::size_t side_at = coordinates + s * side_size;
    for (std::size_t j = 0; j < sites.size(); ++j) {
      const std::vector<double> p = batch("pos_" + sites[j] + "_" + sides[s], x, n, 3);
      for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
          packed[k * stride + side_at + 3 * j + c] = static_cast<float>(p[3 * k + c]);
          if (!std::isfinite(p[3 * k + c])) finite[k] = 0;
        }
      }
    }
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const std::vector<double> r = batch("rot_" + frames[f] + "_" + sides[s], x, n, 9);
      for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 9; ++c) {
          if (!std::isfinite(r[9 * k + c])) finite[k] = 0;
        }
        const std::array<double, 4> q = quaternion(&r[9 * k]);
        for (std::size_t c = 0; c < 4; ++c) {
          packed[k * stride + side_at + 3 * sites.size() + 4 * f + c] = static_cast<float>(q[c]);
        }
      }
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (finite[k]) continue;
    for (std::size_t i = coordinates; i < stride; ++i) packed[k * stride + i] = std::numeric_limits<float>::quiet_NaN();
  }

  char dt_text[40];
  std::snprintf(dt_text, sizeof dt_text, "%.17g", dt);
  const std::string meta = "{\"format\":\"bipedkin-motion-1\",\"dt\":" + std::string(dt_text) +
                           ",\"states\":" + std::to_string(n) + ",\"coordinates\":" + std::to_string(coordinates) +
                           ",\"sides\":[\"l\",\"r\"],\"sites\":" + json_names(sites) +
                           ",\"frames\":" + json_names(frames) + "}";
  return replaced(replaced(page, "@BIPEDKIN_VIEW_META@", meta), "@BIPEDKIN_VIEW_DATA@", base64(packed));
}

}  // namespace bipedkin::cli
