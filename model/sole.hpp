// The sole: the rectangle of the toe segment that bears on the ground, the
// one the viewer draws and within which the centre of pressure must stay.
//
// It lies in the toe sole frame (the frame rot_toe_sole gives, its origin at
// the toe sole point pos_toe_sole), in the frame's y-z plane: the frame's x
// axis is the sole's normal, pointing out of the foot (down the leg at
// home), y runs along the foot (base +x, forward, at home) and z across it
// (base -y at home, for both feet: the legs' frames are not mirrored).
// The rectangle is centred on the toe sole point, so that the centre of
// pressure r in sole coordinates is inside when |r_y| <= length / 2 and
// |r_z| <= width / 2.
#pragma once

namespace bipedkin::model::sole {

inline constexpr double length = 0.20;  // along the foot, the frame's y (metres)
inline constexpr double width = 0.10;   // across the foot, the frame's z (metres)

}  // namespace bipedkin::model::sole
