// bipedkin_octave_help DIR: writes DIR/NAME.m for every row of the one list,
// a file of comments only that gives the deliverable NAME.mex beside it its
// help text: `help NAME` in Octave and in MATLAB prints it (both take a MEX
// file's help from a same-named .m file in its folder, and call the MEX
// file). The text is made from the row: what the quantity is (by the
// family's prefix of its name, with the site and the side), the output's
// shape and the input's form.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/rows.hpp"

namespace {

using bipedkin::registry::Evaluator;
using bipedkin::registry::Input;
using bipedkin::registry::Kind;

// A family of the kinematics, <prefix><site>_<side>: what its quantity is,
// with {point} or {frame} standing for the site, and what Y holds.
struct Family {
  // The start of every name in this family; the rest of the name must be <site>_<side>, with side
  // l or r.
  std::string_view prefix;
  // May hold {point} or {frame}, which meaning fills with the site's wording; detail may also hold
  // {site} and {side}, and ~ marks a space that wrapping never breaks.
  std::string_view summary;
  std::string_view detail;
};

constexpr Family families[] = {
    {"pos_", "World position of {point}.", "its x, y and z in world coordinates"},
    {"rot_", "Orientation of {frame}.", "the rotation whose columns are the frame's x, y and z axes in world coordinates"},
    {"omega_world_", "Angular velocity of {frame}, in world coordinates.", "the frame's angular velocity"},
    {"omega_body_", "Angular velocity of {frame}, in its own coordinates.", "the frame's angular velocity"},
    {"angjac_world_", "Angular-velocity Jacobian of {frame}, in world coordinates.",
     "the frame's angular velocity is Y*dq, dq~=~X(23:44)"},
    {"angjac_body_", "Angular-velocity Jacobian of {frame}, in its own coordinates.",
     "the frame's angular velocity is Y*dq, dq~=~X(23:44)"},
    {"angjacdot_world_", "Rate of the angular-velocity Jacobian of {frame}, in world coordinates.",
     "the time derivative of angjac_world_{site}_{side} as the state moves along its rates dq"},
    {"angjacdot_body_", "Rate of the angular-velocity Jacobian of {frame}, in its own coordinates.",
     "the time derivative of angjac_body_{site}_{side} as the state moves along its rates dq"},
    {"alphabias_world_", "Angular acceleration of {frame} at ddq = 0, in world coordinates.",
     "angjacdot_world_{site}_{side}(X)*dq: the angular acceleration is angjac_world_{site}_{side}(X)*ddq~+~this"},
    {"alphabias_body_", "Angular acceleration of {frame} at ddq = 0, in its own coordinates.",
     "angjacdot_body_{site}_{side}(X)*dq: the angular acceleration is angjac_body_{site}_{side}(X)*ddq~+~this"},
    {"jac_", "Translational Jacobian of {point}.", "d~pos~/~dq, the point's world velocity being Y*dq, dq~=~X(23:44)"},
    {"jacdot_", "Rate of the translational Jacobian of {point}.",
     "the time derivative of jac_{site}_{side} as the state moves along its rates dq"},
    {"vel_", "World velocity of {point}.", "jac_{site}_{side}(X)*dq, dq~=~X(23:44)"},
    {"accbias_", "Acceleration of {point} at ddq = 0, in world coordinates.",
     "jacdot_{site}_{side}(X)*dq: the acceleration is jac_{site}_{side}(X)*ddq~+~this"},
};

// The rows that are not a family of sites, by name.
struct Table {
  std::string_view name;
  std::string_view summary;
  std::string_view detail;
};

// Matched on the whole name, and tried before the families and the sparsity rows.
constexpr Table tables[] = {
    {"actuation_matrix", "Actuation matrix B of the ten actuators.",
     "the generalized forces of the actuator inputs u are B*u; the columns are the left leg's hip abduction, hip "
     "rotation, hip flexion, knee and toe, then the right leg's. The values of X are never read"},
    {"constraint_jac_rigid_mex", "Jacobian of the rigid mount and shin joints.",
     "the mount and shin joints of each leg are held; one row per held coordinate, the left mount and shin, then "
     "the right's: a 1 in its column, zeros elsewhere"},
    {"constraint_jacdot_rigid_mex", "Time derivative of constraint_jac_rigid_mex.", "zeros: the Jacobian is constant"},
    {"constraint_jac_linkage_mex", "Jacobian of the knee-ankle linkages.",
     "each leg's linkage ties its knee to its ankle, dq(knee)~+~dq(ankle)~=~0; one row per leg, the left then the "
     "right: a 1 in the columns of its knee and its ankle, zeros elsewhere"},
    {"constraint_jacdot_linkage_mex", "Time derivative of constraint_jac_linkage_mex.",
     "zeros: the Jacobian is constant"},
};

// The only site names a family row is accepted with; a name whose middle part matches none of them
// gets no help text.
constexpr std::string_view sites[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee",
                                      "shin",  "ankle",         "toe",          "toe_sole"};

// Replaces each occurrence of marker, left to right, without rescanning what was put in:
// replaced("hip_flexion", "_", " ") gives "hip flexion".
std::string replaced(std::string_view text, std::string_view marker, std::string_view value) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t next = text.find(marker); next != std::string_view::npos; next = text.find(marker, at)) {
    out.append(text.substr(at, next - at)).append(value);
    at = next + marker.size();
  }
  return out.append(text.substr(at));
}

std::string words(std::string_view site) { return replaced(site, "_", " "); }

// What Y is, in a summary and a detail: from the row's family and its site,
// or from the tables above. Nothing for a row none describes.
std::optional<std::pair<std::string, std::string>> meaning(std::string_view name) {
  // A table row is named in full, so it is settled before any prefix is tried.
  for (const Table& t : tables) {
    if (name == t.name) return std::pair{std::string(t.summary), std::string(t.detail)};
  }
  constexpr std::string_view sparsity = "dyn_sparsity_";
  if (name.starts_with(sparsity)) {
    // Whatever follows the prefix is used as the coordinate number without being checked.
    const std::string n(name.substr(sparsity.size()));
    return std::pair{"Sparsity pattern of the dynamics row of coordinate " + n + ".",
                     "over the decision vector z~=~[q;~dq;~ddq;~u] (76 entries), the first column ones, the "
                     "second the entries of z that row " + n + " of the equations of motion depends on"};
  }
  for (const Family& f : families) {
    // The three extra characters are the shortest possible rest, one site character, "_" and the
    // side, so the substrings and the index below stay in range.
    if (!name.starts_with(f.prefix) || name.size() < f.prefix.size() + 3) continue;
    const std::string_view rest = name.substr(f.prefix.size());
    // For "pos_toe_sole_l" the rest is "toe_sole_l", the site "toe_sole" and the side "l".
    const std::string_view site = rest.substr(0, rest.size() - 2);
    const std::string_view side = rest.substr(rest.size() - 1);
    // Rejects names whose second-last character is not the separator or whose side is not l or r;
    // the loop then tries the next family.
    if (rest[rest.size() - 2] != '_' || (side != "l" && side != "r")) continue;
    bool known = false;
    for (std::string_view s : sites) known = known || s == site;
    if (!known) continue;
    const std::string leg = side == "l" ? "left" : "right";
    // The toe sole is a point rather than a joint site, so it is worded differently: "the left toe
    // sole point" against "the left knee site".
    const std::string point = site == "toe_sole" ? "the " + leg + " toe sole point" : "the " + leg + " " + words(site) + " site";
    const std::string frame = "the " + leg + " " + words(site) + " frame";
    auto filled = [&](std::string_view text) {
      return replaced(replaced(replaced(replaced(text, "{point}", point), "{frame}", frame), "{site}", site), "{side}",
                      side);
    };
    std::string detail = filled(f.detail);
    // Only the frame families get this sentence; it is appended without a final period because
    // help_text adds one after the detail.
    if (site == "toe_sole" && f.summary.find("{frame}") != std::string_view::npos) {
      detail += ". The toe sole frame is the toe's frame, at the sole point";
    }
    return std::pair{filled(f.summary), detail};
  }
  // main reports a row with no description and makes the program exit with status 1.
  return std::nullopt;
}

// The lines of a paragraph, each at most `width` characters after "%   "
// unless a word is longer; a ~ joins two words with a space that is not
// broken.
std::vector<std::string> wrapped(const std::string& text, std::size_t width = 72) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  // Words are split at single spaces; a ~ stays inside its word while wrapping, so the words it
  // joins are measured and moved as one.
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // With width 72, a line of 70 characters and a word of 5 gives 70 + 1 + 5 = 76, so the line is
    // closed and the word starts the next one; a word longer than the width sits alone on its
    // line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Skips the space; after the last word end is text.size(), so at passes the end and the loop
    // stops.
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  // Only after wrapping do the joining marks become real spaces.
  for (std::string& l : lines) l = replaced(l, "~", " ");
  return lines;
}

std::string help_text(const Evaluator& e, const std::string& summary, const std::string& detail) {
  const std::string name = e.name;
  // For a 3x1 result the shape reads "3x1".
  const std::string shape = std::to_string(e.rows) + "x" + std::to_string(e.cols);
  std::vector<std::string> paragraphs;
  // A scalar row takes a number it never reads, so the state paragraph is replaced by that remark.
  const bool scalar = e.input == Input::scalar;
  const std::string call = "Y = " + name + (scalar ? "(V)" : "(X)");
  paragraphs.push_back(call + " returns a " + shape + " double: " + detail + ".");
  if (scalar) {
    paragraphs.push_back("V is one real number, whose value is never read.");
  } else if (e.kind == Kind::runtime) {
    paragraphs.push_back("X is the state [q;~dq], a real double 44x1 column (a 1x44 row is refused).");
  } else {
    paragraphs.push_back(
        "X is the state [q;~dq]: 44 real doubles, a 44x1 column or a 1x44 row. q(1:3) is the base's position, "
        "q(4:6) its angles (its rotation is Rx(q(4))*Ry(q(5))*Rz(q(6))), q(7:14) the left leg's joints from the "
        "mount to the toe, q(15:22) the right leg's, and X(23:44) their rates dq. Angles are in radians.");
  }
  // The ~ signs keep the call and its arguments on one line when wrapped.
  std::string batch = "bipedkin_batch('" + name + "',~X) evaluates the N columns of a 44xN X in one call";
  batch += scalar ? " (X's values are never read)."
                  : "; [Y,~D]~=~bipedkin_batch('" + name + "',~X,~'derivative') gives the derivative with respect "
                                                           "to the state too.";
  paragraphs.push_back(batch);

  // The first line pairs the name with the summary, as the line that help shows first.
  std::string out = "% " + name + "  " + summary + "\n";
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    // A bare % line separates paragraphs, so they stay in one comment block.
    if (p > 0) out += "%\n";
    for (const std::string& line : wrapped(paragraphs[p])) out += "%   " + line + "\n";
  }
  out += "%\n%   See also bipedkin_batch.\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    // A wrong argument count exits with 64 before anything is written.
    return 64;
  }
  const std::string dir = argv[1];
  int status = 0;
  for (const Evaluator& e : bipedkin::registry::evaluators) {
    if (e.kind == Kind::library) continue;  // no MEX file: bipedkin_batch's help names them
    const auto m = meaning(e.name);
    // The loop goes on, so every undescribed row is reported in one run, and the run ends with
    // status 1.
    if (!m) {
      std::fprintf(stderr, "%s: the row %s has no help text: describe its family in octave/help.cpp\n", argv[0], e.name);
      status = 1;
      continue;
    }
    const std::string file = dir + "/" + e.name + ".m";
    // Binary mode writes each "\n" unchanged, so the files come out the same on every platform.
    std::ofstream out(file, std::ios::binary);
    out << help_text(e, m->first, m->second);
    // A file that could not be opened leaves the stream failed, so this check catches it together
    // with a failed write.
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
      status = 1;
    }
  }
  // The status is 0 only when every row had a description and its file was written.
  return status;
}
