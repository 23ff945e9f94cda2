"""bipedkin.dask: the results of chunked Dask arrays against bipedkin.evaluate
on the whole array, bit for bit, on the threaded scheduler and on a local
cluster of two worker processes (Zarr in, Zarr out, and one worker killed
while a computation runs); and its refusals, made before anything is
computed."""

import logging
import os
import re
import signal
import time

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
zarr = pytest.importorskip("zarr")

import bipedkin  # noqa: E402
import bipedkin.dask  # noqa: E402


def states(n, seed):
    """n states, angles in [-pi, pi), base position and rates in [-1, 1)."""
    rng = np.random.default_rng(seed)
    x = rng.uniform(-1.0, 1.0, size=(n, bipedkin.STATE_SIZE))
    x[:, 3:22] = rng.uniform(-np.pi, np.pi, size=(n, 19))
    return x


def same_bits(a, b):
    a, b = np.ascontiguousarray(a), np.ascontiguousarray(b)
    return a.shape == b.shape and a.dtype == b.dtype == np.float64 and np.array_equal(a.view(np.uint64), b.view(np.uint64))


# names, the states' shape and chunks, their dtype, fast
CASES = [
    ("pos_toe_sole_l", (1000, 44), (300, 44), np.float64, False),  # a column result, the last chunk short
    ("jac_toe_sole_l", (1000, 44), (300, 44), np.float64, True),  # a matrix result, fast
    (["rot_knee_l", "pos_toe_sole_l", "jacdot_toe_sole_l"], (1000, 44), (256, 44), np.float64, False),
    (("jac_toe_sole_r",), (600, 44), ((0, 450, 150), (44,)), np.float64, False),  # an empty chunk
    ("jac_toe_sole_l", (700, 44), (200, 10), np.float32, False),  # the 44 axis in chunks; converted
    ("rot_knee_l", (44,), (20,), np.float64, False),  # one state
    ("pos_toe_sole_l", (44,), (44,), np.float64, True),
]


@pytest.mark.parametrize("names, shape, chunks, dtype, fast", CASES)
def test_each_chunk_is_bipedkin_evaluate(names, shape, chunks, dtype, fast):
    x = states(shape[0] if len(shape) == 2 else 1, seed=3).reshape(shape).astype(dtype)
    X = da.from_array(x, chunks=chunks)
    got = bipedkin.dask.evaluate(names, X, fast=fast)
    several = not isinstance(names, str)
    assert isinstance(got, tuple) == several
    results = got if several else (got,)
    computed = dask.compute(*results, scheduler="threads")
    for name, lazy, value in zip(names if several else [names], results, computed):
        expected = bipedkin.evaluate(name, x, fast=fast)
        assert lazy.shape == expected.shape and lazy.dtype == np.float64
        if len(shape) == 2:
            assert lazy.chunks[0] == X.chunks[0]
        assert same_bits(value, expected), name


def never():
    raise AssertionError("computed")


# names, the states' shape and dtype, keyword arguments
REFUSED = [
    ("pos_toe_sole", (100, 44), np.float64, {}),  # no such evaluator
    (["pos_toe_sole_l", "jac_toe_sole"], (100, 44), np.float64, {}),  # one of them
    (7, (100, 44), np.float64, {}),  # a name not a str
    (["pos_toe_sole_l", b"jac_toe_sole_l"], (100, 44), np.float64, {}),
    ("pos_toe_sole_l", (100, 43), np.float64, {}),
    ("pos_toe_sole_l", (100, 44, 1), np.float64, {}),
    ("pos_toe_sole_l", (43,), np.float64, {}),
    ("pos_toe_sole_l", (), np.float64, {}),
    ("pos_toe_sole_l", (100, 44), np.complex128, {}),
    ("pos_toe_sole_l", (100, 44), "U3", {}),
    ("dyn_sparsity_9", (100, 44), np.float64, {}),  # an evaluator of a number, not of states
    ("pos_toe_sole_l", (100, 44), np.float64, {"fast": 1}),
    ("pos_toe_sole_l", (100, 44), np.float64, {"threads": -1}),
    ("pos_toe_sole_l", (100, 44), np.float64, {"threads": 1.5}),
]


@pytest.mark.parametrize("names, shape, dtype, kwargs", REFUSED)
def test_refused_as_bipedkin_evaluate_refuses_before_computing(names, shape, dtype, kwargs):
    X = da.from_delayed(dask.delayed(never)(), shape=shape, dtype=dtype)
    try:
        for name in names if isinstance(names, list) else [names]:
            bipedkin.evaluate(name, np.zeros(shape, dtype=dtype), **kwargs)
    except (TypeError, ValueError) as refusal:
        expected = refusal
    else:
        pytest.fail("bipedkin.evaluate took these")
    with pytest.raises(type(expected)) as got:
        bipedkin.dask.evaluate(names, X, **kwargs)
    assert str(got.value) == str(expected)


def test_refuses_what_is_no_dask_array():
    with pytest.raises(TypeError, match="Dask array"):
        bipedkin.dask.evaluate("pos_toe_sole_l", np.zeros((10, 44)))


def test_refuses_a_number_for_an_evaluator_of_a_number():
    # bipedkin.evaluate("dyn_sparsity_9", 0) is its pattern; a 0-d Dask
    # array of states is no use to it.
    with pytest.raises(ValueError, match="dyn_sparsity_9"):
        bipedkin.dask.evaluate("dyn_sparsity_9", da.zeros(()))


def test_bipedkin_dask_is_an_attribute_of_bipedkin():
    assert bipedkin.dask.evaluate is bipedkin.__dict__["dask"].evaluate


def cluster():
    return distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                    silence_logs=logging.CRITICAL)


def write_states(path, n, chunk, seed):
    x = states(n, seed)
    zarr.save_array(str(path), x, chunks=(chunk, bipedkin.STATE_SIZE))
    return x


def stored(results, tmp_path):
    """The results' Zarr stores, to be written by computing the returned graph."""
    paths = [tmp_path / f"result{i}.zarr" for i in range(len(results))]
    return paths, [da.to_zarr(r, str(p), compute=False) for r, p in zip(results, paths)]


def test_on_a_cluster_from_zarr_to_zarr(tmp_path):
    names = ["pos_toe_sole_r", "jac_toe_sole_r", "jacdot_toe_sole_l"]
    x = write_states(tmp_path / "states.zarr", 20000, 2500, seed=5)
    with cluster() as c, distributed.Client(c) as client:
        results = bipedkin.dask.evaluate(names, da.from_zarr(str(tmp_path / "states.zarr"), inline_array=True), fast=False)
        paths, writes = stored(results, tmp_path)
        client.compute(writes, sync=True)
    for name, path in zip(names, paths):
        written = zarr.open_array(str(path), mode="r")
        assert written.chunks[0] == 2500
        assert same_bits(written[:], bipedkin.evaluate(name, x)), name


def chunks_written(path):
    """The chunk files of a Zarr array in a folder (not its temporary files)."""
    return sum(1 for f in os.listdir(path) if re.fullmatch(r"[0-9.]+", f)) if os.path.isdir(path) else 0


def test_on_a_cluster_a_worker_killed_mid_run(tmp_path):
    name = "jacdot_toe_sole_l"
    chunk, count = 10000, 40  # about 20 ms a chunk on a worker
    x = write_states(tmp_path / "states.zarr", chunk * count, chunk, seed=9)
    with cluster() as c, distributed.Client(c) as client:
        victim, pid = sorted(client.run(os.getpid).items())[0]
        # inline_array: each chunk's task opens the store itself. Without it
        # the store is one key held by one worker, and the Dask of Debian 12
        # (2022.12) never fetches it again once that worker is gone.
        (result,) = bipedkin.dask.evaluate([name], da.from_zarr(str(tmp_path / "states.zarr"), inline_array=True))
        (path,), writes = stored([result], tmp_path)
        run = client.compute(writes)
        deadline = time.monotonic() + 60
        while chunks_written(path) < 2 and time.monotonic() < deadline:
            time.sleep(0.002)
        os.kill(pid, signal.SIGKILL)
        assert 2 <= chunks_written(path) < count, "the worker was not killed while the chunks were evaluated"
        client.gather(run)  # raises unless the chunks lost with the worker were evaluated again
        assert victim not in client.scheduler_info()["workers"]
    written = zarr.open_array(str(path), mode="r")
    assert same_bits(written[:], bipedkin.evaluate(name, x))
