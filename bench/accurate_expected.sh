#!/usr/bin/env bash
# The accurate mode's genes against expected gene lists: for every NAME.tsv of the expected
# folder (columns start, end, strand, score, with a header line), runs `halvex NAME.fna --accurate`
# from the genome folder and compares its GFF3 with the list, byte for byte. Prints one line a
# genome and the count that match; exits 1 when one differs.
#
#   bash bench/accurate_expected.sh GENOME_FOLDER EXPECTED_FOLDER [halvex binary] [options...]
set -euo pipefail
cd "$(dirname "$0")/.."
genomes=$(realpath "$1")
expected=$(realpath "$2")
shift 2
halvex=${1:-}
[ $# -gt 0 ] && shift
if [ -z "$halvex" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build build-bench -j "$(nproc)" --target halvex > /dev/null
  halvex=build-bench/halvex
fi
halvex=$(realpath "$halvex")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
matched=0
total=0
for list in "$expected"/*.tsv; do
  name=$(basename "$list" .tsv)
  [ -f "$genomes/$name.fna" ] || continue
  total=$((total + 1))
  "$halvex" "$genomes/$name.fna" "$work/$name.gff3" --accurate -q "$@" || true
  {
    printf 'start\tend\tstrand\tscore\n'
    grep -v '^#' "$work/$name.gff3" | awk -F'\t' 'NF > 5 { print $4 "\t" $5 "\t" $7 "\t" $6 }'
  } > "$work/$name.tsv"
  if cmp -s "$work/$name.tsv" "$list"; then
    matched=$((matched + 1))
    echo "same      $name"
  else
    echo "different $name ($(diff "$work/$name.tsv" "$list" | grep -c '^[<>]') lines)"
  fi
done
echo "$matched of $total gene lists match"
[ "$matched" -eq "$total" ]
