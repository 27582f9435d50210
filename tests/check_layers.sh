#!/usr/bin/env bash
# The rooms of src/ in their order: each includes only itself and the rooms before it, so no
# room ever includes one that includes it back. Prints every include that breaks the order and
# fails if there is one. Usage: bash tests/check_layers.sh [source folder]
set -euo pipefail
shopt -s nullglob
src="${1:-$(dirname "$0")/../src}"
order=(base sequence orf score overlap start accurate output run)
rank() {
  local i
  for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo "unknown room: $1" >&2
  return 1
}
broken=0
for file in "$src"/*/*.h "$src"/*/*.cpp; do
  room="$(basename "$(dirname "$file")")"
  own="$(rank "$room")"
  while IFS= read -r included; do
    other="${included%%/*}"
    [ "$other" = "$room" ] && continue
    if [ "$(rank "$other")" -gt "$own" ]; then
      echo "${file#"$src"/} includes $included: $other comes after $room"
      broken=1
    fi
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done
exit "$broken"
