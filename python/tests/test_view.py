"""bipedkin.view: the page's data against the library's values, the same
page as the tool's, its size, and its refusals. (The page in a browser is
tests/viewer/browser_test.py.)"""

import base64
import json
import os
import subprocess

import numpy as np
import pytest

import bipedkin
import bipedkin._core
from support import random_states

needs_template = pytest.mark.skipif(not bipedkin._core.HAS_VIEWER,
                                    reason="this build has no viewer page (Debian libjs-three)")


def page_data(path):
    """The description and the numbers (one row per state) a page holds."""
    with open(path, "rb") as f:
        page = f.read()

    def element(name):
        start = page.index(b">", page.index(f'id="{name}"'.encode())) + 1
        return page[start:page.index(b"</script>", start)]

    meta = json.loads(element("bipedkin-meta"))
    numbers = np.frombuffer(base64.b64decode(element("bipedkin-data")), dtype="<f4")
    return meta, numbers.reshape(meta["states"], -1)


def rotation(q):
    """The rotation matrices of quaternions q (N, 4), x y z w."""
    x, y, z, w = q.T.astype(np.float64)
    return np.stack([
        np.stack([1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)], axis=1),
        np.stack([2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)], axis=1),
        np.stack([2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)], axis=1),
    ], axis=1)


def motion():
    """Random states, wide angles (every branch of the quaternion), and
    states that are not finite: NaN in a leg angle, infinity in a rate
    only (which moves no site: drawn), infinity in the base position."""
    X = random_states(60, seed=7)
    X[5, 9] = np.nan
    X[6, 30] = np.inf
    X[7, 0] = -np.inf
    return X


@needs_template
def test_the_page_holds_the_librarys_positions_and_rotations(tmp_path):
    X = motion()
    bipedkin.view(X, tmp_path / "m.html", dt=0.02)
    meta, data = page_data(tmp_path / "m.html")
    assert (meta["states"], meta["dt"], meta["coordinates"]) == (60, 0.02, 22)
    # The chain's sites in order, and a frame at every site with a rotation.
    assert meta["sites"] == ["mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe",
                             "toe_sole"]
    assert meta["frames"] == [s for s in meta["sites"] if s != "toe"]
    np.testing.assert_array_equal(data[:, :22], X[:, :22].astype(np.float32))
    drawn = np.ones(60, bool)
    drawn[[5, 7]] = False
    at = 22
    for side in ("l", "r"):
        for site in meta["sites"]:
            expected = bipedkin.evaluate(f"pos_{site}_{side}", X[drawn]).astype(np.float32)
            np.testing.assert_array_equal(data[drawn, at:at + 3], expected, err_msg=f"pos_{site}_{side}")
            at += 3
        for frame in meta["frames"]:
            q = data[drawn, at:at + 4]
            np.testing.assert_allclose(np.linalg.norm(q, axis=1), 1, atol=1e-6)
            np.testing.assert_allclose(rotation(q), bipedkin.evaluate(f"rot_{frame}_{side}", X[drawn]), atol=1e-6,
                                       err_msg=f"rot_{frame}_{side}")
            at += 4
    # The rates after the legs, and nothing else without inputs or forces.
    np.testing.assert_array_equal(data[:, at:at + 22], X[:, 22:].astype(np.float32))
    assert at + 22 == data.shape[1]
    # A state with a site that is not finite: every site value NaN, q kept.
    assert np.isnan(data[~drawn, 22:at]).all()
    assert np.isfinite(data[drawn, 22:at]).all()


@needs_template
@pytest.mark.parametrize("states, keywords, args", [
    (motion(), {"dt": 0.0001}, ["--dt", "0.0001"]),
    (np.zeros(44), {}, []),  # one state, dt by default
])
def test_the_tool_writes_the_same_page(tool, tmp_path, states, keywords, args):
    np.savetxt(tmp_path / "x.txt", np.atleast_2d(states), fmt="%.17g")
    subprocess.run([tool, "view", f"@{tmp_path / 'x.txt'}", "-o", tmp_path / "tool.html", *args], check=True)
    bipedkin.view(states, tmp_path / "python.html", **keywords)
    assert (tmp_path / "tool.html").read_bytes() == (tmp_path / "python.html").read_bytes()


@needs_template
def test_a_page_of_ten_thousand_states_is_under_ten_megabytes(tmp_path):
    t = np.linspace(0, 100, 10_000)
    X = np.zeros((10_000, 44))
    X[:, 9], X[:, 17] = 0.7 * np.sin(2 * np.pi * t), -0.7 * np.sin(2 * np.pi * t)
    bipedkin.view(X, tmp_path / "long.html")
    assert os.path.getsize(tmp_path / "long.html") < 10_000_000


@pytest.mark.parametrize("X, dt, exception, fragment", [
    (np.zeros((3, 43)), 0.01, ValueError, "(3, 43)"),
    (np.zeros((0, 44)), 0.01, ValueError, "N >= 1"),
    (np.zeros((2, 3, 44)), 0.01, ValueError, "(2, 3, 44)"),
    (np.zeros(44), 0.0, ValueError, "positive finite"),
    (np.zeros(44), -0.01, ValueError, "positive finite"),
    (np.zeros(44), np.nan, ValueError, "positive finite"),
    (np.zeros(44), np.inf, ValueError, "positive finite"),
    (np.zeros(44), "0.01", TypeError, "str"),
])
def test_refuses_what_it_cannot_draw(tmp_path, X, dt, exception, fragment):
    with pytest.raises(exception) as e:
        bipedkin.view(X, tmp_path / "m.html", dt=dt)
    assert str(e.value).startswith("view: ") and fragment in str(e.value)
    assert not (tmp_path / "m.html").exists()


@needs_template
def test_inputs_and_forces_reach_the_page_and_a_long_motion_is_thinned(tool, tmp_path):
    n = 7
    X = random_states(n, seed=3)
    t = np.linspace(0.0, 0.6, n)
    u = np.arange(10 * n, dtype=float).reshape(n, 10)
    f = np.tile([1.0, 2.0, 300.0, 0.1, 0.2, 0.3], (n, 1))
    with pytest.warns(UserWarning, match="one state in 2"):
        bipedkin.view(X, tmp_path / "m.html", times=t, inputs=u, forces_l=f, forces_r=f, title="a squat", max_states=4)
    # The tool, given the same motion as a file with named columns, writes
    # the same page.
    names = list(bipedkin.coordinates)[:44]
    header = ["t", *names, *[f"u_{name}" for name in bipedkin.actuators],
              *[f"{w}_{s}_{a}" for s in "lr" for w in ("force", "moment") for a in "xyz"]]
    rows = np.hstack([t[:, None], X, u, f[:, :3], f[:, 3:], f[:, :3], f[:, 3:]])
    with open(tmp_path / "m.csv", "w") as out:
        out.write(",".join(header) + "\n")
        np.savetxt(out, rows, fmt="%.17g", delimiter=",")
    subprocess.run([tool, "view", f"@{tmp_path / 'm.csv'}", "-o", tmp_path / "tool.html", "--title", "a squat",
                    "--max-states", "4"], check=True, capture_output=True)
    assert (tmp_path / "tool.html").read_bytes() == (tmp_path / "m.html").read_bytes()


def test_a_path_that_cannot_be_written_is_refused_before_anything_is_computed(tmp_path):
    with pytest.raises(FileNotFoundError):
        bipedkin.view(np.zeros((3, 44)), tmp_path / "no such folder" / "m.html")
    with pytest.raises(ValueError, match="inputs must have shape"):
        bipedkin.view(np.zeros((3, 44)), tmp_path / "m.html", inputs=np.zeros((3, 9)))
    assert not (tmp_path / "m.html").exists()


@pytest.mark.skipif(bipedkin._core.HAS_VIEWER, reason="this build has the viewer's page")
def test_without_its_template_names_the_package(tmp_path):
    with pytest.raises(RuntimeError, match="libjs-three"):
        bipedkin.view(np.zeros(44), tmp_path / "m.html")
    assert not (tmp_path / "m.html").exists()
