#!/usr/bin/env python3
"""Compares the genes that halvex and Prodigal predict with the reference genes of every shipped
genome: the share of reference genes whose stop codon (3' end and strand) is predicted, the share
of predictions that end at a reference stop, and the share of reference genes found with both
ends exact.

usage: accuracy.py HALVEX_BINARY   (Prodigal from PATH; genomes of code 4 run with -m / -g 4)
"""
import csv
import os
import subprocess
import sys
import tempfile

GENOMES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "genomes")


def read_gff(path):
    genes = set()
    with open(path) as gff:
        for line in gff:
            if line.startswith("#") or not line.strip():
                continue
            columns = line.rstrip("\n").split("\t")
            if len(columns) == 9 and columns[2] == "CDS":
                genes.add((int(columns[3]), int(columns[4]), columns[6]))
    return genes


def read_reference(path):
    with open(path) as table:
        rows = csv.DictReader(table, delimiter="\t")
        return {(int(row["start"]), int(row["end"]), row["strand"]) for row in rows}


def stop_of(gene):
    start, end, strand = gene
    return (end if strand == "+" else start, strand)


def scores(predicted, reference):
    predicted_stops = {stop_of(gene) for gene in predicted}
    reference_stops = {stop_of(gene) for gene in reference}
    found = sum(1 for gene in reference if stop_of(gene) in predicted_stops)
    hits = sum(1 for gene in predicted if stop_of(gene) in reference_stops)
    exact = len(predicted & reference)
    share = lambda part, whole: 100.0 * part / whole if whole else 0.0
    return len(predicted), share(found, len(reference)), share(hits, len(predicted)), share(
        exact, len(reference))


def main():
    halvex = os.path.abspath(sys.argv[1])
    with open(os.path.join(GENOMES, "MANIFEST.tsv")) as manifest:
        genomes = list(csv.DictReader(manifest, delimiter="\t"))
    header = ("genome", "GC", "ref", "halvex", "stop found", "stop hit", "exact",
              "prodigal", "stop found", "stop hit", "exact")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    totals = {"halvex": [], "prodigal": []}
    for genome in genomes:
        name, code = genome["name"], genome["transl_table"]
        fasta = os.path.join(GENOMES, name + ".fna")
        reference = read_reference(os.path.join(GENOMES, name + ".cds.tsv"))
        with tempfile.TemporaryDirectory() as work:
            options = ["-m"] if code == "4" else []
            subprocess.run([halvex, fasta, "genes.gff3", *options], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
            # Single mode refuses genomes below 20 kb; those run in meta mode (marked *).
            mode = "single" if int(genome["length"]) >= 20000 else "meta"
            subprocess.run(["prodigal", "-p", mode, "-g", code, "-f", "gff", "-i", fasta,
                            "-o", "prodigal.gff", "-q"], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            ours = scores(read_gff(os.path.join(work, "genes.gff3")), reference)
            theirs = scores(read_gff(os.path.join(work, "prodigal.gff")), reference)
        totals["halvex"].append(ours)
        totals["prodigal"].append(theirs)
        cells = [name, genome["gc"], str(len(reference)), str(ours[0])]
        cells += [f"{value:.1f}" for value in ours[1:]]
        cells += [str(theirs[0]) + ("" if int(genome["length"]) >= 20000 else "*")]
        cells += [f"{value:.1f}" for value in theirs[1:]]
        print("| " + " | ".join(cells) + " |")
    mean = lambda rows, i: sum(row[i] for row in rows) / len(rows)
    cells = ["mean", "", "", ""] + [f"{mean(totals['halvex'], i):.1f}" for i in (1, 2, 3)] + [""]
    cells += [f"{mean(totals['prodigal'], i):.1f}" for i in (1, 2, 3)]
    print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
