// The joint torques and foot forces of a motion against time, as an SVG
// picture (viewer/motion.hpp).

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/names.hpp"
#include "tables/actuators.hpp"
#include "viewer/motion.hpp"
#include "viewer/svg.hpp"

namespace bipedkin::viewer {
namespace {

using svg::number;

// A line of the picture: its name in the legend, its colour and dashes, and
// the value at each state.
struct Series {
  std::string name;
  // Points at a string literal from joint_colours or axis_colours, so a Series never owns its
  // colour.
  const char* colour;
  // Set for the second leg's actuators and for the right foot's forces, which draws those lines
  // and their legend entries dashed.
  bool dashed;
  std::vector<double> values;
};

// One plotted box: id becomes the SVG group's id, title is written above the box, and unit is the
// rotated label of the value axis.
struct Panel {
  std::string id, title, unit;
  std::vector<Series> series;
};

// A joint's colour in both legs, the left leg's line solid and the right's
// dashed; a force's by its axis.
constexpr const char* joint_colours[] = {"#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e"};
// Indexed by the force component, x, y and z in that order.
constexpr const char* axis_colours[] = {"#d62728", "#2ca02c", "#1f5fbf"};

// Where the picture's parts go (pixels).
constexpr double width = 960, left = 80, plot_width = 640, legend_x = 760, top = 50, panel_height = 250,
                 panel_gap = 90;

// Of a long motion, at most this many points a line: within each of
// buckets runs of states, the least and the greatest value, in the order
// they come, so that no peak is lost.
constexpr std::size_t buckets = 1000;

// Returns the indexes of the states to draw, sorted and without repeats. Up to 2 * buckets states,
// all are kept. Above that, each bucket gives its least and greatest finite value, plus every
// non-finite index.
std::vector<std::size_t> drawn_states(const std::vector<double>& values) {
  const std::size_t n = values.size();
  std::vector<std::size_t> kept;
  if (n <= 2 * buckets) {
    for (std::size_t k = 0; k < n; ++k) kept.push_back(k);
    return kept;
  }
  for (std::size_t b = 0; b < buckets; ++b) {
    // Integer division splits 0..n-1 into buckets contiguous runs with no gap or overlap: for n =
    // 5000, bucket 0 is states 0..4 and bucket 999 is states 4995..4999. Since n > 2 * buckets
    // here, each run holds at least two states.
    const std::size_t first = b * n / buckets, last = (b + 1) * n / buckets;
    // Both start at the bucket's first state even if its value is not finite; the isfinite tests
    // below replace them with the first finite value met. On ties the earlier index stays.
    std::size_t lo = first, hi = first;
    for (std::size_t k = first; k < last; ++k) {
      // A value that is not finite is kept: the line breaks there.
      if (!std::isfinite(values[k])) {
        kept.push_back(k);
        continue;
      }
      if (!(values[k] >= values[lo]) || !std::isfinite(values[lo])) lo = k;
      if (!(values[k] <= values[hi]) || !std::isfinite(values[hi])) hi = k;
    }
    // Pushes the extremes in time order. The back() check stops a state that is both least and
    // greatest from being pushed twice. A bucket without a finite value leaves lo = hi on a
    // non-finite state, already kept above.
    for (const std::size_t k : {std::min(lo, hi), std::max(lo, hi)}) {
      if (std::isfinite(values[k]) && (kept.empty() || kept.back() != k)) kept.push_back(k);
    }
  }
  // Non-finite indexes were pushed during the scan, before extremes that may come earlier in the
  // same bucket, so sorting restores time order and unique drops the repeats.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

// Starts inverted (lo = +inf, hi = -inf), so the first finite add sets both ends; non-finite
// values are ignored.
struct Range {
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Never empty or of no width, so that an axis can be drawn.
  Range padded() const {
    // No finite value was added.
    if (!(lo <= hi)) return {-1.0, 1.0};
    // For lo = 2, hi = 12 the margin is 0.5, giving 1.5..12.5. For a single value 30 it is 3,
    // giving 27..33; for 0 it is 1, giving -1..1.
    const double margin = hi > lo ? 0.05 * (hi - lo) : std::max(1.0, std::abs(lo) * 0.1);
    return {lo - margin, hi + margin};
  }
};

// content is escaped, but anchor and extra go in as they are; extra must start with a space, as in
// " font-size=\"15\"".
std::string text(double x, double y, const std::string& anchor, const std::string& content,
                 const std::string& extra = "") {
  return "<text x=\"" + number("%.1f", x) + "\" y=\"" + number("%.1f", y) + "\" text-anchor=\"" + anchor + "\"" +
         extra + ">" + svg::escaped(content) + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* stroke) {
  return "<line x1=\"" + number("%.2f", x1) + "\" y1=\"" + number("%.2f", y1) + "\" x2=\"" + number("%.2f", x2) +
         "\" y2=\"" + number("%.2f", y2) + "\" stroke=\"" + stroke + "\"/>\n";
}

// y0 is the top of the plot box. The time range t is shared, so the panels' time axes line up. The
// value range is taken over all of the panel's series together.
std::string panel_svg(const Panel& panel, double y0, const std::vector<double>& times, const Range& t) {
  Range v;
  for (const Series& s : panel.series)
    for (const double value : s.values) v.add(value);
  v = v.padded();
  const double plot_height = panel_height;
  // X maps t.lo to the box's left edge and t.hi to its right edge. Y puts v.hi at the top, y0.
  // Both divide by a width that padded() and the caller keep non-zero.
  auto X = [&](double time) { return left + (time - t.lo) / (t.hi - t.lo) * plot_width; };
  auto Y = [&](double value) { return y0 + (v.hi - value) / (v.hi - v.lo) * plot_height; };

  std::string out = "<g id=\"" + panel.id + "\">\n" + text(left + plot_width / 2, y0 - 12, "middle", panel.title,
                                                            " font-size=\"15\"");
  // The time axis: ticks, their labels and its name.
  out += "<g class=\"x-axis\">\n";
  const double t_step = svg::tick_step(t.hi - t.lo);
  // Starts at the first multiple of the step at or above t.lo. The 1e-9 step tolerance keeps a
  // tick at t.hi that rounding pushed just past it. For 0..10 s, tick_step gives 2: ticks 0, 2, …,
  // 10.
  for (double s = std::ceil(t.lo / t_step) * t_step; s <= t.hi + t_step * 1e-9; s += t_step) {
    out += line(X(s), y0, X(s), y0 + plot_height, "#e4e4e4");
    out += line(X(s), y0 + plot_height, X(s), y0 + plot_height + 5, "#444");
    out += text(X(s), y0 + plot_height + 18, "middle", svg::tick_label(s, t_step));
  }
  out += text(left + plot_width / 2, y0 + plot_height + 38, "middle", "t [s]");
  out += "</g>\n<g class=\"y-axis\">\n";
  const double v_step = svg::tick_step(v.hi - v.lo, 6.0);
  for (double s = std::ceil(v.lo / v_step) * v_step; s <= v.hi + v_step * 1e-9; s += v_step) {
    // The grid line at value zero is drawn darker.
    out += line(left, Y(s), left + plot_width, Y(s), std::abs(s) < v_step / 2 ? "#999" : "#e4e4e4");
    out += line(left - 5, Y(s), left, Y(s), "#444");
    out += text(left - 8, Y(s) + 4, "end", svg::tick_label(s, v_step));
  }
  out += "<text transform=\"translate(" + number("%.1f", left - 58) + "," + number("%.1f", y0 + plot_height / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">" + svg::escaped(panel.unit) + "</text>\n</g>\n";
  out += "<rect x=\"" + number("%.1f", left) + "\" y=\"" + number("%.1f", y0) + "\" width=\"" +
         number("%.1f", plot_width) + "\" height=\"" + number("%.1f", plot_height) +
         "\" fill=\"none\" stroke=\"#888\"/>\n";
  // The lines, each broken where a value is not finite.
  for (const Series& s : panel.series) {
    std::string d;
    bool pen_down = false;
    // A non-finite value lifts the pen, so the next finite point starts a new subpath with M and
    // the line shows a gap. Only the path's first command has no leading space.
    for (const std::size_t k : drawn_states(s.values)) {
      if (!std::isfinite(s.values[k])) {
        pen_down = false;
        continue;
      }
      d += (pen_down ? " L" : (d.empty() ? "M" : " M")) + number("%.2f", X(times[k])) + "," +
           number("%.2f", Y(s.values[k]));
      pen_down = true;
    }
    out += "<path class=\"series\" data-name=\"" + svg::escaped(s.name) + "\" d=\"" + d +
           "\" fill=\"none\" stroke=\"" + s.colour + "\" stroke-width=\"1.5\"" +
           (s.dashed ? " stroke-dasharray=\"6 3\"" : "") + "/>\n";
  }
  // The legend, right of the plot.
  out += "<g class=\"legend\">\n";
  for (std::size_t i = 0; i < panel.series.size(); ++i) {
    const Series& s = panel.series[i];
    // Entries are 18 px apart from near the panel's top.
    const double y = y0 + 8 + 18.0 * static_cast<double>(i);
    out += "<g class=\"entry\"><line x1=\"" + number("%.1f", legend_x) + "\" y1=\"" + number("%.1f", y) +
           "\" x2=\"" + number("%.1f", legend_x + 28) + "\" y2=\"" + number("%.1f", y) + "\" stroke=\"" + s.colour +
           "\" stroke-width=\"2\"" + (s.dashed ? " stroke-dasharray=\"6 3\"" : "") + "/>" +
           text(legend_x + 34, y + 4, "start", s.name) + "</g>\n";
  }
  // Closes the legend group, then the panel group.
  return out + "</g>\n</g>\n";
}

}  // namespace

// After check_motion, refuses a motion with no inputs and neither foot's wrenches, since the
// picture would have no panel.
std::string motion_plot_svg(std::size_t n, const MotionOptions& options) {
  check_motion(n, options);
  if (options.inputs.empty() && options.wrenches[0].empty() && options.wrenches[1].empty()) {
    throw std::invalid_argument("plot: the motion carries neither actuator inputs nor foot forces to draw");
  }
  std::vector<double> times(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Explicit times are used as given; otherwise state k is at k * dt.
    times[k] = options.times.empty() ? static_cast<double>(k) * options.dt : options.times[k];
  }
  Range t{times.front(), times.back()};
  // When all times are equal, the range is widened to dt/2 on each side, so X has a width: one
  // state at 0 s with dt = 0.01 gives -0.005..0.005.
  if (!(t.hi > t.lo)) t = {t.lo - 0.5 * options.dt, t.lo + 0.5 * options.dt};

  std::vector<Panel> panels;
  if (!options.inputs.empty()) {
    Panel p{"torques", "joint torques \u03c4 = B u", "joint torque [N m]", {}};
    for (std::size_t a = 0; a < actuators; ++a) {
      // Actuators are numbered from 1 here, and the coordinate they drive also counts from 1,
      // hence the - 1 below.
      const tables::Actuator actuator = tables::actuator(static_cast<int>(a) + 1);
      Series s{std::string(model::coordinate_names[actuator.coordinate - 1]),
               joint_colours[a % tables::actuators_per_leg], a >= tables::actuators_per_leg, std::vector<double>(n)};
      // inputs holds one row of actuators values per state; the torque is the actuator's factor
      // times its input.
      for (std::size_t k = 0; k < n; ++k) s.values[k] = actuator.factor * options.inputs[k * actuators + a];
      p.series.push_back(std::move(s));
    }
    panels.push_back(std::move(p));
  }
  if (!options.wrenches[0].empty() || !options.wrenches[1].empty()) {
    Panel p{"forces", "foot forces at the toe soles, world axes", "force [N]", {}};
    for (std::size_t side = 0; side < 2; ++side) {
      if (options.wrenches[side].empty()) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        // Named like force_r_z (side 1, component 2); colour by component, dashed for the right
        // foot.
        Series s{std::string("force_") + "lr"[side] + "_" + "xyz"[c], axis_colours[c], side == 1,
                 std::vector<double>(n)};
        // Each wrench row has wrench_size entries, of which the first three are drawn as the
        // force.
        for (std::size_t k = 0; k < n; ++k) s.values[k] = options.wrenches[side][k * wrench_size + c];
        p.series.push_back(std::move(s));
      }
    }
    panels.push_back(std::move(p));
  }

  // For two panels: 50 + 2 * (250 + 90) + 10 = 740 px.
  const double height = top + static_cast<double>(panels.size()) * (panel_height + panel_gap) + 10;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number("%.0f", width) + "\" height=\"" +
                    number("%.0f", height) + "\" viewBox=\"0 0 " + number("%.0f", width) + " " +
                    number("%.0f", height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  const std::string title = options.title.empty() ? "joint torques and foot forces" : options.title;
  out += "<title>" + svg::escaped(title) + "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += text(width / 2, 22, "middle", title, " font-size=\"16\"");
  for (std::size_t i = 0; i < panels.size(); ++i) {
    // Panel i's box top is 70 + 340 i; its title sits 12 px above.
    out += panel_svg(panels[i], top + 20 + static_cast<double>(i) * (panel_height + panel_gap), times, t);
  }
  return out + "</svg>\n";
}

}  // namespace bipedkin::viewer
