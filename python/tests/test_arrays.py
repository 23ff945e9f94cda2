"""How evaluate takes and gives arrays: shapes and layout, inputs of any
memory order and type, out=, threads, batches of several blocks, Ctrl-C
during a batch, and the GIL released during a batch."""

import decimal
import fractions
import os
import signal
import threading
import time
import tracemalloc

import numpy as np
import pytest

import bipedkin
from support import FAST, ZERO_FILL, random_states, same_bits

# A column, a row-free matrix, a wide matrix, and a scalar-input evaluator.
SHAPE_CASES = [
    ("pos_toe_sole_l", (3,)),
    ("rot_knee_l", (3, 3)),
    ("jac_toe_sole_l", (3, 22)),
    ("actuation_matrix", (22, 10)),
]


@pytest.mark.parametrize("name, shape", SHAPE_CASES, ids=[c[0] for c in SHAPE_CASES])
@pytest.mark.parametrize("n", [None, 0, 1, 5])
def test_shapes_and_layout(name, shape, n):
    x = np.zeros(44) if n is None else random_states(n, seed=3)
    got = bipedkin.evaluate(name, x)
    assert got.shape == (shape if n is None else (n, *shape))
    assert got.dtype == np.float64
    # Each state's block is column-major, as the library wrote it: no copy.
    for k, block in enumerate([got] if n is None else got):
        assert block.T.flags.c_contiguous
        if n:
            assert same_bits(block, bipedkin.evaluate(name, x[k]))


def test_scalar_evaluator_shape():
    name = next(n for n in bipedkin.names() if bipedkin.info(n).input == "scalar")
    info = bipedkin.info(name)
    assert bipedkin.evaluate(name, 0.0).shape == (info.rows, info.cols)


def base_states():
    return random_states(9, seed=4)


# Real numbers of several types, as an array of Python objects may hold them.
NUMBER_TYPES = [float, np.float32, lambda v: int(10 * v), lambda v: np.int16(10 * v), lambda v: v > 0, np.bool_,
                fractions.Fraction, decimal.Decimal]


def mixed_objects(x):
    """x as Python objects of several number types, a type per column."""
    a = np.empty(x.shape, dtype=object)
    for j in range(x.shape[1]):
        a[:, j] = [NUMBER_TYPES[j % len(NUMBER_TYPES)](v) for v in x[:, j]]
    return a


# Each way of handing the same states over, and the float64 states it
# stands for.
INPUT_CASES = {
    "C float64": lambda x: x.copy(),
    "Fortran order": lambda x: np.asfortranarray(x),
    "every second row": lambda x: np.repeat(x, 2, axis=0)[::2],
    "every second column": lambda x: np.repeat(x, 2, axis=1)[:, ::2],
    "reversed rows": lambda x: x[::-1].copy()[::-1],
    "list of lists": lambda x: x.tolist(),
    "tuple of tuples": lambda x: tuple(map(tuple, x)),
    "float32": lambda x: x.astype(np.float32),
    "big-endian": lambda x: x.astype(">f8"),
    "int64": lambda x: np.round(x * 10).astype(np.int64),
    "uint8": lambda x: np.abs(np.round(x * 10)).astype(np.uint8),
    "object numbers": lambda x: x.astype(object),
    "objects of several number types": mixed_objects,
    "one row broadcast": lambda x: np.broadcast_to(x[3], x.shape),
    "unaligned": lambda x: np.frombuffer(b"\0" + x.tobytes(), dtype=np.float64, offset=1).reshape(x.shape),
}


@pytest.mark.parametrize("form", INPUT_CASES)
@pytest.mark.parametrize("name", ["pos_toe_sole_l", "jac_toe_sole_l"])
def test_any_input_form_gives_the_same_bits_and_is_left_unchanged(name, form):
    given = INPUT_CASES[form](base_states())
    states = np.array(given, dtype=np.float64)  # what the form holds
    before = np.array(given, copy=True)
    batch = bipedkin.evaluate(name, given)
    assert same_bits(batch, bipedkin.evaluate(name, np.ascontiguousarray(states)))
    assert same_bits(bipedkin.evaluate(name, given[1]), batch[1])
    after = np.array(given, copy=True)
    assert after.dtype == before.dtype and np.array_equal(after, before)


def peak_bytes_during(call):
    tracemalloc.start()
    try:
        call()
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


def test_a_c_contiguous_float64_batch_is_read_in_place():
    x = random_states(20000, seed=5)  # 7 MB; the result is 0.5 MB
    assert peak_bytes_during(lambda: bipedkin.evaluate("pos_toe_sole_l", x)) < x.nbytes / 4
    # A form that needs converting goes through a float64 copy of a block of
    # states (here all of them), which the measure sees.
    f = np.asfortranarray(x)
    assert peak_bytes_during(lambda: bipedkin.evaluate("pos_toe_sole_l", f)) >= x.nbytes


@pytest.mark.parametrize("dtype", [np.float64, np.float32])
def test_a_large_strided_batch_is_never_copied_whole(dtype):
    # 2^21 states of one row: a float64 copy would take 738 MB; a block (on
    # one thread, some thousands of states) takes a few MB, the result 50 MB.
    state = random_states(1, seed=9)[0].astype(dtype)
    x = np.broadcast_to(state, (2**21, 44))
    got = []
    peak = peak_bytes_during(lambda: got.append(bipedkin.evaluate("pos_toe_sole_l", x, fast=True, threads=1)))
    assert peak < x.size * 8 / 4
    assert same_bits(got[0], np.broadcast_to(bipedkin.evaluate("pos_toe_sole_l", state, fast=True), (len(x), 3)))


# Blocks converted from float32, transposed into a C-contiguous out, and
# read in place on a thread other than the main one (which asks nothing
# between the library's chunks).
BLOCK_CASES = [("pos_toe_sole_l", "float32"), ("rot_knee_l", "C-contiguous out"), ("jac_toe_sole_l", "another thread")]


@pytest.mark.parametrize("name, form", BLOCK_CASES, ids=[c[1] for c in BLOCK_CASES])
@pytest.mark.parametrize("fast", [False, True])
def test_a_batch_of_several_blocks_is_the_librarys_in_one_call(clib, name, form, fast):
    # A dozen blocks on one thread, of an odd number of states: the
    # fast path's packs fall elsewhere than in one call.
    x32 = random_states(2**17 + 1001, seed=10).astype(np.float32)
    states = x32.astype(np.float64)
    expected = clib.batch(name, states, ZERO_FILL | (FAST if fast else 0), threads=1)
    if form == "float32":
        got = bipedkin.evaluate(name, x32, fast=fast, threads=1)
    elif form == "C-contiguous out":
        got = np.full(expected.shape, np.nan)
        bipedkin.evaluate(name, states, fast=fast, threads=1, out=got)
    else:
        results = []
        t = threading.Thread(target=lambda: results.append(bipedkin.evaluate(name, states, fast=fast, threads=1)))
        t.start()
        t.join()
        got = results[0]
    assert same_bits(got, expected)


def out_in_returned_layout(n, rows, cols):
    return np.empty((n, cols, rows)).transpose(0, 2, 1)


# (evaluator, number of states or None for one, how out is made)
OUT_CASES = [
    ("rot_knee_l", 7, "C"),
    ("rot_knee_l", 7, "returned"),
    ("rot_knee_l", None, "C"),
    ("rot_knee_l", None, "returned"),
    ("jac_toe_sole_l", 6000, "C"),  # several blocks of the transposing path on one thread
    ("pos_toe_sole_l", 7, "C"),
    ("pos_toe_sole_l", None, "C"),
    ("actuation_matrix", 0, "C"),
    ("dyn_sparsity_9", None, "C"),
]


@pytest.mark.parametrize("name, n, layout", OUT_CASES)
@pytest.mark.parametrize("fast, threads", [(False, 1), (True, 2)])
def test_out_is_written_in_place(name, n, layout, fast, threads):
    info = bipedkin.info(name)
    x = 0.5 if info.input == "scalar" else (random_states(3, seed=6)[0] if n is None else random_states(n, seed=6))
    expected = bipedkin.evaluate(name, x, fast=fast)
    if layout == "C":
        out = np.full(expected.shape, np.nan)
    else:
        out = out_in_returned_layout(1 if n is None else n, info.rows, info.cols)
        out = out[0] if n is None else out
        out.fill(np.nan)
    returned = bipedkin.evaluate(name, x, fast=fast, threads=threads, out=out)
    assert returned is out
    assert same_bits(out, expected)


@pytest.mark.parametrize("threads", [0, 1, 2, 3, 7])
def test_threads_give_the_same_bits(threads):
    x = random_states(20001, seed=7)
    for fast in (False, True):
        reference = bipedkin.evaluate("jac_toe_sole_l", x, fast=fast, threads=1)
        assert same_bits(bipedkin.evaluate("jac_toe_sole_l", x, fast=fast, threads=threads), reference)
        out = np.empty(reference.shape)
        bipedkin.evaluate("jac_toe_sole_l", x, fast=fast, threads=threads, out=out)
        assert same_bits(out, reference)


def tasks_started_during(call):
    """How many tasks (threads or processes) the system started while call
    ran: this process's threads, and other processes' as an upper bound.
    Linux numbers tasks in turn, up to pid_max."""
    def probe():
        t = threading.Thread(target=lambda: None)
        t.start()
        t.join()
        return t.native_id
    with open("/proc/sys/kernel/pid_max") as f:
        pid_max = int(f.read())
    before = probe()
    call()
    return (probe() - before - 1) % pid_max


@pytest.mark.skipif(not os.path.exists("/proc/sys/kernel/pid_max"), reason="counts tasks as Linux numbers them")
def test_a_c_contiguous_out_starts_the_threads_the_returned_layout_does():
    # Into either layout, the library evaluates many states in one call with
    # the caller's thread count: a C-contiguous out is not filled by one call
    # (and one start of every thread) per block of a few states.
    name, n, threads = "actuation_matrix", 40000, 64  # 22 x 10: 1.8 kB a state
    x = random_states(n, seed=12)
    memory = np.empty(n * 220)
    returned = memory.reshape(n, 10, 22).transpose(0, 2, 1)
    c_ordered = memory.reshape(n, 22, 10)
    direct = tasks_started_during(lambda: bipedkin.evaluate(name, x, threads=threads, out=returned))
    transposed = tasks_started_during(lambda: bipedkin.evaluate(name, x, threads=threads, out=c_ordered))
    # The margin is for other processes started meanwhile.
    assert transposed <= direct + threads, (transposed, direct)


# A long batch's states: read in place by one call of the library (zeros,
# whose pages the system maps only when written, so that they cost no
# memory), or a broadcast state, converted a block at a time.
LONG_BATCHES = {
    "read in place": lambda n: np.zeros((n, 44)),
    "converted": lambda n: np.broadcast_to(random_states(1, seed=11)[0], (n, 44)),
}


@pytest.mark.parametrize("form", LONG_BATCHES)
@pytest.mark.parametrize("threads", [1, 2])
def test_ctrl_c_stops_a_long_batch(threads, form):
    name = "pos_toe_sole_l"
    n = 2**22  # a second or more of work
    x = LONG_BATCHES[form](n)
    state = x[0].copy()
    out = np.full((n, 3), np.nan)

    def interrupt_once_begun():
        # Ctrl-C as soon as the first state is written: the batch has begun.
        deadline = time.monotonic() + 60
        while np.isnan(out[0, 0]):
            if time.monotonic() > deadline:
                return
            time.sleep(0.001)
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    watcher = threading.Thread(target=interrupt_once_begun)
    try:
        with pytest.raises(KeyboardInterrupt):
            watcher.start()
            try:
                bipedkin.evaluate(name, x, threads=threads, out=out)
            finally:
                watcher.join()  # a SIGINT that comes after the call lands in here
    finally:
        signal.signal(signal.SIGINT, previous)
    # Stopped between two of the library's chunks, long before the last:
    # the states before the stop are written, the rest of out is as it was.
    written = np.count_nonzero(~np.isnan(out[:, 0]))
    assert 0 < written < n
    assert np.isnan(out[written:]).all()
    assert same_bits(out[:written], np.broadcast_to(bipedkin.evaluate(name, state), (written, 3)))


def test_another_thread_runs_during_a_batch():
    name = "jacdot_toe_sole_l"
    probe = random_states(20000, seed=8)
    start = time.perf_counter()
    bipedkin.evaluate(name, probe, threads=1)
    per_state = (time.perf_counter() - start) / len(probe)
    n = int(min(max(0.5 / per_state, 20000), 600_000))  # about 0.5 s on one thread
    x = np.resize(probe, (n, 44))

    count = 0
    done = threading.Event()

    def counter():
        nonlocal count
        while not done.is_set():
            count += 1

    t = threading.Thread(target=counter)
    t.start()
    try:
        while count == 0:
            time.sleep(0.001)
        # The counter's pace while this thread sleeps (and holds no GIL).
        c0 = count
        time.sleep(0.2)
        pace = (count - c0) / 0.2
        c1 = count
        start = time.perf_counter()
        bipedkin.evaluate(name, x, threads=1)
        took = time.perf_counter() - start
        counted = count - c1
    finally:
        done.set()
        t.join()
    # Holding the GIL, the batch would leave the counter at most a switch
    # interval (5 ms) of counting: a hundredth of its pace over 0.5 s. The
    # margin is for a machine busy with other tests.
    assert took > 0.1
    assert counted > 0.1 * pace * took, (counted, pace, took)
