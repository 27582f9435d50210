#!/usr/bin/env bash
# Times --accurate beside the default run and Prodigal's single mode on joined genomes of about
# 1 Mb and 10 Mb: median wall time and peak memory of several runs each.
#
#   bash bench/accurate.sh [RUNS]       (default 3 runs per program and input)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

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

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-8s | %9s %8s | %9s %8s | %9s %8s | %10s %10s\n" input "default s" "MB" \
  "accurate s" "MB" "single s" "MB" "x single" "mem ratio"
for size in 1 10; do
  genome="$work/inputs/joined_${size}Mb.fna"
  declare -A wall=() rss=()
  for tool in default accurate single; do
    : >"$work/wall"; : >"$work/rss"
    for _ in $(seq "$runs"); do
      rm -rf "$work/run" && mkdir -p "$work/run"
      case $tool in
        default) cmd=("$halvex" "$genome" genes.gff3) ;;
        accurate) cmd=("$halvex" "$genome" genes.gff3 --accurate) ;;
        single) cmd=(prodigal -p single -f gff -i "$genome" -o genes.gff) ;;
      esac
      read -r s kb < <(cd "$work/run" && python3 "$measure" "${cmd[@]}")
      echo "$s" >>"$work/wall"; echo "$kb" >>"$work/rss"
    done
    wall[$tool]=$(median <"$work/wall"); rss[$tool]=$(median <"$work/rss")
  done
  awk -v n="${size} Mb" -v dw="${wall[default]}" -v dm="${rss[default]}" -v aw="${wall[accurate]}" \
      -v am="${rss[accurate]}" -v sw="${wall[single]}" -v sm="${rss[single]}" '
    BEGIN { printf "%-8s | %9.3f %8.1f | %9.3f %8.1f | %9.3f %8.1f | %10.1f %10.2f\n",
            n, dw, dm / 1024, aw, am / 1024, sw, sm / 1024, sw / aw, am / dm }'
done
