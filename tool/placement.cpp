/*
 * Implements three commands over the C library. coordinates prints one row per state element, from
 * the library's coordinate names and a meaning built from the model's numbering. project runs one
 * state, or a batch file of them, through bipedkin_project in place and prints each result.
 * stance_ik solves for the coordinates that place the toe soles. All output goes through print, so
 * a failed write throws OutputError instead of being lost. Malformed arguments throw UsageError,
 * and a library refusal throws runtime_error carrying bipedkin_last_error().
 */
#include "placement.hpp"

#include <bipedkin.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/names.hpp"
#include "output.hpp"
#include "registry/text.hpp"
#include "state_arg.hpp"

namespace bipedkin::cli {
namespace {

// Elements in one state: the coordinates, then their rates. meaning() treats any index at or past
// coordinates_count as a rate.
constexpr std::size_t state_size = BIPEDKIN_STATE_SIZE;
constexpr std::size_t coordinates_count = BIPEDKIN_COORDINATES;

void print(const std::string& text) { write_all(stdout, text, "the output"); }

std::string side_word(model::Side side) { return side == model::Side::left ? "left" : "right"; }

// What element i of x is, in words, from the model's numbering.
std::string meaning(std::size_t i) {
  // A rate is named after its coordinate: i = coordinates_count + 3 reads "rate of " followed by
  // coordinate 3's name.
  if (i >= coordinates_count) return std::string("rate of ") + bipedkin_coordinate_name(i - coordinates_count);
  // k is the 1-based coordinate number the model functions take. Numbers up to base_yaw are the
  // base's and are read from the table as base[k-1].
  const int k = static_cast<int>(i) + 1;
  static const char* const base[] = {"base origin, world x", "base origin, world y", "base origin, world z",
                                     "base angle about x (R_b = Rx Ry Rz)", "base angle about the once-turned y",
                                     "base angle about the twice-turned z"};
  if (k <= model::base_yaw) return base[k - 1];
  const model::Side side = model::side_of(k);
  const model::Joint joint = model::joint_of_coordinate(k);
  std::string text = side_word(side) + " " + std::string(model::joint_name(joint)) + " angle";
  // Joint names are joined with underscores, and they are spaced out here for reading.
  for (std::size_t c = 0; c < text.size(); ++c) {
    if (text[c] == '_') text[c] = ' ';
  }
  if (joint == model::Joint::mount || joint == model::Joint::shin) text += ", held at 0";
  if (joint == model::Joint::ankle) {
    text += ", minus the knee's by the linkage";
  }
  return text;
}

// An unknown name becomes a UsageError pointing at the full listing, so the tool exits with usage
// status rather than a runtime failure.
std::size_t index_of(const std::string& name) {
  std::size_t index = 0;
  if (bipedkin_coordinate(name.c_str(), &index) != BIPEDKIN_OK) {
    throw UsageError(std::string(bipedkin_last_error()) + "; 'bipedkin coordinates' shows them all");
  }
  return index;
}

// Escapes only double quotes and backslashes, each prefixed with a backslash: a"b becomes "a\"b".
std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// raw gives the index and name, json an object with the meaning added, and pretty a padded row
// that also shows the 1-based host index x(i+1). pretty leaves the switch so that its row is built
// below it.
std::string row(std::size_t i, Format format) {
  const std::string name = bipedkin_coordinate_name(i);
  char line[160];
  switch (format) {
    case Format::raw:
      std::snprintf(line, sizeof line, "%zu %s\n", i, name.c_str());
      return line;
    case Format::json:
      return "{\"index\": " + std::to_string(i) + ", \"name\": " + json_text(name) +
             ", \"meaning\": " + json_text(meaning(i)) + "}\n";
    case Format::pretty:
      break;
  }
  const std::string host = "x(" + std::to_string(i + 1) + ")";
  std::snprintf(line, sizeof line, "%5zu  %-6s %-18s %s\n", i, host.c_str(), name.c_str(), meaning(i).c_str());
  return line;
}

}  // namespace

// Named rows come in the order given, duplicates included. With no names, every element from 0 to
// state_size-1 is listed. Every name is resolved before anything is printed, so one unknown name
// leaves the output empty.
int coordinates(const std::vector<std::string>& names, Format format) {
  std::vector<std::size_t> rows;
  for (const std::string& name : names) rows.push_back(index_of(name));
  if (names.empty()) {
    for (std::size_t i = 0; i < state_size; ++i) rows.push_back(i);
  }
  std::string text;
  // Only the pretty format has a header line.
  if (format == Format::pretty) text = "index  host   name               meaning (index: 0-based into x; host: 1-based)\n";
  for (const std::size_t i : rows) text += row(i, format);
  print(text);
  return 0;
}

// Takes at most one argument, and none means home. In batch mode the argument must be @FILE, and
// the file's numbers, a whole multiple of a state, are moved into x. Otherwise x holds one parsed
// state.
int project(const std::vector<std::string>& args, bool batch, Format format) {
  if (args.size() > 1) throw UsageError("project takes one state; got '" + registry::quoted(args[1]) + "' too");
  const std::string label = args.empty() ? "home" : args[0];
  std::vector<double> x;
  if (batch) {
    if (args.empty()) throw UsageError("project --batch takes @FILE");
    Numbers numbers = parse_states(label);
    x.resize(numbers.size());
    numbers.move_to(x.data());
  } else {
    const StateValues state = parse_state(label);
    x.assign(state.begin(), state.end());
  }
  // n counts the states: a batch file of 88 numbers gives 2, and a single state gives 1.
  const std::size_t n = x.size() / state_size;
  // bipedkin_project writes its result over its input, so x is both source and destination.
  if (bipedkin_project(x.data(), n, x.data()) != BIPEDKIN_OK) throw std::runtime_error(bipedkin_last_error());
  // Each projected state prints as a 44x1 matrix. Batch labels number the states from 1, as in
  // "@f, state 2".
  for (std::size_t k = 0; k < n; ++k) {
    const double* page = x.data() + k * state_size;
    print(formatted(format, "project", batch ? label + ", state " + std::to_string(k + 1) : label,
                    Matrix{state_size, 1, std::vector<double>(page, page + state_size)}));
  }
  return 0;
}

// BASE takes BIPEDKIN_BASE_SIZE numbers. LEFT and RIGHT each take three numbers or "-" for none.
// From an optional SEED state only the coordinates are passed, not the rates. An absent target or
// seed is passed as a null pointer.
int stance_ik(const std::vector<std::string>& args, Format format) {
  if (args.size() < 3 || args.size() > 4) {
    throw UsageError("stance-ik takes BASE LEFT RIGHT [SEED]: the base's x,y,z,rx,ry,rz, each toe sole's x,y,z "
                     "(or - for none) and a state whose coordinates choose the solution");
  }
  const std::vector<double> base = parse_numbers(args[0], BIPEDKIN_BASE_SIZE, "BASE");
  std::vector<double> targets[2];
  const char* const names[] = {"LEFT", "RIGHT"};
  for (int s = 0; s < 2; ++s) {
    if (args[1 + s] != "-") targets[s] = parse_numbers(args[1 + s], 3, names[s]);
  }
  std::vector<double> seed;
  if (args.size() == 4) {
    const StateValues x = parse_state(args[3]);
    seed.assign(x.begin(), x.begin() + coordinates_count);
  }
  std::vector<double> q(coordinates_count);
  int ok = 0;
  const bipedkin_status status =
      bipedkin_stance_ik(base.data(), targets[0].empty() ? nullptr : targets[0].data(),
                         targets[1].empty() ? nullptr : targets[1].data(), seed.empty() ? nullptr : seed.data(), 1,
                         q.data(), &ok, 1);
  if (status != BIPEDKIN_OK) throw std::runtime_error(bipedkin_last_error());

  const std::string label = "base " + args[0];
  if (format == Format::pretty) {
    std::string text = "stance-ik at " + label + ": " + (ok ? "placed" : "NOT placed (the least-squares pose)") + "\n";
    for (std::size_t i = 0; i < coordinates_count; ++i) {
      char line[80];
      const double v = q[i];
      // v == 0.0 ? 0.0 : v turns -0 into 0, so a zero never prints as -0.
      std::snprintf(line, sizeof line, "  %-16s %.10g\n", bipedkin_coordinate_name(i), v == 0.0 ? 0.0 : v);
      text += line;
    }
    print(text);
  } else {
    print(formatted(format, "stance-ik", label, Matrix{coordinates_count, 1, q}));
  }
  // The pose is printed before this point, so the least-squares result still appears when a leg is
  // not placed. Only then come the stderr warning and status 3.
  if (!ok) {
    std::fprintf(stderr, "bipedkin: stance-ik: a toe sole could not be placed at its target: the pose printed is the "
                         "least-squares one (or NaN for input that is not finite)\n");
    return 3;
  }
  return 0;
}

}  // namespace bipedkin::cli
