#!/usr/bin/env python3
"""Writes single-record genomes of about the given sizes by joining the shipped genomes.

usage: make_inputs.py OUT_DIR SIZE_MB [SIZE_MB ...]
"""
import os
import sys

GENOMES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "genomes")


def shipped_bases():
    parts = []
    for name in sorted(os.listdir(GENOMES)):
        if name.endswith(".fna"):
            with open(os.path.join(GENOMES, name)) as genome:
                parts.append("".join(line.strip() for line in genome if not line.startswith(">")))
    return "".join(parts)


def main():
    out_dir, sizes = sys.argv[1], [float(size) for size in sys.argv[2:]]
    os.makedirs(out_dir, exist_ok=True)
    pool = shipped_bases()
    for size in sizes:
        length = int(size * 1_000_000)
        bases = (pool * (length // len(pool) + 1))[:length]
        path = os.path.join(out_dir, f"joined_{size:g}Mb.fna")
        with open(path, "w") as out:
            out.write(f">joined_{size:g}Mb shipped genomes joined end to end\n")
            for start in range(0, len(bases), 70):
                out.write(bases[start:start + 70] + "\n")
        print(path)


if __name__ == "__main__":
    main()
