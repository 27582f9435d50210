#!/usr/bin/env bash
# Throughput of one file of many genomes: --each-record at 1 and THREADS threads, beside
# Prodigal's meta mode on the same file and Prodigal's single mode run once per genome, THREADS
# jobs at a time; then peak memory with 100 and with 1,000 genomes.
#
#   bash bench/each_record.sh [GENOMES] [THREADS]    (defaults 1000 and the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
threads=${2:-$(nproc)}

if ! command -v prodigal >/dev/null 2>&1; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq prodigal
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target halvex >/dev/null
halvex=$(realpath build-bench/halvex)
measure=$(realpath bench/measure.py)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Copies of the shipped genomes under new names, one record each, in one file and one by one.
make_collection() {
  local n=$1 out=$2 split=$3
  mkdir -p "$split"
  python3 - "$n" "$out" "$split" <<'PY'
import os, sys
n, out, split = int(sys.argv[1]), sys.argv[2], sys.argv[3]
folder = "tests/data/genomes"
genomes = []
for name in sorted(os.listdir(folder)):
    if name.endswith(".fna"):
        with open(os.path.join(folder, name)) as f:
            genomes.append("".join(l for l in f if not l.startswith(">")))
with open(out, "w") as joined:
    for i in range(n):
        text = f">genome_{i + 1}\n" + genomes[i % len(genomes)]
        joined.write(text)
        with open(os.path.join(split, f"genome_{i + 1}.fna"), "w") as single:
            single.write(text)
PY
}
make_collection "$count" "$work/collection.fna" "$work/split"
make_collection 100 "$work/hundred.fna" "$work/split100"
mb=$(python3 -c "import os; print(os.path.getsize('$work/collection.fna') / 1e6)")

run() { rm -rf "$work/run" && mkdir -p "$work/run" && (cd "$work/run" && python3 "$measure" "$@"); }

printf "%s genomes, %.1f MB of FASTA, %s threads\n\n" "$count" "$mb" "$threads"
printf "%-44s %9s %9s %12s\n" run seconds "peak MB" "genomes/s"
report() {
  awk -v n="$1" -v s="$2" -v kb="$3" -v g="$count" \
    'BEGIN { printf "%-44s %9.2f %9.1f %12.1f\n", n, s, kb / 1024, g / s }'
}
read -r s kb < <(run "$halvex" "$work/collection.fna" genes.gff3 --each-record --threads 1)
report "halvex --each-record --threads 1" "$s" "$kb"
read -r s kb < <(run "$halvex" "$work/collection.fna" genes.gff3 --each-record --threads "$threads")
report "halvex --each-record --threads $threads" "$s" "$kb"
read -r s kb < <(run prodigal -p meta -f gff -i "$work/collection.fna" -o genes.gff)
report "prodigal -p meta, the whole file" "$s" "$kb"
start=$(date +%s.%N)
find "$work/split" -name '*.fna' -print0 |
  xargs -0 -P "$threads" -I{} sh -c 'prodigal -p single -f gff -i "$1" -o /dev/null -q 2>/dev/null ||
    prodigal -p meta -f gff -i "$1" -o /dev/null -q 2>/dev/null' _ {}
end=$(date +%s.%N)
report "prodigal -p single per genome, $threads jobs (meta < 20 kb)" "$(echo "$end - $start" | bc)" 0
read -r s kb100 < <(run "$halvex" "$work/hundred.fna" genes.gff3 --each-record --threads "$threads")
read -r s kb1000 < <(run "$halvex" "$work/collection.fna" genes.gff3 --each-record --threads "$threads")
awk -v a="$kb100" -v b="$kb1000" 'BEGIN { printf "\npeak memory: 100 genomes %.1f MB, %d genomes %.1f MB (x%.2f)\n", a / 1024, '"$count"', b / 1024, b / a }'

# Many tiny records: more threads must never be slower than one, and memory grows by a few
# bytes a record at most.
python3 - "$work/tiny.fna" "$work/tiny_1m.fna" <<'PY'
import sys
record = "ATGAAACCCGGGTTTAAATAGCCCGGGAAATTTCCCGGGATG"
for path, n in ((sys.argv[1], 200000), (sys.argv[2], 1000000)):
    with open(path, "w") as out:
        for i in range(n):
            out.write(f">t{i}\n{record}\n")
PY
printf "\n200,000 records of 42 bases\n"
for t in 1 2 4 "$threads"; do
  read -r s kb < <(run "$halvex" "$work/tiny.fna" genes.gff3 --each-record --threads "$t")
  printf "  --threads %-4s %6.2f s %8.1f MB\n" "$t" "$s" "$(echo "$kb / 1024" | bc -l)"
done
read -r s kbTiny < <(run "$halvex" "$work/tiny.fna" genes.gff3 --each-record)
read -r s kbMillion < <(run "$halvex" "$work/tiny_1m.fna" genes.gff3 --each-record)
awk -v a="$kbTiny" -v b="$kbMillion" \
  'BEGIN { printf "peak memory: 200,000 records %.1f MB, 1,000,000 records %.1f MB (%.1f bytes a record)\n", a / 1024, b / 1024, (b - a) * 1024 / 800000 }'
