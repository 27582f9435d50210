#!/usr/bin/env bash
# Times halvex against Prodigal (single and meta mode) on every shipped genome and on joined
# genomes of about 1 Mb and 10 Mb: median wall time and peak memory of several runs each.
#
#   bash bench/compare.sh [RUNS]        (default 5 runs per program and input)
#
# Builds a Release binary in build-bench/ and installs Debian's prodigal when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if ! command -v prodigal >/dev/null 2>&1; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq prodigal
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target halvex >/dev/null
halvex=$(realpath build-bench/halvex)
measure=$(realpath bench/measure.py)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_inputs.py "$work/inputs" 1 10 >/dev/null
inputs=(tests/data/genomes/*.fna "$work/inputs/joined_1Mb.fna" "$work/inputs/joined_10Mb.fna")

# One timed run in a fresh folder: prints "seconds kilobytes".
measure() { (cd "$work/run" && python3 "$measure" "$@"); }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-18s %9s | %9s %8s | %9s %8s | %9s %8s | %7s %7s\n" input bases \
  "halvex s" "MB" "single s" "MB" "meta s" "MB" "x single" "x meta"
for input in "${inputs[@]}"; do
  genome=$(realpath "$input")
  name=$(basename "$input" .fna)
  bases=$(grep -v '>' "$genome" | tr -d '\n' | wc -c)
  declare -A wall=() rss=()
  for tool in halvex single meta; do
    : >"$work/wall" ; : >"$work/rss"
    for _ in $(seq "$runs"); do
      rm -rf "$work/run" && mkdir -p "$work/run"
      case $tool in
        halvex) read -r s kb < <(measure "$halvex" "$genome" genes.gff3) ;;
        single)
          # Single mode refuses genomes below 20 kb.
          if [ "$bases" -lt 20000 ]; then s=0 kb=0; else
            read -r s kb < <(measure prodigal -p single -f gff -i "$genome" -o genes.gff)
          fi ;;
        meta) read -r s kb < <(measure prodigal -p meta -f gff -i "$genome" -o genes.gff) ;;
      esac
      echo "$s" >>"$work/wall"; echo "$kb" >>"$work/rss"
    done
    wall[$tool]=$(median <"$work/wall")
    rss[$tool]=$(median <"$work/rss")
  done
  awk -v n="$name" -v b="$bases" -v hw="${wall[halvex]}" -v hm="${rss[halvex]}" \
      -v sw="${wall[single]}" -v sm="${rss[single]}" -v mw="${wall[meta]}" -v mm="${rss[meta]}" '
    function ratio(a, b) { return a > 0 && b > 0 ? sprintf("%.1f", a / b) : "-" }
    BEGIN { printf "%-18s %9d | %9.3f %8.1f | %9.3f %8.1f | %9.3f %8.1f | %7s %7s\n",
            n, b, hw, hm / 1024, sw, sm / 1024, mw, mm / 1024, ratio(sw, hw), ratio(mw, hw) }'
done
echo "x single / x meta: Prodigal's median wall time divided by halvex's (above 1: halvex is faster);"
echo "single mode refuses genomes below 20 kb (0 and -)."
