/*
 * Reads a motion from the file named by an "@FILE" argument and returns its states, with times,
 * actuator inputs and both feet's wrenches when the file has those columns. read_motion reads the
 * first line through names_columns to choose a route: a line that starts with a number goes to
 * parse_states as a batch, and any other goes to a Reader. for_each_line passes the Reader every
 * line in order; the first line is the header, which maps each column to a slot of a fixed-size
 * row, and each later line fills that row and appends its parts to the Motion. finish is called
 * last and refuses a file with no state rows.
 */
#include "motion_file.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>

#include "model/names.hpp"
#include "registry/text.hpp"
#include "state_arg.hpp"
#include "state_file.hpp"
#include "tables/actuators.hpp"

namespace bipedkin::cli {
namespace {

constexpr std::size_t coordinates = model::num_coordinates;
constexpr std::size_t state_size = model::state_size;

// Where a column's value goes in a row of the motion: the state's 44, the
// time, the inputs, then each foot's force and moment.
constexpr std::size_t time_slot = state_size;
constexpr std::size_t input_slot = time_slot + 1;
constexpr std::size_t wrench_slot = input_slot + viewer::actuators;
// row_size covers every slot, so has_ and row_ in Reader can be indexed by any slot from
// column_names().
constexpr std::size_t row_size = wrench_slot + 2 * viewer::wrench_size;

// Every column a motion file may name, in the row's order.
const std::vector<std::string>& column_names() {
  // The list is built once, on the first call, and each later call returns that same vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const std::string_view name : model::coordinate_names) out.emplace_back(name);
    for (const std::string_view name : model::coordinate_names) out.push_back("dq_" + std::string(name));
    out.emplace_back("t");
    for (int a = 1; a <= static_cast<int>(viewer::actuators); ++a) {
      // Each input column is named after its actuator's coordinate, whose number counts from 1,
      // hence the -1.
      out.push_back("u_" + std::string(model::coordinate_names[tables::actuator(a).coordinate - 1]));
    }
    for (const char side : {'l', 'r'}) {
      for (const char* quantity : {"force", "moment"}) {
        for (const char axis : {'x', 'y', 'z'}) out.push_back(std::string(quantity) + "_" + side + "_" + axis);
      }
    }
    return out;
  }();
  return names;
}

// The groups of columns that come all together or not at all; the state's
// are required.
struct Group {
  std::size_t first, size;
  bool required;
  const char* what;
};
// The time column is in no group, so it is optional and stands on its own. A group that is not
// required may be absent, but once one of its columns appears the header must name all of them.
constexpr Group groups[] = {
    {0, coordinates, true, "q: every coordinate is required"},
    {coordinates, coordinates, true, "dq: every rate is required"},
    {input_slot, viewer::actuators, false, "the inputs come all ten or none"},
    {wrench_slot, viewer::wrench_size, false, "a foot's force and moment come all six or none"},
    {wrench_slot + viewer::wrench_size, viewer::wrench_size, false, "a foot's force and moment come all six or none"},
};

std::string_view trimmed(std::string_view field) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!field.empty() && blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && blank(field.back())) field.remove_suffix(1);
  return field;
}

// Splits on every comma and trims each field, so "a, b,," gives "a", "b", "", "". An empty line
// gives one empty field.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(trimmed(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// A file's first line without a UTF-8 byte-order mark, as spreadsheets
// write one.
std::string_view without_mark(std::string_view line) {
  return line.starts_with("\xEF\xBB\xBF") ? line.substr(3) : line;
}

// A field is a name only if it starts with a letter or '_' and read_number refuses it. "nan"
// starts with a letter but parses, so it counts as a number and the file is read as a batch.
bool is_name(std::string_view field) {
  if (field.empty() || !(std::isalpha(static_cast<unsigned char>(field[0])) || field[0] == '_')) return false;
  double v = 0;
  return read_number(std::string(field), v).has_value();  // nan and inf are numbers
}

// The named-columns reader: the header gives each column its slot, and
// every line after it one state.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  void line(std::string_view text) {
    ++line_;
    if (line_ == 1) return header(without_mark(text));
    if (trimmed(text).empty()) return;  // blank lines, as at the end
    const std::vector<std::string_view> values = fields(text);
    // Every data line must have exactly as many fields as the header.
    if (values.size() != slots_.size()) {
      refuse("line " + std::to_string(line_) + " has " + std::to_string(values.size()) + " fields; the header names " +
             std::to_string(slots_.size()) + " columns");
    }
    for (std::size_t c = 0; c < values.size(); ++c) {
      double v = 0;
      if (auto refusal = read_number(std::string(values[c]), v)) refuse_at(c, *refusal);
      // row_ outlives each line, but every slot the header named is written here on every line,
      // and only those slots are read below.
      row_[slots_[c]] = v;
    }
    if (has_[time_slot]) {
      const double t = row_[time_slot];
      if (!std::isfinite(t)) refuse_at(slot_column(time_slot), "a time must be finite");
      // Times must rise strictly. An equal time is refused as well as an earlier one, and the
      // first line is only checked for being finite.
      if (!motion_.times.empty() && !(t > motion_.times.back())) {
        refuse_at(slot_column(time_slot), "the time " + registry::quoted(std::string(values[slot_column(time_slot)])) +
                                              " is not after the line before's");
      }
      motion_.times.push_back(t);
    }
    // The header check ensures every q and dq column is present, so the first state_size slots are
    // fresh on every line.
    motion_.x.insert(motion_.x.end(), row_.begin(), row_.begin() + state_size);
    // The input slots are contiguous and end where the wrench slots begin, so this copies exactly
    // viewer::actuators values.
    if (has_[input_slot]) motion_.inputs.insert(motion_.inputs.end(), &row_[input_slot], &row_[wrench_slot]);
    for (std::size_t s = 0; s < 2; ++s) {
      const std::size_t first = wrench_slot + s * viewer::wrench_size;
      if (has_[first]) motion_.wrenches[s].insert(motion_.wrenches[s].end(), &row_[first], &row_[first] + viewer::wrench_size);
    }
  }

  Motion finish() {
    if (motion_.x.empty()) refuse("no state after the header line");
    motion_.named = true;
    return std::move(motion_);
  }

 private:
  void header(std::string_view text) {
    const std::vector<std::string>& names = column_names();
    for (const std::string_view field : fields(text)) {
      const std::size_t c = slots_.size();
      if (field.empty()) refuse_header(c, "an empty column name");
      const auto it = std::find(names.begin(), names.end(), field);
      if (it == names.end()) {
        refuse_header(c, "unknown column '" + registry::quoted(field) + "' (the closest are " +
                             registry::closest(field, names) + "; docs/viewer.md lists them)");
      }
      const std::size_t slot = static_cast<std::size_t>(it - names.begin());
      // A duplicate is reported with the 1-based column where the name first appeared.
      if (has_[slot]) {
        refuse_header(c, names[slot] + " again (first in column " + std::to_string(slot_column(slot) + 1) + ")");
      }
      has_[slot] = true;
      slots_.push_back(slot);
    }
    for (const Group& g : groups) {
      const auto present = std::count(has_.begin() + g.first, has_.begin() + g.first + g.size, true);
      // present is the count of the group's columns the header named. The refusal fires when a
      // required group is short, or when an optional group is partly there.
      if ((g.required || present > 0) && present < static_cast<std::ptrdiff_t>(g.size)) {
        std::size_t missing = g.first;
        while (has_[missing]) ++missing;
        refuse("line 1: no column '" + names[missing] + "' (" + g.what + ")");
      }
    }
  }

  std::size_t slot_column(std::size_t slot) const {
    // This gives slots_.size() for a slot no column holds; the callers pass only slots the header
    // named.
    return static_cast<std::size_t>(std::find(slots_.begin(), slots_.end(), slot) - slots_.begin());
  }

  [[noreturn]] void refuse(const std::string& what) const {
    throw UsageError("motion file '" + path_ + "': " + what);
  }
  [[noreturn]] void refuse_header(std::size_t column, const std::string& what) const {
    refuse("line 1, column " + std::to_string(column + 1) + ": " + what);
  }
  [[noreturn]] void refuse_at(std::size_t column, const std::string& what) const {
    refuse("line " + std::to_string(line_) + ", column " + std::to_string(column + 1) + " (" +
           column_names()[slots_[column]] + "): " + what);
  }

  std::string path_;
  std::size_t line_ = 0;
  std::vector<std::size_t> slots_;  // each column's slot in the row
  std::array<bool, row_size> has_{};
  std::array<double, row_size> row_{};
  Motion motion_;
};

std::string path_of(const std::string& arg) {
  // The argument must start with '@'; the rest, possibly empty, is taken as the path.
  if (arg.empty() || arg[0] != '@') throw UsageError("a motion is read from @FILE, got '" + registry::quoted(arg) + "'");
  return arg.substr(1);
}

// Calls each(line) for every line of the file (without its '\n'), until
// each returns false.
template <class Each>
void for_each_line(const std::string& path, Each each) {
  StateFile file(path, max_batch_bytes);
  // Reads in chunks of 64 KiB. A line that spans chunks is built up in pending.
  std::vector<char> buf(std::size_t{1} << 16);
  std::string pending;
  std::size_t bytes = 0;
  while (const std::size_t n = file.read(buf.data(), buf.size())) {
    bytes += n;
    // The limit counts all bytes read so far, so reading stops soon after the total passes
    // max_batch_bytes.
    if (bytes > max_batch_bytes) file.too_large(max_batch_bytes);
    std::string_view chunk(buf.data(), n);
    // Only '\n' ends a line. A '\r' before it stays in the line, and trimmed() removes it from
    // fields.
    for (std::size_t newline; (newline = chunk.find('\n')) != std::string_view::npos;) {
      pending.append(chunk.substr(0, newline));
      if (!each(std::string_view(pending))) return;
      pending.clear();
      chunk.remove_prefix(newline + 1);
    }
    pending.append(chunk);
  }
  // A last line with no newline is still delivered, unless it is empty.
  if (!pending.empty()) each(std::string_view(pending));
}

}  // namespace

// The state count is x.size() / state_size, on either route.
std::size_t Motion::states() const { return x.size() / state_size; }

viewer::MotionOptions Motion::options(double dt) const {
  viewer::MotionOptions o;
  o.dt = dt;
  o.times = times;
  o.inputs = inputs;
  o.wrenches = {wrenches[0], wrenches[1]};
  return o;
}

bool names_columns(const std::string& arg) {
  bool named = false;
  for_each_line(path_of(arg), [&](std::string_view line) {
    const std::string_view first = without_mark(line);
    const std::size_t end = first.find_first_of(", \t\r");
    // The first field ends at a comma, space, tab or '\r'. An empty first line gives an empty
    // field, which is not a name, and an empty file never calls the lambda, so named stays false.
    // Both cases go to the batch route.
    named = is_name(first.substr(0, end));
    // Returning false stops for_each_line after the first line.
    return false;
  });
  return named;
}

Motion read_motion(const std::string& arg) {
  const std::string path = path_of(arg);
  if (!names_columns(arg)) {
    Motion motion;
    // On the batch route only x is filled: times, inputs and wrenches stay empty and named stays
    // false.
    Numbers x = parse_states(arg);
    motion.x.resize(x.size());
    x.move_to(motion.x.data());
    return motion;
  }
  Reader reader(path);
  for_each_line(path, [&](std::string_view line) {
    reader.line(line);
    return true;
  });
  return reader.finish();
}

}  // namespace bipedkin::cli
