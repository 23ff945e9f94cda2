"""The module's values: the C library's bit for bit for every evaluator,
single and batch, exact and fast; the tool's (the MEX deliverables through
the built-in host) for a few."""

import json
import subprocess

import numpy as np
import pytest

import bipedkin
from support import FAST, SCALAR_NAMES, STATE_NAMES, ZERO_FILL, random_states, same_bits


def test_the_list_and_the_version_are_the_librarys(clib):
    assert bipedkin.names() == list(clib.evaluators)
    for name in bipedkin.names():
        assert tuple(bipedkin.info(name)) == clib.info(name), name
    assert bipedkin.__version__ == clib.lib.bipedkin_version().decode()
    assert bipedkin.fast_path() == clib.lib.bipedkin_fast_path().decode()


def test_home_toe_sole():
    p = bipedkin.evaluate("pos_toe_sole_l", [0] * 44)
    assert p.shape == (3,)
    np.testing.assert_allclose(p, [0.0306, 0.1305, -1.1312], rtol=0, atol=1e-15)


def states_for_values():
    """Home, random states, large angles, and NaN and infinities."""
    special = np.zeros((2, 44))
    special[0, 6] = np.nan
    special[0, 30] = np.inf
    special[1, 3] = -np.inf
    special[1, 12] = np.nan
    return np.vstack([np.zeros(44), random_states(13, seed=1), random_states(3, seed=2, angle=1e4), special])


@pytest.mark.parametrize("name", STATE_NAMES)
def test_state_evaluator_is_the_librarys(clib, name):
    states = states_for_values()
    for flags, fast in ((ZERO_FILL, False), (ZERO_FILL | FAST, True)):
        singles = [bipedkin.evaluate(name, x, fast=fast) for x in states]
        for x, got in zip(states, singles):
            assert same_bits(got, clib.eval(name, x, flags)), (name, fast, x)
        # A batch of an odd count, so the fast path's last pack is padded.
        batch = bipedkin.evaluate(name, states, fast=fast)
        assert same_bits(batch, np.stack(singles)), (name, fast)
        assert same_bits(batch, clib.batch(name, states, flags)), (name, fast)

    finite = states[np.isfinite(states).all(axis=1)]
    exact = bipedkin.evaluate(name, finite)
    fast = bipedkin.evaluate(name, finite, fast=True)
    bound = 5e-14 if name.startswith(("accbias_", "alphabias_")) else 4e-15
    for e, f in zip(exact, fast):
        assert np.max(np.abs(f - e)) / max(1.0, np.max(np.abs(e))) <= bound, name


@pytest.mark.parametrize("name", SCALAR_NAMES)
def test_scalar_evaluator_is_the_librarys(clib, name):
    expected = clib.eval(name, None)
    for value in (0, -5, 2.5, np.nan, np.float32(1), np.int64(3), np.array(7.0)):
        assert same_bits(bipedkin.evaluate(name, value), expected), (name, value)
        assert same_bits(bipedkin.evaluate(name, value, fast=True, threads=2), expected), (name, value)


def tool_value(tool, name, argument):
    run = subprocess.run([tool, "eval", name, argument, "--format", "json"], capture_output=True, text=True,
                         check=True)
    value = np.array([[float(v) for v in row] for row in json.loads(run.stdout)["value"]])
    return value[:, 0] if bipedkin.info(name).cols == 1 else value


def state_argument(x):
    return ",".join(repr(float(v)) for v in x)


TOOL_CASES = [
    ("pos_toe_sole_l", np.zeros(44)),
    ("rot_knee_l", random_states(1, seed=10)[0]),
    ("jac_mount_l", random_states(1, seed=11)[0]),
    ("omega_world_hip_flexion_r", random_states(1, seed=12)[0]),
    ("actuation_matrix", random_states(1, seed=13)[0]),
    ("constraint_jac_linkage_mex", random_states(1, seed=14)[0]),
    ("jacdot_mount_r", states_for_values()[-2]),
]


@pytest.mark.parametrize("name, x", TOOL_CASES, ids=[c[0] for c in TOOL_CASES])
def test_state_evaluator_is_the_tools(tool, name, x):
    assert same_bits(bipedkin.evaluate(name, x), tool_value(tool, name, state_argument(x)))


def test_scalar_evaluator_is_the_tools(tool):
    name = SCALAR_NAMES[0]
    assert same_bits(bipedkin.evaluate(name, -5), tool_value(tool, name, "-5"))


SETS = [
    ("the contact set", ["pos_toe_sole_l", "pos_toe_sole_r", "rot_toe_sole_l", "rot_toe_sole_r", "jac_toe_sole_l",
                         "jac_toe_sole_r", "angjac_world_toe_sole_l", "angjac_world_toe_sole_r"]),
    ("repeats, legs mixed, a tuple", ("rot_knee_r", "jacdot_mount_l", "rot_knee_r", "omega_body_toe_sole_l")),
    ("every evaluator that reads states", STATE_NAMES),
]


@pytest.mark.parametrize("names", [s[1] for s in SETS], ids=[s[0] for s in SETS])
@pytest.mark.parametrize("derivative", [False, True])
def test_a_set_is_its_members_alone(names, derivative):
    """Values, or with derivative=True (value, d) pairs, each its member's alone."""
    states = states_for_values()
    for fast in (False, True):
        for x in (states, states[5]):
            together = bipedkin.evaluate(names, x, fast=fast, threads=2, derivative=derivative)
            assert isinstance(together, tuple) and len(together) == len(names)
            for name, got in zip(names, together):
                alone = bipedkin.evaluate(name, x, fast=fast, derivative=derivative)
                assert same_bits(got[0], alone[0]) and same_bits(got[1], alone[1]) if derivative else same_bits(got, alone), (name, fast, x.shape)


def test_a_set_of_scalar_evaluators_takes_one_number():
    together = bipedkin.evaluate(SCALAR_NAMES, 0)
    for name, got in zip(SCALAR_NAMES, together):
        assert same_bits(got, bipedkin.evaluate(name, 0)), name


DERIVATIVE_NAMES = ["pos_toe_sole_l", "rot_knee_r", "jacdot_toe_sole_r", "accbias_toe_sole_l",
                    "angjacdot_body_ankle_l", "alphabias_world_toe_sole_r", "constraint_jac_rigid_mex",
                    "actuation_matrix"]


@pytest.mark.parametrize("name", DERIVATIVE_NAMES)
def test_the_derivative_is_the_librarys(clib, name):
    """derivative=True: the C library's values and derivatives bit for bit, one state and N, exact and fast;
    d.shape == value.shape + (44,); the values those of evaluate alone; and within 1e-8 of central
    differences."""
    states = states_for_values()
    for flags, fast in ((ZERO_FILL, False), (ZERO_FILL | FAST, True)):
        value, d = bipedkin.evaluate(name, states, fast=fast, derivative=True, threads=2)
        assert d.shape == value.shape + (44,)
        expected_value, expected_d = clib.derivative(name, states, flags)
        assert same_bits(value, expected_value) and same_bits(d, expected_d), (name, fast)
        assert same_bits(value, bipedkin.evaluate(name, states, fast=fast)), (name, fast)
        one_value, one_d = bipedkin.evaluate(name, states[4], fast=fast, derivative=True)
        assert same_bits(one_value, value[4]) and same_bits(one_d, d[4]), (name, fast)
    x = random_states(1, seed=9, angle=2.0)[0]
    _, d = bipedkin.evaluate(name, x, derivative=True)
    h = 1e-6
    for k in range(44):
        step = np.zeros(44)
        step[k] = h
        fd = (bipedkin.evaluate(name, x + step) - bipedkin.evaluate(name, x - step)) / (2 * h)
        assert np.all(np.abs(d[..., k] - fd) <= 1e-8 * np.maximum(1.0, np.abs(d[..., k]))), (name, k)


@pytest.mark.parametrize("form", [np.asarray, np.ndarray.tolist], ids=["an array", "a list"])
def test_numpy_booleans_are_taken_for_bools(form):
    x = random_states(3, seed=5)
    value, d = bipedkin.evaluate("pos_knee_l", form(x), fast=np.True_, derivative=np.True_)
    expected = bipedkin.evaluate("pos_knee_l", x, fast=True, derivative=True)
    assert same_bits(value, expected[0]) and same_bits(d, expected[1])
    assert same_bits(bipedkin.evaluate("pos_knee_l", form(x), fast=np.False_, derivative=np.False_),
                     bipedkin.evaluate("pos_knee_l", x))


def test_the_derivative_is_refused_where_there_is_none():
    with pytest.raises(ValueError, match="has no derivative"):
        bipedkin.evaluate("dyn_sparsity_8", 0, derivative=True)
    with pytest.raises(ValueError, match="has no derivative"):
        bipedkin.evaluate(["dyn_sparsity_8", "dyn_sparsity_9"], 0, derivative=True)
    with pytest.raises(TypeError, match="out="):
        bipedkin.evaluate("pos_knee_l", np.zeros(44), derivative=True, out=np.zeros(3))
    with pytest.raises(TypeError, match="derivative must be True or False"):
        bipedkin.evaluate("pos_knee_l", np.zeros(44), derivative=1)
