/*
 * Reads a deliverable's build properties and renders them as text. build_properties looks up the
 * deliverable's properties function and calls it through host::call_entry. The lambda it passes
 * captures nothing, so it reaches the function through the properties_function pointer set just
 * before the call. properties_text walks the returned structure. A 1x1 structure prints one field
 * per line, and nested 1x1 structures are indented. Structure arrays become tables, and every
 * other value is shown inline.
 */
#include "props.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "state_arg.hpp"

namespace bipedkin::cli {
namespace {

using PropertiesFunction = mxArray* (*)();
// Written by build_properties immediately before call_entry and read by the lambda inside it.
// Being thread_local, queries on different threads do not see each other's function.
thread_local PropertiesFunction properties_function = nullptr;

// The dimensions joined by x: a 2-by-3 array gives "2x3".
std::string shape(const mxArray* a) {
  const mwSize n = mxGetNumberOfDimensions(a);
  const mwSize* dims = mxGetDimensions(a);
  std::string s;
  for (mwSize i = 0; i < n; ++i) {
    if (i > 0) s += 'x';
    s += std::to_string(dims[i]);
  }
  return s;
}

// One value on one line: text as itself, a numeric or logical scalar as its
// value, empties as [] '' {}, anything bigger as its size and class.
std::string inline_value(const mxArray* a) {
  if (a == nullptr) return "[]";
  if (mxIsChar(a)) return mxIsEmpty(a) ? "''" : host::text(a);
  // An empty structure is not caught here and falls through to the size-and-class form, so it
  // shows as <0x0 struct>, not [].
  if (mxIsEmpty(a) && !mxIsStruct(a)) return mxIsCell(a) ? "{}" : "[]";
  if (mxGetNumberOfElements(a) == 1 && !mxIsComplex(a) && !mxIsSparse(a)) {
    if (mxIsLogical(a)) return mxGetLogicals(a)[0] ? "true" : "false";
    if (mxIsNumeric(a)) {
      char buf[40];
      // %.17g prints enough digits to give back the same double: 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", mxGetScalar(a));
      return buf;
    }
  }
  std::string s = "<";
  s += shape(a);
  s += ' ';
  s += mxGetClassName(a);
  s += '>';
  return s;
}

// Every cell is built first: a header row of "#" and the field names, then one row per element
// numbered from 1. Each column's width is then the widest cell in it. The last column is not
// padded, so lines end without trailing spaces.
void table_text(std::string& out, const mxArray* s, const std::string& indent) {
  const int nfields = mxGetNumberOfFields(s);
  const std::size_t n = mxGetNumberOfElements(s);
  std::vector<std::vector<std::string>> cells(n + 1);
  cells[0].push_back("#");
  for (int f = 0; f < nfields; ++f) cells[0].push_back(mxGetFieldNameByNumber(s, f));
  for (std::size_t i = 0; i < n; ++i) {
    cells[i + 1].push_back(std::to_string(i + 1));
    for (int f = 0; f < nfields; ++f) cells[i + 1].push_back(inline_value(mxGetFieldByNumber(s, i, f)));
  }
  std::vector<std::size_t> width(static_cast<std::size_t>(nfields) + 1, 0);
  for (const auto& row : cells) {
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  for (const auto& row : cells) {
    std::string line = indent;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // The element number is right-aligned, the fields left-aligned.
      if (c == 0) {
        line.append(width[c] - row[c].size(), ' ');
        line += row[c];
      } else {
        line += "  ";
        line += row[c];
        if (c + 1 < row.size()) line.append(width[c] - row[c].size(), ' ');
      }
    }
    out += line;
    out += '\n';
  }
}

// Pads each field name to the longest name plus two spaces, so the values line up. Only element 0
// is read. A 1x1 substructure recurses with two more spaces of indent, and a non-empty structure
// array becomes a table. Anything else, empty structures included, is one inline value.
void struct_text(std::string& out, const mxArray* s, const std::string& indent) {
  const int nfields = mxGetNumberOfFields(s);
  std::size_t width = 0;
  for (int f = 0; f < nfields; ++f) width = std::max(width, std::string(mxGetFieldNameByNumber(s, f)).size());
  for (int f = 0; f < nfields; ++f) {
    const std::string name = mxGetFieldNameByNumber(s, f);
    const mxArray* v = mxGetFieldByNumber(s, 0, f);
    std::string label = indent;
    label += name;
    label.append(width - name.size() + 2, ' ');
    if (v != nullptr && mxIsStruct(v) && mxGetNumberOfElements(v) == 1) {
      out += label + "1x1 struct\n";
      struct_text(out, v, std::string(indent).append("  "));
    } else if (v != nullptr && mxIsStruct(v) && !mxIsEmpty(v)) {
      out += label + shape(v) + " struct, one row per element:\n";
      table_text(out, v, std::string(indent).append("  "));
    } else {
      out += label + inline_value(v) + "\n";
    }
  }
}

}  // namespace

host::CallResult build_properties(const host::Library& library) {
  auto function = reinterpret_cast<PropertiesFunction>(library.symbol("emlrtMexFcnProperties"));
  // A missing symbol means the deliverable carries no properties, and that is reported as a usage
  // error.
  if (function == nullptr) {
    throw UsageError(library.name() + " has no build properties; only the constraint deliverables do");
  }
  properties_function = function;
  return host::call_entry([](int, mxArray* plhs[], int, const mxArray*[]) { plhs[0] = properties_function(); }, 1,
                          {});
}

std::string properties_text(const std::string& name, const mxArray* properties) {
  std::string out = name + " build properties:\n";
  // Anything but a 1x1 structure, null included, prints as one inline value under the heading.
  if (properties == nullptr || !mxIsStruct(properties) || mxGetNumberOfElements(properties) != 1) {
    return out + "  " + inline_value(properties) + "\n";
  }
  struct_text(out, properties, "  ");
  return out;
}

}  // namespace bipedkin::cli
