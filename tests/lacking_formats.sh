#!/usr/bin/env bash
# A build without libbz2, liblzma and libzstd (the path to its halvex is the one argument): -v
# names what it reads, and a file in a format it lacks ends the run from the counting pass with
# the message naming the package, leaving the result files as they were.
set -euo pipefail
halvex="$(realpath "$1")"
data="$(cd "$(dirname "$0")/data" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "lacking_formats.sh: FAILED: $*"
  failed=1
}

version="$("$halvex" -v)"
[ "$version" = "$(printf 'halvex 1.0\nReads FASTA, GenBank and EMBL, plain, gzip')" ] ||
  fail "-v printed: $version"

mkdir "$work/run"
cd "$work/run"
echo "an earlier result" > genes.gff3
for row in "zstd zstd .zst libzstd-dev" "xz xz .xz liblzma-dev" "bzip2 bzip2 .bz2 libbz2-dev"; do
  read -r format tool suffix package <<< "$row"
  name="one_gene.fna$suffix"
  "$tool" -c < "$data/one_gene.fna" > "$name"
  before="$(ls -A)"
  status=0
  "$halvex" "$name" genes.gff3 > ../console.txt 2> ../errors.txt || status=$?
  message="ERROR!!! The file '$name' is $format compressed, and this build of halvex can't read it: install $package and build halvex again."
  [ "$status" -eq 255 ] || fail "$format: exit status $status"
  [ "$(tail -n 2 ../console.txt)" = "$(printf '\n%s' "$message")" ] ||
    fail "$format: the console ends with: $(tail -n 2 ../console.txt)"
  [ ! -s ../errors.txt ] || fail "$format: standard error: $(cat ../errors.txt)"
  [ "$(cat genes.gff3)" = "an earlier result" ] || fail "$format: the result file changed"
  [ "$(ls -A)" = "$before" ] || fail "$format: the folder now holds: $(ls -A | tr '\n' ' ')"
  rm "$name"
done

[ "$failed" -eq 0 ] || exit 1
echo "lacking_formats.sh: a build without bzip2, xz and zstd: -v and the three messages are right"
