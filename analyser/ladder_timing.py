#!/usr/bin/env python3
"""Whole-run time of circuit-analyser against ngspice's batch AC run on the
same networks and the same logarithmic points from 10 Hz to 1 MHz, without
the delay column, each program started afresh per run:

  ladderN  an RC ladder of N nodes (1 kOhm sections, 10 nF to ground);
  meshS    an S x S RC mesh numbered row by row (a band S wide);
  denseN   N nodes, each joined to three random others (the elimination
           fills the whole matrix in).

    analyser/ladder_timing.py [--points P] [--runs R] [--precision BITS] BUILD_DIR [NETWORK...]

BUILD_DIR holds a Release circuit-analyser; NETWORK defaults to ladder50
ladder200 ladder1000 mesh31 dense200; P to 21 (4 a decade; P - 1 must be a
multiple of 5), R to 11. The analyser reads the network's datafile in the
dialogue (32 bits); with --precision BITS, it reads the same netlist as
ngspice in a batch run (--spice --no-delay) in BITS. Prints the median and
the best of the runs of each, their ratio, and the analyser's largest
resident set (by /usr/bin/time where there is one). Every process runs on
one thread (CIRCUIT_ANALYSER_THREADS=1, OPENBLAS_NUM_THREADS=1).
"""
import argparse
import os
import random
import re
import statistics
import subprocess
import tempfile
import time


def ladder(nodes):
    branches = [("R", k, k + 1, 1000) for k in range(1, nodes)]
    branches += [("C", k, 0, 0.01) for k in range(1, nodes + 1)]
    return nodes, branches + [("R", nodes, 0, 10000)]


def mesh(side):
    nodes = side * side
    branches = []
    for k in range(1, nodes + 1):
        if k % side != 0:
            branches.append(("R", k, k + 1, 1000))
        if k + side <= nodes:
            branches.append(("R", k, k + side, 1000))
        branches.append(("C", k, 0, 0.01))
    return nodes, branches + [("R", nodes, 0, 10000)]


def dense(nodes):
    chosen = random.Random(1)
    branches = []
    for k in range(1, nodes + 1):
        for e in range(3):
            other = chosen.randrange(1, nodes + 1)
            if other != k:
                branches.append(("C", k, other, 0.01) if e == 2 else ("R", k, other, 1000))
        branches.append(("C", k, 0, 0.01))
    return nodes, branches + [("R", nodes, 0, 10000)]


def network(name):
    kind, size = re.fullmatch(r"(ladder|mesh|dense)(\d+)", name).groups()
    return {"ladder": ladder, "mesh": mesh, "dense": dense}[kind](int(size))


def write_files(directory, name, points):
    nodes, branches = network(name)
    datafile = os.path.join(directory, f"{name}.cir")
    netlist = os.path.join(directory, f"{name}.sp")
    records = [f"0,1,0,{nodes},0,1,{nodes},10,1E6,-{points}"]
    records += [f'"{kind}",{a},{b},{value}' for kind, a, b, value in branches]
    with open(datafile, "w") as f:
        f.write("\n".join(records + ['"E"']) + "\n")
    # 10 nF as the datafile's 0.01 uF; ngspice's points a decade that give the
    # same points (a whole number of them, hence P - 1 a multiple of 5).
    cards = [f"{name}", "V1 1 0 AC 1"]
    for index, (kind, a, b, value) in enumerate(branches):
        cards.append(f"{kind}{index} {a} {b} " + (f"{value}u" if kind == "C" else f"{value}"))
    per_decade = (points - 1) // 5
    cards += [f".ac dec {per_decade} 10 1e6", f".print ac vdb({nodes}) vp({nodes})", ".end"]
    with open(netlist, "w") as f:
        f.write("\n".join(cards) + "\n")
    return datafile, netlist


def timed(command, stdin_text, directory, runs):
    """The median and best time of the runs, and the largest resident set in MB
    (a process forked from Python counts Python's pages too: see resident_mb)."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", CIRCUIT_ANALYSER_THREADS="1")
    times = []
    resident = 0
    for _ in range(runs):
        start = time.perf_counter()
        process = subprocess.Popen(command, stdin=subprocess.PIPE, cwd=directory, env=env,
                                   text=True, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        process.stdin.write(stdin_text or "")
        process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        times.append(time.perf_counter() - start)
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            raise SystemExit(f"{command[0]} exited with {process.returncode}")
        resident = max(resident, usage.ru_maxrss / 1024)
    return statistics.median(times), min(times), resident


def resident_mb(command, stdin_text, directory):
    """The program's own largest resident set in MB, measured by GNU time, whose
    small process starts it (a child of Python's counts Python's pages from
    before its exec); None without /usr/bin/time."""
    if not os.path.exists("/usr/bin/time"):
        return None
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", CIRCUIT_ANALYSER_THREADS="1")
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, input=stdin_text or "",
                            cwd=directory, env=env, text=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    return int(result.stderr.strip().splitlines()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=21)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--precision", type=int, choices=[32, 64])
    parser.add_argument("build")
    parser.add_argument("networks", nargs="*",
                        default=["ladder50", "ladder200", "ladder1000", "mesh31", "dense200"])
    args = parser.parse_args()
    if args.points < 6 or (args.points - 1) % 5 != 0:
        parser.error("--points: 6, 11, 16, 21, ... (a whole number a decade)")
    analyser = os.path.abspath(os.path.join(args.build, "circuit-analyser"))
    with tempfile.TemporaryDirectory() as directory:
        print(f"{'network':>11} {'analyser ms':>12} {'ngspice ms':>11} {'ratio':>6} {'MB':>5}"
              "   (median; best)")
        for name in args.networks:
            datafile, netlist = write_files(directory, name, args.points)
            if args.precision:
                command = [analyser, "--spice", "--no-delay", "--precision",
                           str(args.precision), netlist]
                typed = None
            else:
                command = [analyser]
                typed = f"Y\n{datafile}\nN\nN\n"
            ours = timed(command, typed, directory, args.runs)
            own = resident_mb(command, typed, directory)
            theirs = timed(["ngspice", "-b", "-n", netlist], None, directory, args.runs)
            print(f"{name:>11} {ours[0] * 1000:>12.2f} {theirs[0] * 1000:>11.2f} "
                  f"{ours[0] / theirs[0]:>6.2f} {own if own is not None else ours[2]:>5.1f}   "
                  f"({ours[1] * 1000:.2f}; {theirs[1] * 1000:.2f})")


if __name__ == "__main__":
    main()
