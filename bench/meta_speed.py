#!/usr/bin/env python3
"""Wall time and peak memory on contig sets: halvex at 1 and at THREADS threads beside Prodigal's
meta mode, on the reference genomes cut into contigs of each length (1, 5 and 50 kb by default)
by meta_contigs.py, and on COPIES copies of the 1 kb set under new record names (peak memory
should not grow with the number of records). Median of RUNS runs each; prints a markdown table.

usage: meta_speed.py [--halvex BIN] [--halvex-options OPTS] [--threads N] [--runs N]
                     [--copies N] [--lengths 1,5,50] [--scale K] [--prodigal-runs N]
                     [--genomes NAME,...] [--workdir DIR]

  --halvex-options  halvex's options as one string (default "--meta"); --threads 1 or
                    --threads N is added
  --scale K         every length's file holds K copies of its contigs (records renamed), so
                    that the threads have records enough to share out
  --prodigal-runs N Prodigal's runs, when fewer than RUNS will do (its times vary little)

With the 48 genomes, 3 runs and 10 copies it takes about eight minutes, nearly all of it
Prodigal's. A failed run stops it and names its log.
"""
import argparse
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GNU_TIME = "/usr/bin/time"


def measure(command, cwd):
    """(seconds, peak resident kB) of one run of the command, which must succeed."""
    log = os.path.join(cwd, "run.log")
    if os.access(GNU_TIME, os.X_OK):
        wrapped = [GNU_TIME, "-v", "-o", os.path.join(cwd, "time.txt"), *command]
    else:
        # A fresh interpreter whose only child is the command, so that the children's peak is
        # the command's own and not that of an earlier run.
        wrapped = [sys.executable, "-c",
                   "import resource, subprocess, sys\n"
                   "code = subprocess.run(sys.argv[2:]).returncode\n"
                   "open(sys.argv[1], 'w').write('Maximum resident set size (kbytes): %d\\n' % "
                   "resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
                   "sys.exit(code)", os.path.join(cwd, "time.txt"), *command]
    with open(log, "w") as out:
        start = time.perf_counter()
        result = subprocess.run(wrapped, stdout=out, stderr=subprocess.STDOUT, cwd=cwd)
        seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}; see {log}")
    with open(os.path.join(cwd, "time.txt")) as report:
        peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read())
    return seconds, int(peak.group(1))


def median_of(runs, command, cwd):
    results = [measure(command, cwd) for _ in range(runs)]
    return statistics.median(s for s, _ in results), statistics.median(kb for _, kb in results)


def count_records(path):
    with open(path) as fasta:
        return sum(1 for line in fasta if line.startswith(">"))


def write_copies(source, target, copies):
    with open(source) as fasta:
        text = fasta.read()
    with open(target, "w") as out:
        for copy in range(1, copies + 1):
            out.write(text.replace(">", f">copy{copy}_"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--halvex", default=os.path.join(ROOT, "build", "halvex"))
    parser.add_argument("--halvex-options", default="--meta")
    parser.add_argument("--threads", type=int, default=15)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--copies", type=int, default=10)
    parser.add_argument("--lengths", default="1,5,50")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--prodigal-runs", type=int)
    parser.add_argument("--genomes")
    parser.add_argument("--workdir")
    argv, words = [], iter(sys.argv[1:])
    for word in words:  # the value starts with a dash itself
        argv.append(word + "=" + next(words, "") if word == "--halvex-options" else word)
    args = parser.parse_args(argv)
    halvex = os.path.abspath(args.halvex)
    work = os.path.abspath(args.workdir) if args.workdir else tempfile.mkdtemp(
        prefix="meta_speed.")
    os.makedirs(work, exist_ok=True)
    lengths = [int(length) for length in args.lengths.split(",")]
    cut = [sys.executable, os.path.join(HERE, "meta_contigs.py"), "--cut-only", work,
           "--lengths", ",".join(map(str, sorted(set(lengths + [1]))))] + (
               ["--genomes", args.genomes] if args.genomes else [])
    subprocess.run(cut, check=True, stderr=subprocess.DEVNULL)
    inputs = []
    for length in lengths:
        fasta = os.path.join(work, f"contigs_{length}kb.fna")
        label = f"{length} kb"
        if args.scale > 1:
            # Larger files, so that the threads have records enough to share out.
            scaled = os.path.join(work, f"contigs_{length}kb_x{args.scale}.fna")
            write_copies(fasta, scaled, args.scale)
            fasta, label = scaled, f"{length} kb x{args.scale}"
        inputs.append((label, fasta))
    copies = os.path.join(work, f"contigs_1kb_x{args.copies}.fna")
    write_copies(os.path.join(work, "contigs_1kb.fna"), copies, args.copies)
    inputs.append((f"1 kb x{args.copies}", copies))
    options = shlex.split(args.halvex_options)
    tools = [("t1", [halvex, "{fasta}", "genes.gff3", *options, "--threads", "1"]),
             ("tn", [halvex, "{fasta}", "genes.gff3", *options, "--threads", str(args.threads)]),
             ("prodigal", ["prodigal", "-p", "meta", "-f", "gff", "-i", "{fasta}", "-o",
                           "genes.gff"])]
    results = {}
    for label, fasta in inputs:
        for tool, template in tools:
            run_dir = os.path.join(work, "runs", label.replace(" ", ""), tool)
            os.makedirs(run_dir, exist_ok=True)
            command = [word.replace("{fasta}", fasta) for word in template]
            runs = args.prodigal_runs if tool == "prodigal" and args.prodigal_runs else args.runs
            results[(label, tool)] = median_of(runs, command, run_dir)
            seconds, kb = results[(label, tool)]
            print(f"{label} {tool}: {seconds:.2f} s {kb / 1024:.1f} MB", file=sys.stderr)
    name = f"halvex {args.halvex_options}".strip()
    t = args.threads
    print(f"Median of {args.runs} runs; wall seconds and peak resident MB; "
          f"{'GNU time' if os.access(GNU_TIME, os.X_OK) else 'getrusage'} for the memory.\n")
    header = ["contigs", "records", "MB", f"{name} --threads 1", f"--threads {t}",
              "prodigal -p meta", "prodigal / threads 1", f"prodigal / threads {t}",
              f"threads 1 / threads {t}", "peak MB threads 1", f"peak MB threads {t}",
              "peak MB prodigal"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for label, fasta in inputs:
        (s1, m1), (sn, mn), (sp, mp) = (results[(label, tool)] for tool, _ in tools)
        cells = [label, str(count_records(fasta)), f"{os.path.getsize(fasta) / 1e6:.1f}",
                 f"{s1:.3f}", f"{sn:.3f}", f"{sp:.3f}", f"{sp / s1:.1f}", f"{sp / sn:.1f}",
                 f"{s1 / sn:.1f}", f"{m1 / 1024:.1f}", f"{mn / 1024:.1f}", f"{mp / 1024:.1f}"]
        print("| " + " | ".join(cells) + " |")
    one = results[(inputs[0][0], "tn")][1]
    many = results[(f"1 kb x{args.copies}", "tn")][1]
    print(f"\nhalvex peak memory at {t} threads: {one / 1024:.1f} MB on the {inputs[0][0]} set, "
          f"{many / 1024:.1f} MB on {args.copies} copies of it (x{many / one:.2f})")
    if not args.workdir:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
