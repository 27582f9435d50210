# The peer gene finder run the way workflow/Snakefile runs halvex: one job per genome, each in
# its own folder. Genomes below 20 kb run in meta mode, which single mode refuses.
import os
import re

GENOMES_DIR = config.get("genomes", "genomes")
RESULTS_DIR = config.get("results", "results")
PATTERN = re.compile(r"^(?P<name>.+)\.(?:fna|fa|fasta)$")
GENOMES = {m.group("name"): entry for entry in sorted(os.listdir(GENOMES_DIR))
           if (m := PATTERN.match(entry))}


def mode(path):
    with open(path) as genome:
        bases = sum(len(line.strip()) for line in genome if not line.startswith(">"))
    return "single" if bases >= 20000 else "meta"


rule all:
    input:
        expand(os.path.join(RESULTS_DIR, "{genome}", "genes.gff"), genome=sorted(GENOMES)),


rule predict:
    input:
        lambda wildcards: os.path.join(GENOMES_DIR, GENOMES[wildcards.genome]),
    output:
        os.path.join(RESULTS_DIR, "{genome}", "genes.gff"),
    params:
        mode=lambda wildcards, input: mode(input[0]),
    shell:
        "prodigal -q -p {params.mode} -f gff -i {input:q} -o {output:q} > /dev/null 2>&1"
