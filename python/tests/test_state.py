"""The state by name, projection onto the constraints and foot placement,
through Python, against the C library's own evaluators."""

import numpy as np
import pytest

import bipedkin


def test_names_index_the_state():
    names = list(bipedkin.coordinates)
    assert len(names) == 44 and names[10] == "knee_l" and names[32] == "dq_knee_l"
    assert [bipedkin.coordinates[n] for n in names] == list(range(44))
    assert bipedkin.actuators == ("hip_abduction_l", "hip_rotation_l", "hip_flexion_l", "knee_l", "toe_l",
                                  "hip_abduction_r", "hip_rotation_r", "hip_flexion_r", "knee_r", "toe_r")


def test_projection_satisfies_the_constraints_in_place_or_not():
    x = np.random.default_rng(1).uniform(-1, 1, (5, 44))
    y = bipedkin.project(x)
    for jac in ("constraint_jac_rigid_mex", "constraint_jac_linkage_mex"):
        J = bipedkin.evaluate(jac, np.zeros(44))
        np.testing.assert_array_equal(y[:, :22] @ J.T, 0)
        np.testing.assert_array_equal(y[:, 22:] @ J.T, 0)
    assert bipedkin.project(x[0]).shape == (44,)
    bipedkin.project(x, out=x)
    np.testing.assert_array_equal(x, y)


def test_stance_ik_places_each_sole_where_asked():
    rng = np.random.default_rng(2)
    base = np.zeros((6, 6))
    base[:, 2] = rng.uniform(0.95, 1.05, 6)
    base[:, 5] = rng.uniform(-1, 1, 6)  # any heading
    # Under the left hip, turned with the base's heading, on the ground.
    c, s = np.cos(base[:, 5]), np.sin(base[:, 5])
    left = np.stack([base[:, 0] + 0.03 * c - 0.13 * s, base[:, 1] + 0.03 * s + 0.13 * c, np.zeros(6)], axis=1)
    q, ok = bipedkin.stance_ik(base, left, None)
    assert ok.all() and q.shape == (6, 22)
    x = np.hstack([q, np.zeros_like(q)])
    np.testing.assert_allclose(bipedkin.evaluate("pos_toe_sole_l", x), left, atol=1e-12)
    # Flat: the sole frame's x axis along the world's -z.
    np.testing.assert_allclose(bipedkin.evaluate("rot_toe_sole_l", x)[:, :, 0], np.tile([0, 0, -1.0], (6, 1)),
                               atol=1e-12)
    # One target, and one out of reach.
    q1, ok1 = bipedkin.stance_ik(base[0], left[0], None)
    assert q1.shape == (22,) and ok1 is True
    _, far = bipedkin.stance_ik(base[0], left[0] + [3.0, 0, 0], None)
    assert far is False
    with pytest.raises(ValueError, match="toe_sole_l has 1 targets, base 6"):
        bipedkin.stance_ik(base, left[:1], None)
