#!/usr/bin/env python3
"""Genes of contig sets: the reference genomes cut into contigs of 1 to 50 kb, halvex and
Prodigal's meta mode run on them, and their genes scored against the reference genes mapped into
contig coordinates. Prints markdown tables, one row per contig length.

usage: meta_contigs.py [--halvex BIN] [--halvex-options OPTS]... [--no-prodigal] [--jobs N]
                       [--folds K] [--train-command TEMPLATE] [--model-options TEMPLATE]
                       [--lengths 1,2,5,10,20,50] [--genomes NAME,...] [--genome-dir DIR]
                       [--seed N] [--min-inside BP] [--workdir DIR] [--cut-only DIR]

  --halvex-options  halvex's options, as one string (default "--meta"); give it again for
                    another halvex column, e.g. --halvex-options "--each-record --ids"
  --jobs N          Prodigal runs on N slices of each contig file at once (its meta mode treats
                    every record alone, so the genes are the same as one run's)
  --folds K         cross-validation (default 4): genomes sorted by (GC, name) over the whole
                    genome folder and dealt round-robin into K folds, so every fold spans the GC
                    range; per fold a panel is trained without the fold's genomes and halvex
                    runs with it on their contigs only. 0: the built-in panel on all contigs.
  --train-command   how a fold's panel is made, with {panel}, {genome_dir}, {leave_out} (names
                    joined by commas) and {halvex_panel} (halvex-panel beside the halvex binary)
  --model-options   what is added to halvex's options in a fold (default "--model {panel}")
  --min-inside BP   leave reference genes with fewer than BP bases inside their contig out of Sn
                    and start (default 0: every gene whose stop is inside counts; at 1 kb about
                    6% of those have under 60 bp inside, which no tool finds)
  --cut-only DIR    write contigs_<L>kb.fna and contigs_<L>kb.ref.tsv into DIR and stop

Cutting: each genome is cut from its first base into consecutive pieces of the contig length; a
last piece shorter than that is kept if it has at least 500 bp (a genome shorter than the length
is one contig, whole). Per length a generator seeded by (seed, length) picks half of the contigs
(rounded down) to reverse-complement; those are named NAME_c<i>_rc, the others NAME_c<i>, i from
1 along the genome. Genomes are written in the order of their names. Every genome of the folder
is cut whatever --genomes chooses, so a contig's orientation never depends on the choice (and a
fold's panel leaves out all its genomes, chosen or not).

Scoring, in contig coordinates (a reverse-complemented contig flips strands and coordinates):
  - a gene's stop (or start) is inside its contig when the whole codon is;
  - Sn: reference genes with their stop inside whose strand and stop coordinate a prediction with
    a closed 3' end has; Sp: predictions with a closed 3' end at a reference stop; F1 of the two;
  - start: among found reference genes with their start inside too, the share predicted with that
    start (a prediction open at its 5' end never has it);
  - edge genes: reference genes that run off the contig at their 3' end with at least 60 bp of
    whole codons inside; found when a prediction of the same strand and frame, open at that end,
    overlaps the stretch inside and reaches within 2 bp of the edge.
A prediction's ends are open as its partial=LR tag says (L the left end, R the right end, in
contig coordinates); one without the tag is closed at both ends.

All 48 genomes at the six lengths, two halvex columns and Prodigal take about two minutes, most
of it Prodigal's (15 s with --jobs 15). --workdir keeps the contigs, their reference genes
(contigs.ref.tsv), the GFF files and the tools' logs, one folder per length.
"""
import argparse
import csv
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LENGTHS_KB = (1, 2, 5, 10, 20, 50)
MIN_TAIL = 500
MIN_EDGE_INSIDE = 60
EDGE_SLACK = 2
BANDS = (("GC < 0.40", 0.0, 0.40), ("0.40-0.60", 0.40, 0.60), ("GC > 0.60", 0.60, 1.01))
COMPLEMENT = str.maketrans("ACGTRYKMBDHVNacgtrykmbdhvn", "TGCAYRMKVHDBNtgcayrmkvhdbn")
# Counts kept per (tool, length, genome); the figures are ratios of their pooled sums.
FIELDS = ("ref", "found", "pred", "hits", "startable", "starts", "edges", "edges_found")


class Genome:
    def __init__(self, name, sequence, gc, table, genes):
        self.name, self.sequence, self.gc, self.table, self.genes = name, sequence, gc, table, genes


class Contig:
    """A piece of a genome; genes are the reference genes overlapping it, in its coordinates
    (they may reach past 1 or its length)."""

    def __init__(self, name, genome, first, last, reverse, sequence, genes):
        self.name, self.genome, self.first, self.last = name, genome, first, last
        self.reverse, self.sequence, self.genes = reverse, sequence, genes

    @property
    def length(self):
        return len(self.sequence)


def read_fasta(path):
    with open(path) as fasta:
        return "".join(line.strip() for line in fasta if not line.startswith(">")).upper()


def read_genomes(folder):
    manifest = {}
    with open(os.path.join(folder, "MANIFEST.tsv")) as rows:
        for row in csv.DictReader(rows, delimiter="\t"):
            manifest[row["name"]] = row
    genomes = []
    for name in sorted(manifest):
        with open(os.path.join(folder, name + ".cds.tsv")) as table:
            genes = sorted({(int(row["start"]), int(row["end"]), row["strand"])
                            for row in csv.DictReader(table, delimiter="\t")})
        genomes.append(Genome(name, read_fasta(os.path.join(folder, name + ".fna")),
                              float(manifest[name]["gc"]), manifest[name].get("transl_table",
                                                                               "11"), genes))
    return genomes


def cut(genomes, length, seed, keep=None):
    """The contigs of the genomes, or of those named in keep; the others are cut all the same so
    that a contig is reversed or not whatever the choice of genomes."""
    pieces = []
    for genome in genomes:
        size = len(genome.sequence)
        for index, first in enumerate(range(0, size, length)):
            last = min(first + length, size)
            if last - first == length or last - first >= MIN_TAIL:
                pieces.append((genome, index + 1, first + 1, last))
    # A generator of its own per length, so one length's contigs don't depend on another's.
    rng = random.Random(seed * 1000003 + length)
    flipped = set(rng.sample(range(len(pieces)), len(pieces) // 2))
    contigs = []
    for number, (genome, index, first, last) in enumerate(pieces):
        if keep is not None and genome.name not in keep:
            continue
        reverse = number in flipped
        sequence = genome.sequence[first - 1:last]
        genes = []
        for start, end, strand in genome.genes:
            if end < first or start > last:
                continue
            if reverse:
                genes.append((last - end + 1, last - start + 1, "-" if strand == "+" else "+"))
            else:
                genes.append((start - first + 1, end - first + 1, strand))
        if reverse:
            sequence = sequence.translate(COMPLEMENT)[::-1]
        name = f"{genome.name}_c{index}" + ("_rc" if reverse else "")
        contigs.append(Contig(name, genome, first, last, reverse, sequence, sorted(genes)))
    return contigs


def write_contigs(contigs, fasta_path, table_path=None):
    with open(fasta_path, "w") as fasta:
        for contig in contigs:
            fasta.write(f">{contig.name}\n")
            for i in range(0, contig.length, 60):
                fasta.write(contig.sequence[i:i + 60] + "\n")
    if table_path:
        with open(table_path, "w") as table:
            table.write("contig\tgenome\tgenome_first\tgenome_last\treverse\tstart\tend\tstrand\n")
            for contig in contigs:
                for start, end, strand in contig.genes:
                    table.write(f"{contig.name}\t{contig.genome.name}\t{contig.first}\t"
                                f"{contig.last}\t{int(contig.reverse)}\t{start}\t{end}\t{strand}\n")


def read_gff(path):
    """{contig: [(start, end, strand, left_open, right_open)]} of the CDS lines."""
    genes = {}
    with open(path) as gff:
        for line in gff:
            if line.startswith("##FASTA"):
                break
            columns = line.rstrip("\n").split("\t")
            if line.startswith("#") or len(columns) != 9 or columns[2] != "CDS":
                continue
            left = right = False
            for field in columns[8].split(";"):
                key, _, value = field.strip().partition("=")
                if key == "partial" and len(value) == 2:
                    left, right = value[0] == "1", value[1] == "1"
            genes.setdefault(columns[0], []).append(
                (int(columns[3]), int(columns[4]), columns[6], left, right))
    return genes


def forward(start, end, strand, length):
    """The gene as seen on its own strand: 5' end first, the 3' edge at the right."""
    return (start, end) if strand == "+" else (length + 1 - end, length + 1 - start)


def score(contig, predicted, min_inside=0):
    """The counts of FIELDS for one contig and its predictions; reference genes with their stop
    inside but fewer than min_inside bases inside are left out of Sn and start (not of Sp)."""
    length = contig.length
    counts = dict.fromkeys(FIELDS, 0)
    reference_stops = set()
    for start, end, strand in contig.genes:
        five, three = forward(start, end, strand, length)
        if 3 <= three <= length:
            reference_stops.add((strand, three))
    closed_stops, starts, open_ends = set(), {}, []
    for start, end, strand, left, right in predicted:
        five, three = forward(start, end, strand, length)
        five_open, three_open = (left, right) if strand == "+" else (right, left)
        if three_open:
            open_ends.append((strand, five, three))
            continue
        counts["pred"] += 1
        counts["hits"] += (strand, three) in reference_stops
        closed_stops.add((strand, three))
        if not five_open:
            starts.setdefault((strand, three), set()).add(five)
    for start, end, strand in contig.genes:
        five, three = forward(start, end, strand, length)
        if 3 <= three <= length:
            if three - max(five, 1) + 1 < min_inside:
                continue
            counts["ref"] += 1
            if (strand, three) in closed_stops:
                counts["found"] += 1
                if 1 <= five <= length - 2:
                    counts["startable"] += 1
                    counts["starts"] += five in starts.get((strand, three), ())
        elif three > length:
            # The whole codons of the gene's frame inside the contig, from first to last base.
            first = five if five >= 1 else five + (1 - five + 2) // 3 * 3
            last = five + (length - five + 1) // 3 * 3 - 1
            if last - first + 1 >= MIN_EDGE_INSIDE:
                counts["edges"] += 1
                counts["edges_found"] += any(
                    s == strand and (f - five) % 3 == 0 and t >= length - EDGE_SLACK and
                    f <= last and t >= first for s, f, t in open_ends)
    return counts


def figures(counts):
    sn = counts["found"] / counts["ref"] if counts["ref"] else 0.0
    sp = counts["hits"] / counts["pred"] if counts["pred"] else 0.0
    f1 = 2 * sn * sp / (sn + sp) if sn + sp else 0.0
    start = counts["starts"] / counts["startable"] if counts["startable"] else 0.0
    return sn, sp, f1, start


def run(command, log, cwd=None):
    with open(log, "w") as out:
        out.write(" ".join(shlex.quote(word) for word in command) + "\n")
        out.flush()
        try:
            result = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, cwd=cwd)
        except OSError as error:
            sys.exit(f"can't run {command[0]}: {error.strerror}")
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}; see {log}")


def fill(template, **values):
    return [word.format(**values) for word in shlex.split(template)]


def assign_folds(genome_dir, k):
    """{name: fold} for every genome of the folder: sorted by (GC, name), dealt round-robin."""
    if k <= 0:
        return {}
    with open(os.path.join(genome_dir, "MANIFEST.tsv")) as rows:
        ranked = sorted((float(row["gc"]), row["name"])
                        for row in csv.DictReader(rows, delimiter="\t"))
    return {name: i % k for i, (gc, name) in enumerate(ranked)}


class Tool:
    def __init__(self, label, kind, options=""):
        self.label, self.kind, self.options = label, kind, options


def run_prodigal(fasta, contigs, out_dir, jobs):
    """Prodigal's meta mode on slices of the contigs at once; the GFF files joined in order."""
    slices = [contigs[i::jobs] for i in range(jobs)] if jobs > 1 else [contigs]
    paths = []
    for i, subset in enumerate(slices):
        if not subset:
            continue
        if len(slices) == 1:
            paths.append((fasta, os.path.join(out_dir, "genes.gff")))
        else:
            slice_fasta = os.path.join(out_dir, f"slice{i}.fna")
            write_contigs(subset, slice_fasta)
            paths.append((slice_fasta, os.path.join(out_dir, f"slice{i}.gff")))
    with ThreadPoolExecutor(max_workers=len(paths)) as pool:
        list(pool.map(lambda p: run(["prodigal", "-p", "meta", "-f", "gff", "-i", p[0], "-o",
                                     p[1]], p[1] + ".log"), paths))
    genes = {}
    for _, gff in paths:
        genes.update(read_gff(gff))
    return genes


def evaluate(args, genomes):
    folds = assign_folds(args.genome_dir, args.folds)
    tools = [Tool(f"halvex {opts}".strip(), "halvex", opts) for opts in args.halvex_options]
    if not args.no_prodigal:
        tools.append(Tool("prodigal -p meta", "prodigal"))
    work = args.workdir or tempfile.mkdtemp(prefix="meta_contigs.")
    os.makedirs(work, exist_ok=True)
    panels = {}
    if args.folds > 0:
        os.makedirs(os.path.join(work, "panels"), exist_ok=True)
        halvex_panel = os.path.join(os.path.dirname(args.halvex), "halvex-panel")
        tested = {folds[g.name] for g in genomes}
        for fold in sorted(tested):
            panel = os.path.join(work, "panels", f"fold{fold + 1}.panel")
            leave_out = ",".join(sorted(n for n, f in folds.items() if f == fold))
            print(f"training fold {fold + 1}/{args.folds} without {leave_out}", file=sys.stderr)
            run(fill(args.train_command, panel=panel, genome_dir=args.genome_dir,
                     leave_out=leave_out, halvex_panel=halvex_panel), panel + ".log")
            panels[fold] = panel
    totals = {}  # (tool, length, genome name) -> counts
    seconds = {}
    for kb in args.lengths:
        length = kb * 1000
        contigs = cut(args.every_genome, length, args.seed, {g.name for g in genomes})
        here = os.path.join(work, f"{kb}kb")
        os.makedirs(here, exist_ok=True)
        fasta = os.path.join(here, "contigs.fna")
        write_contigs(contigs, fasta, os.path.join(here, "contigs.ref.tsv"))
        for number, tool in enumerate(tools):
            out_dir = os.path.join(here, f"tool{number + 1}")
            os.makedirs(out_dir, exist_ok=True)
            clock = time.perf_counter()
            if tool.kind == "prodigal":
                genes = run_prodigal(fasta, contigs, out_dir, args.jobs)
            elif args.folds == 0:
                gff = os.path.join(out_dir, "genes.gff3")
                run([args.halvex, fasta, gff, *shlex.split(tool.options)], gff + ".log")
                genes = read_gff(gff)
            else:
                genes = {}
                for fold, panel in panels.items():
                    subset = [c for c in contigs if folds[c.genome.name] == fold]
                    slice_fasta = os.path.join(out_dir, f"fold{fold + 1}.fna")
                    gff = os.path.join(out_dir, f"fold{fold + 1}.gff3")
                    write_contigs(subset, slice_fasta)
                    run([args.halvex, slice_fasta, gff, *shlex.split(tool.options),
                         *fill(args.model_options, panel=panel)], gff + ".log")
                    genes.update(read_gff(gff))
            seconds[(tool.label, kb)] = time.perf_counter() - clock
            print(f"{kb} kb, {len(contigs)} contigs: {tool.label} "
                  f"{seconds[(tool.label, kb)]:.1f} s", file=sys.stderr)
            known = {c.name for c in contigs}
            stray = set(genes) - known
            if stray:
                print(f"  {len(stray)} unknown sequence names in the genes, such as "
                      f"{sorted(stray)[0]}", file=sys.stderr)
            for contig in contigs:
                key = (tool.label, kb, contig.genome.name)
                counts = score(contig, genes.get(contig.name, []), args.min_inside)
                total = totals.setdefault(key, dict.fromkeys(FIELDS, 0))
                for field in FIELDS:
                    total[field] += counts[field]
    if not args.workdir:
        shutil.rmtree(work)
    return tools, totals, seconds


def pooled(totals, tool, kb, names):
    total = dict.fromkeys(FIELDS, 0)
    for name in names:
        for field in FIELDS:
            total[field] += totals.get((tool, kb, name), {}).get(field, 0)
    return total


def row(cells):
    print("| " + " | ".join(cells) + " |")


def tables(args, genomes, tools, totals, seconds):
    standard = [g.name for g in genomes if g.table == "11"]
    everyone = [g.name for g in genomes]
    others = sorted(g.name for g in genomes if g.table != "11")
    mode = (f"{args.folds}-fold cross-validation of halvex's panel" if args.folds
            else "halvex's built-in panel")
    groups = [(f"{len(standard)} genomes of the standard code", standard)]
    if others:
        groups.append((f"all {len(everyone)} genomes (with {', '.join(others)})", everyone))
    for title, names in groups:
        print(f"### {title}; {mode}\n")
        print("Sn / Sp / F1 of stops, start: share of found genes with the right start, "
              "edge: genes running off a contig's end found open there"
              + (f"; reference genes with under {args.min_inside} bp inside their contig left "
                 "out of Sn" if args.min_inside else "") + ".\n")
        header = ["contig", "ref genes"]
        for tool in tools:
            header += [f"{tool.label}: Sn / Sp / F1", "start", "edge"]
        row(header)
        print("|" + "---|" * len(header))
        for kb in args.lengths:
            first = pooled(totals, tools[0].label, kb, names)
            cells = [f"{kb} kb", str(first["ref"])]
            for tool in tools:
                total = pooled(totals, tool.label, kb, names)
                sn, sp, f1, start = figures(total)
                cells += [f"{sn:.3f} / {sp:.3f} / **{f1:.3f}**", f"{start:.3f}",
                          f"{total['edges_found']}/{total['edges']}"]
            row(cells)
        print()
    print(f"### F1 by GC band, {len(standard)} genomes of the standard code\n")
    header = ["contig", "GC band", "genomes"] + [tool.label for tool in tools]
    row(header)
    print("|" + "---|" * len(header))
    for kb in args.lengths:
        for label, low, high in BANDS:
            names = [g.name for g in genomes if g.table == "11" and low <= g.gc < high]
            if not names:
                continue
            cells = [f"{kb} kb", label, str(len(names))]
            cells += [f"{figures(pooled(totals, tool.label, kb, names))[2]:.3f}"
                      for tool in tools]
            row(cells)
    print()
    print("### Wall time (seconds)\n")
    row(["contig"] + [tool.label for tool in tools])
    print("|" + "---|" * (len(tools) + 1))
    for kb in args.lengths:
        row([f"{kb} kb"] + [f"{seconds[(tool.label, kb)]:.1f}" for tool in tools])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--halvex", default=os.path.join(ROOT, "build", "halvex"))
    parser.add_argument("--halvex-options", action="append")
    parser.add_argument("--no-prodigal", action="store_true")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--folds", type=int, default=4)
    parser.add_argument("--train-command",
                        default="{halvex_panel} {panel} {genome_dir} --leave-out {leave_out}")
    parser.add_argument("--model-options", default="--model {panel}")
    parser.add_argument("--lengths", default=",".join(map(str, LENGTHS_KB)))
    parser.add_argument("--genomes")
    parser.add_argument("--genome-dir", default=os.path.join(ROOT, "models", "genomes"))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--min-inside", type=int, default=0)
    parser.add_argument("--workdir")
    parser.add_argument("--cut-only", metavar="DIR")
    # These values start with a dash themselves ("--each-record"), which argparse would take
    # for an option of its own.
    argv, words = [], iter(sys.argv[1:])
    for word in words:
        if word in ("--halvex-options", "--model-options", "--train-command"):
            word += "=" + next(words, "")
        argv.append(word)
    args = parser.parse_args(argv)
    args.lengths = [int(kb) for kb in args.lengths.split(",")]
    args.halvex = os.path.abspath(args.halvex)
    args.genome_dir = os.path.abspath(args.genome_dir)
    if args.halvex_options is None:
        args.halvex_options = ["--meta"]
    if args.workdir:
        args.workdir = os.path.abspath(args.workdir)
    args.every_genome = read_genomes(args.genome_dir)
    names = set(args.genomes.split(",")) if args.genomes else {g.name for g in args.every_genome}
    missing = names - {g.name for g in args.every_genome}
    if missing:
        sys.exit(f"no such genome in {args.genome_dir}: {', '.join(sorted(missing))}")
    genomes = [g for g in args.every_genome if g.name in names]
    if args.cut_only:
        os.makedirs(args.cut_only, exist_ok=True)
        for kb in args.lengths:
            contigs = cut(args.every_genome, kb * 1000, args.seed, names)
            base = os.path.join(args.cut_only, f"contigs_{kb}kb")
            write_contigs(contigs, base + ".fna", base + ".ref.tsv")
            print(f"{base}.fna: {len(contigs)} contigs", file=sys.stderr)
        return
    tools, totals, seconds = evaluate(args, genomes)
    tables(args, genomes, tools, totals, seconds)


if __name__ == "__main__":
    main()
