"""A walking-like motion for the viewer's tests and pictures, as a motion file
with named columns (docs/viewer.md): the base moves forward at a steady
speed, the hips swing in turn, the swinging leg's knee bends, the toes keep
the soles level, and the feet carry made-up forces (the body's weight shifting
from foot to foot, a push and a brake) and inputs.

    walk.py STATES OUT.csv [SECONDS_APART]
"""

import math
import sys

JOINTS = ["mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe"]
NAMES = ["base_x", "base_y", "base_z", "base_rx", "base_ry", "base_rz"] + [
    j + "_" + side for side in "lr" for j in JOINTS]
ACTUATED = [j + "_" + side for side in "lr" for j in ("hip_abduction", "hip_rotation", "hip_flexion", "knee", "toe")]
WRENCH = [q + "_" + side + "_" + axis for side in "lr" for q in ("force", "moment") for axis in "xyz"]
COLUMNS = ["t"] + NAMES + ["dq_" + n for n in NAMES] + ["u_" + n for n in ACTUATED] + WRENCH

PERIOD = 1.2     # s, a step of each leg
SWING = 0.3      # rad, the hips' amplitude
SPEED = 1.1      # m/s: about the soles' backward sweep, 2 * 0.3 * 1.1 m in half a period
WEIGHT = 600.0   # N


def state(t):
    """Values by column name at time t."""
    w = 2 * math.pi / PERIOD
    v = {name: 0.0 for name in COLUMNS}
    v["t"] = t
    v["base_x"], v["dq_base_x"] = SPEED * t, SPEED
    v["base_z"] = 1.125
    for side, sign in (("l", 1.0), ("r", -1.0)):
        phase = sign * math.sin(w * t)            # the hip: forward at +1
        rate = sign * w * math.cos(w * t)
        swinging = rate > 0                       # the foot moves forward
        v["hip_flexion_" + side], v["dq_hip_flexion_" + side] = SWING * phase, SWING * rate
        # The knee bends while the leg swings forward; the ankle follows it back
        # (their linkage), the toe keeps the sole level.
        bend = -0.5 * math.sin(w * t) ** 2 if swinging else 0.0
        dbend = -0.5 * 2 * math.sin(w * t) * math.cos(w * t) * w if swinging else 0.0
        v["knee_" + side], v["dq_knee_" + side] = bend, dbend
        v["ankle_" + side], v["dq_ankle_" + side] = -bend, -dbend
        v["toe_" + side], v["dq_toe_" + side] = -SWING * phase, -SWING * rate
        # The weight on this foot: all of it mid-stance, none mid-swing,
        # shared while both feet are down.
        share = min(1.0, max(0.0, 0.5 - 1.5 * rate / w))
        fz = WEIGHT * share
        fx = -0.12 * fz * phase                   # braking ahead, pushing behind
        r = -0.08 * phase                         # the centre of pressure, heel to toe
        v["force_%s_x" % side], v["force_%s_z" % side] = fx, fz
        v["moment_%s_y" % side] = -r * fz         # r x F, r along x
        v["u_hip_flexion_" + side] = 2.0 * math.cos(w * t) * sign
        v["u_knee_" + side] = 1.5 * share - 0.4
        v["u_toe_" + side] = 0.4 * phase
        v["u_hip_abduction_" + side] = 0.6 * (share - 0.5) * sign
        v["u_hip_rotation_" + side] = 0.05 * phase
    return v


def write(states, path, dt=0.01):
    with open(path, "w") as f:
        f.write(",".join(COLUMNS) + "\n")
        for k in range(states):
            v = state(k * dt)
            f.write(",".join(repr(v[name]) for name in COLUMNS) + "\n")


if __name__ == "__main__":
    write(int(sys.argv[1]), sys.argv[2], float(sys.argv[3]) if len(sys.argv) > 3 else 0.01)
