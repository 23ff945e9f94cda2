// The inertial parameters' file: JSON read into model::Inertias, refused
// whole with a message that names the source, the body and the field where
// anything in it is wrong.
//
//   {"gravity": [0, 0, -9.81],                  optional, world axes
//    "bodies": {"base": {"mass": 15.2,          every one of the 17 bodies
//                        "com": [0.02, 0, 0.05],
//                        "inertia": [Ixx, Iyy, Izz, Ixy, Ixz, Iyz]},
//               "mount_l": {...}, ...},
//    "armature": {"knee_l": 0.12, ...}}         optional, leg joints only
//
// docs/dynamics.md has the bodies, their frames and every refusal.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "model/inertias.hpp"
#include "model/state.hpp"

namespace bipedkin::inertias {

// A refusal: its message is "SOURCE: body 'B', field 'F': what is wrong"
// (without the body for a field outside the bodies, without either for
// JSON that does not parse, which gives its line and column instead).
struct Error : std::runtime_error {
  Error(std::string source, std::string body, std::string field, const std::string& what);
  std::string source, body, field;
};

// The parameters in the file at `path`; its messages name the file.
model::Inertias read_file(const std::string& path);

// The parameters in `text`; its messages name `source`.
model::Inertias parse(std::string_view text, const std::string& source = "<text>");

// The names of the bodies and joints: "base", and for each leg joint
// (row 0 = mount .. 7 = toe) "<joint>_l" or "<joint>_r".
std::string joint_name(model::Side side, int row);

}  // namespace bipedkin::inertias
