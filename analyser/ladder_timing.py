#!/usr/bin/env python3
"""Whole-run time of circuit-analyser against ngspice's batch AC run on RC
ladders: the same network, the same 51 logarithmic points from 10 Hz to
1 MHz, without the delay column, each program started afresh per run.

    analyser/ladder_timing.py BUILD_DIR [NODES...]

BUILD_DIR holds a Release circuit-analyser; NODES defaults to 10 50 200.
Prints the median and the best of several runs of each and their ratio.
OPENBLAS_NUM_THREADS=1 is set for every process.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 31


def write_ladder(directory, nodes):
    datafile = os.path.join(directory, f"ladder{nodes}.cir")
    netlist = os.path.join(directory, f"ladder{nodes}.sp")
    records = [f"0,1,0,{nodes},0,1,{nodes},10,1E6,-51"]
    records += [f'"R",{k},{k + 1},1000' for k in range(1, nodes)]
    records += [f'"C",{k},0,0.01' for k in range(1, nodes + 1)]
    records += [f'"R",{nodes},0,10000', '"E"']
    with open(datafile, "w") as f:
        f.write("\n".join(records) + "\n")
    cards = [f"RC ladder of {nodes} nodes", "V1 1 0 AC 1"]
    cards += [f"R{k} {k} {k + 1} 1k" for k in range(1, nodes)]
    cards += [f"C{k} {k} 0 0.01u" for k in range(1, nodes + 1)]
    cards += [f"RL {nodes} 0 10k", ".ac dec 10 10 1e6", f".print ac vdb({nodes}) vp({nodes})", ".end"]
    with open(netlist, "w") as f:
        f.write("\n".join(cards) + "\n")
    return datafile, netlist


def timed(command, stdin_text, directory):
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(command, input=stdin_text, cwd=directory, env=env, text=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times), min(times)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    analyser = os.path.abspath(os.path.join(sys.argv[1], "circuit-analyser"))
    ladders = [int(n) for n in sys.argv[2:]] or [10, 50, 200]
    with tempfile.TemporaryDirectory() as directory:
        print(f"{'nodes':>6} {'analyser ms':>12} {'ngspice ms':>11} {'ratio':>6}   (median; best)")
        for nodes in ladders:
            datafile, netlist = write_ladder(directory, nodes)
            ours = timed([analyser], f"Y\n{datafile}\nN\nN\n", directory)
            theirs = timed(["ngspice", "-b", netlist], None, directory)
            print(f"{nodes:>6} {ours[0] * 1000:>12.2f} {theirs[0] * 1000:>11.2f} "
                  f"{ours[0] / theirs[0]:>6.2f}   ({ours[1] * 1000:.2f}; {theirs[1] * 1000:.2f})")


if __name__ == "__main__":
    main()
