#!/usr/bin/env python3
"""Compares the genes of the default run, of --accurate and of Prodigal with the reference genes
of a folder of genomes (NAME.fna with NAME.cds.tsv; the shipped ones by default): per genome and
pooled over all and by GC band, the share of reference stops found (sensitivity), the share of
predicted stops that are reference stops (specificity), their F1, and the share of found genes
whose start is right too.

usage: accuracy.py HALVEX_BINARY [GENOME_DIR]   (Prodigal from PATH; single mode from 20 kb on,
       meta mode below; genomes of translation table 4, when a MANIFEST.tsv says so, run with -m)
"""
import csv
import os
import subprocess
import sys
import tempfile

SHIPPED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "genomes")
TOOLS = ("default", "accurate", "prodigal")
BANDS = (("GC < 0.40", 0.0, 0.40), ("0.40-0.60", 0.40, 0.60), ("GC > 0.60", 0.60, 1.01))


def read_gff(path):
    genes = set()
    with open(path) as gff:
        for line in gff:
            columns = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(columns) == 9 and columns[2] == "CDS":
                genes.add((int(columns[3]), int(columns[4]), columns[6]))
    return genes


def read_reference(path):
    with open(path) as table:
        return {(int(row["start"]), int(row["end"]), row["strand"])
                for row in csv.DictReader(table, delimiter="\t")}


def stop_of(gene):
    start, end, strand = gene
    return (end if strand == "+" else start, strand)


def counts(predicted, reference):
    """(reference genes, predictions, reference stops found, predictions at a reference stop,
    found genes with the right start)"""
    predicted_stops = {stop_of(gene) for gene in predicted}
    reference_stops = {stop_of(gene) for gene in reference}
    found = sum(1 for gene in reference if stop_of(gene) in predicted_stops)
    hits = sum(1 for gene in predicted if stop_of(gene) in reference_stops)
    return (len(reference), len(predicted), found, hits, len(predicted & reference))


def figures(total):
    ref, pred, found, hits, exact = total
    sn = found / ref if ref else 0.0
    sp = hits / pred if pred else 0.0
    f1 = 2 * sn * sp / (sn + sp) if sn + sp else 0.0
    return sn, sp, f1, (exact / found if found else 0.0)


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def genome_gc(fasta):
    with open(fasta) as genome:
        bases = "".join(line.strip() for line in genome if not line.startswith(">")).lower()
    return (bases.count("g") + bases.count("c")) / max(1, len(bases)), len(bases)


def translation_tables(folder):
    tables = {}
    manifest = os.path.join(folder, "MANIFEST.tsv")
    if os.path.exists(manifest):
        with open(manifest) as rows:
            for row in csv.DictReader(rows, delimiter="\t"):
                tables[row["name"]] = row.get("transl_table", "11")
    return tables


def predict(tool, halvex, fasta, code, length, work):
    if tool == "prodigal":
        mode = "single" if length >= 20000 else "meta"
        subprocess.run(["prodigal", "-p", mode, "-g", code, "-f", "gff", "-i", fasta, "-o",
                        "genes.gff", "-q"], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return read_gff(os.path.join(work, "genes.gff"))
    options = (["-m"] if code == "4" else []) + (["--accurate"] if tool == "accurate" else [])
    run = subprocess.run([halvex, fasta, "genes.gff3", "-q", *options], cwd=work,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_gff(os.path.join(work, "genes.gff3")) if run.returncode == 0 else set()


def row(cells):
    print("| " + " | ".join(cells) + " |")


def main():
    halvex = os.path.abspath(sys.argv[1])
    folder = sys.argv[2] if len(sys.argv) > 2 else SHIPPED
    tables = translation_tables(folder)
    names = sorted(name[:-4] for name in os.listdir(folder)
                   if name.endswith(".fna") and os.path.exists(os.path.join(folder, name[:-4] +
                                                                            ".cds.tsv")))
    header = ["genome", "GC", "ref"]
    for tool in TOOLS:
        header += [f"{tool} genes", "F1", "start"]
    row(header)
    print("|" + "---|" * len(header))
    pooled = {tool: (0, 0, 0, 0, 0) for tool in TOOLS}
    banded = {(band[0], tool): (0, 0, 0, 0, 0) for band in BANDS for tool in TOOLS}
    for name in names:
        fasta = os.path.join(folder, name + ".fna")
        reference = read_reference(os.path.join(folder, name + ".cds.tsv"))
        gc, length = genome_gc(fasta)
        band = next(b[0] for b in BANDS if b[1] <= gc < b[2])
        cells = [name, f"{gc:.3f}", str(len(reference))]
        for tool in TOOLS:
            with tempfile.TemporaryDirectory() as work:
                total = counts(predict(tool, halvex, fasta, tables.get(name, "11"), length, work),
                               reference)
            pooled[tool] = add(pooled[tool], total)
            banded[(band, tool)] = add(banded[(band, tool)], total)
            sn, sp, f1, start = figures(total)
            cells += [str(total[1]), f"{f1:.3f}", f"{start:.3f}"]
        row(cells)
    print()
    row(["pooled stops", "genomes"] + [f"{tool} Sn / Sp / F1 / start" for tool in TOOLS])
    print("|---|---|" + "---|" * len(TOOLS))
    for label, key in [("all", None)] + [(band[0], band[0]) for band in BANDS]:
        cells = [label, str(len(names)) if key is None else ""]
        for tool in TOOLS:
            total = pooled[tool] if key is None else banded[(key, tool)]
            cells.append(" / ".join(f"{value:.3f}" for value in figures(total)))
        row(cells)


if __name__ == "__main__":
    main()
