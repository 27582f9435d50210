#!/usr/bin/env bash
# Times the Snakemake workflow on the shipped genomes at 1, 2 and 4 cores, beside the peer gene
# finder run one genome per job the same way: genomes per second and Mb per second.
#
#   bash bench/workflow.sh [REPEAT]     (the shipped genomes copied REPEAT times, default 8)
#
# Builds a Release binary in build-bench/; installs snakemake and prodigal when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
repeat=${1:-8}

for tool in snakemake prodigal; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$tool"
  fi
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target halvex >/dev/null
halvex=$(realpath build-bench/halvex)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/genomes"
for copy in $(seq "$repeat"); do
  for genome in tests/data/genomes/*.fna; do
    cp "$genome" "$work/genomes/$(basename "$genome" .fna)_$copy.fna"
  done
done
count=$(ls "$work/genomes" | wc -l)
megabases=$(cat "$work/genomes"/*.fna | grep -v '>' | tr -d '\n' | wc -c | awk '{ print $1 / 1e6 }')

printf "%d genomes, %.2f Mb\n" "$count" "$megabases"
printf "%-10s %5s | %9s %10s %8s\n" tool cores seconds genomes/s Mb/s
for cores in 1 2 4; do
  for tool in halvex prodigal; do
    rm -rf "$work/results" "$work/.snakemake"
    if [ "$tool" = halvex ]; then
      set -- -s workflow/Snakefile --config genomes="$work/genomes" results="$work/results" halvex="$halvex"
    else
      set -- -s bench/prodigal.smk --config genomes="$work/genomes" results="$work/results"
    fi
    start=$(date +%s.%N)
    snakemake "$@" --cores "$cores" --directory "$work" --quiet >"$work/snakemake.log" 2>&1 ||
      { cat "$work/snakemake.log"; exit 1; }
    end=$(date +%s.%N)
    awk -v t="$tool" -v c="$cores" -v s="$start" -v e="$end" -v n="$count" -v mb="$megabases" \
      'BEGIN { d = e - s; printf "%-10s %5d | %9.2f %10.2f %8.2f\n", t, c, d, n / d, mb / d }'
  done
done
echo "Each line is one whole workflow run, Snakemake's own start-up included."
