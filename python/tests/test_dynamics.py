"""The dynamics rows through Python: inertial parameters from a file, a
dict or an Inertias, inputs longer than a state, their derivatives' shapes,
and the refusals, each against the C library's own results."""

import json
import os

import numpy as np
import pytest

import bipedkin

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "data", "inertias", "example.json")


@pytest.fixture(scope="module")
def example():
    return bipedkin.Inertias.load(EXAMPLE)


def test_inertias_from_a_path_a_dict_or_an_object_give_the_same_values(example):
    x = np.random.default_rng(3).uniform(-1, 1, (5, 44))
    with open(EXAMPLE) as f:
        as_dict = bipedkin.Inertias.from_dict(json.load(f))
    M = bipedkin.evaluate("mass_matrix", x, inertias=example)
    assert M.shape == (5, 22, 22)
    np.testing.assert_array_equal(bipedkin.evaluate("mass_matrix", x, inertias=EXAMPLE), M)
    np.testing.assert_array_equal(bipedkin.evaluate("mass_matrix", x, inertias=as_dict), M)
    np.testing.assert_array_equal(M, np.transpose(M, (0, 2, 1)))
    # A kinematic row ignores them.
    np.testing.assert_array_equal(bipedkin.evaluate("pos_toe_sole_l", x, inertias=example),
                                  bipedkin.evaluate("pos_toe_sole_l", x))


def test_rows_that_take_more_than_a_state_and_sets_of_them(example):
    rng = np.random.default_rng(4)
    z = rng.uniform(-1, 1, (6, 76))
    assert [bipedkin.info(n).input for n in ("mass_matrix", "inverse_dynamics", "dynamics_residual")] == \
        ["state", "motion", "decision"]
    tau = bipedkin.evaluate("inverse_dynamics", z[:, :66], inertias=example)
    r, M = bipedkin.evaluate(["dynamics_residual", "mass_matrix"], z, inertias=example)
    B = bipedkin.evaluate("actuation_matrix", np.zeros(44))
    np.testing.assert_allclose(r, tau - z[:, 66:] @ B.T, rtol=0, atol=1e-12)
    np.testing.assert_array_equal(M, bipedkin.evaluate("mass_matrix", np.ascontiguousarray(z[:, :44]), inertias=example))
    # The derivative with respect to the whole input.
    value, d = bipedkin.evaluate("inverse_dynamics", z[0, :66], inertias=example, derivative=True)
    assert value.shape == (22,) and d.shape == (22, 66)
    np.testing.assert_allclose(d[:, 44:], M[0], rtol=0, atol=1e-12)


def test_refusals(example):
    with pytest.raises(ValueError, match="mass_matrix needs inertial parameters: pass inertias="):
        bipedkin.evaluate("mass_matrix", np.zeros(44))
    with pytest.raises(ValueError, match=r"it takes one input \[q; dq; ddq\] of shape \(66,\)"):
        bipedkin.evaluate("inverse_dynamics", np.zeros(44), inertias=example)
    with pytest.raises(ValueError, match="example_typo.json"):
        bipedkin.Inertias.load("example_typo.json")
    with pytest.raises(ValueError, match="body 'base', field 'masss'"):
        bipedkin.Inertias.from_dict({"bodies": {"base": {"masss": 1}}})
    with pytest.raises(TypeError, match="inertias must be a path or a bipedkin.Inertias"):
        bipedkin.evaluate("mass_matrix", np.zeros(44), inertias=3)
    with pytest.raises(ValueError, match="has no derivative of its own"):
        bipedkin.evaluate("dyn_jacobian_8", np.zeros(76), inertias=example, derivative=True)
