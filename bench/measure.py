#!/usr/bin/env python3
"""Runs a command once and prints its wall time in seconds and its peak memory in kilobytes.

usage: measure.py COMMAND [ARG ...]   (standard output and error of the command are discarded)
"""
import subprocess
import sys
import tempfile
import time


def main():
    # GNU time gives the peak memory of the command alone (a child forked from this interpreter
    # would count the interpreter's pages too); its own clock is too coarse, so time it here.
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *sys.argv[1:]],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        peak = int(report.read().split()[-1])
    print(f"{seconds:.4f} {peak}")


if __name__ == "__main__":
    main()
