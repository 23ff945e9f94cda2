#!/usr/bin/env python3
"""States per second through bipedkin.dask on a local cluster of worker
processes, against one process calling bipedkin.evaluate on the same
states, measured side by side in one run.

    PYTHONPATH=build/python python3 bench/dask_bench.py [--states 2000000] [--chunk 50000]
                                                        [--workers 2] [--repeats 5] [--json FILE]

The states (angles uniform in [-pi, pi), base position and rates in
[-1, 1)) sit in a Zarr store in a temporary folder, chunked along N; the
results are written to Zarr stores there too, as a data set would be.
Per evaluator set, each repetition runs in turn:

  one process   bipedkin.evaluate on each chunk read from the store, one
                thread, the result written to the output store chunk by chunk
  cluster       bipedkin.dask.evaluate on da.from_zarr(...), da.to_zarr of
                the results, computed on a LocalCluster of --workers worker
                processes of one thread each (started once, before timing)

The figure is the median over the repetitions, in states per second, and
the ratio of the two. The cluster pays for moving each chunk's results
through the scheduler's bookkeeping and for Zarr's compression in every
worker; the one process pays for Zarr too.
"""

import argparse
import json
import logging
import shutil
import statistics
import tempfile
import time
from pathlib import Path

import numpy as np

import bipedkin
import bipedkin.dask
import dask.array as da
import distributed
import zarr

SETS = [["pos_toe_sole_l"], ["jac_toe_sole_l"], ["pos_toe_sole_l", "rot_toe_sole_l", "jac_toe_sole_l",
                                                  "jacdot_toe_sole_l"]]


def write_states(path, n, chunk, seed=1):
    rng = np.random.default_rng(seed)
    store = zarr.open_array(str(path), mode="w", shape=(n, bipedkin.STATE_SIZE), chunks=(chunk, bipedkin.STATE_SIZE),
                            dtype=np.float64)
    for start in range(0, n, chunk):
        m = min(chunk, n - start)
        x = rng.uniform(-1.0, 1.0, size=(m, bipedkin.STATE_SIZE))
        x[:, 3:22] = rng.uniform(-np.pi, np.pi, size=(m, 19))
        store[start:start + m] = x


def one_process(names, source, folder):
    x = zarr.open_array(str(source), mode="r")
    n, chunk = x.shape[0], x.chunks[0]
    outs = []
    for name in names:
        info = bipedkin.info(name)
        shape = (n, info.rows) if info.cols == 1 else (n, info.rows, info.cols)
        outs.append(zarr.open_array(str(folder / f"one-{name}.zarr"), mode="w", shape=shape,
                                    chunks=(chunk,) + shape[1:], dtype=np.float64))
    start = time.perf_counter()
    for begin in range(0, n, chunk):
        block = x[begin:begin + chunk]
        for name, out in zip(names, outs):
            out[begin:begin + len(block)] = bipedkin.evaluate(name, block, threads=1)
    return time.perf_counter() - start


def cluster(client, names, source, folder):
    results = bipedkin.dask.evaluate(names, da.from_zarr(str(source), inline_array=True))
    writes = [da.to_zarr(r, str(folder / f"dask-{name}.zarr"), overwrite=True, compute=False)
              for name, r in zip(names, results)]
    start = time.perf_counter()
    client.compute(writes, sync=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--states", type=int, default=2_000_000)
    parser.add_argument("--chunk", type=int, default=50_000)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    folder = Path(tempfile.mkdtemp(prefix="bipedkin-dask-bench-"))
    rows = []
    try:
        source = folder / "states.zarr"
        write_states(source, args.states, args.chunk)
        with distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=logging.ERROR) as c, \
                distributed.Client(c) as client:
            client.run(lambda: __import__("bipedkin"))  # each worker imports the module before timing
            print(f"{args.states} states in chunks of {args.chunk}; {args.workers} worker processes of one thread; "
                  f"median of {args.repeats}")
            print(f"{'evaluators':60} {'one process':>14} {'cluster':>14} {'ratio':>6}")
            for names in SETS:
                one, many = [], []
                for _ in range(args.repeats):
                    one.append(one_process(names, source, folder))
                    many.append(cluster(client, names, source, folder))
                one_rate, many_rate = args.states / statistics.median(one), args.states / statistics.median(many)
                rows.append({"evaluators": names, "one_process_states_per_s": one_rate,
                             "cluster_states_per_s": many_rate, "workers": args.workers})
                print(f"{', '.join(names):60} {one_rate:14,.0f} {many_rate:14,.0f} {many_rate / one_rate:6.2f}",
                      flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if args.json:
        Path(args.json).write_text(json.dumps({"states": args.states, "chunk": args.chunk, "rows": rows}, indent=2))


if __name__ == "__main__":
    main()
