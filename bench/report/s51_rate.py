#!/usr/bin/env python3
"""Instructions per second of s51 on an Intel HEX program, in CPU time.

Usage: s51_rate.py PROGRAM.ihx STEPS RUNS OUT.json

s51 loads the program and runs one "step STEPS" command; the CPU time
(user + system) of a run that only loads the program and quits is taken off,
so the rate is that of the simulation alone. CPU time rather than wall time:
the figure stays meaningful on a machine that is busy with other work. The
median of RUNS runs is written to OUT.json with the s51 version line.
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile


def child_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_s51(commands):
    """CPU seconds of one s51 run of the command file text `commands`."""
    with tempfile.NamedTemporaryFile("w", suffix=".cmd", delete=False) as file:
        file.write(commands)
        path = file.name
    try:
        before = child_cpu_seconds()
        subprocess.run(["s51", "-b", "-C", path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return child_cpu_seconds() - before
    finally:
        os.unlink(path)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    program, steps, runs, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    load = f'file "{program}"\n'
    startup = statistics.median(run_s51(load + "quit\n") for _ in range(runs))
    stepping = statistics.median(run_s51(load + f"step {steps}\nquit\n") for _ in range(runs))
    version = subprocess.run(["s51", "-v"], capture_output=True, text=True).stdout.strip()
    simulated = max(stepping - startup, 1e-9)
    with open(out, "w") as file:
        json.dump({"version": version, "program": os.path.basename(program), "steps": steps, "runs": runs,
                   "startup_cpu_seconds": startup, "cpu_seconds": stepping,
                   "instructions_per_second": steps / simulated}, file, indent=1)


if __name__ == "__main__":
    main()
