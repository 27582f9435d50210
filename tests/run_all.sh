#!/usr/bin/env bash
# The project's single test command, from a clean clone: the Debian packages the tests need, the
# formatting check, every unit and whole-run test under ASan and UBSan with warnings as errors, a
# build without the optional compression libraries, then a bounded run of each fuzzer when clang
# is there to build them, then one run under valgrind's memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# What the tests build with and run. Installed when missing and run as root; anyone else is told
# the command, since only root can install.
packages=(
  cmake g++ make pkg-config git clang-format libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  bzip2 xz-utils zstd genometools gffread samtools seqkit python3-biopython
  libxml2-utils librsvg2-bin clang libclang-rt-14-dev valgrind snakemake man-db strace util-linux
)
missing=()
for pkg in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == *"install ok installed"* ]] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "run_all.sh: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "run_all.sh: packages the tests need are missing; install them as root (sudo):" >&2
    echo "apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# Every C++ file as clang-format writes it (.clang-format at the top).
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "run_all.sh: formatting: clean"

cmake -S . -B build-test -DHALVEX_SANITIZE=ON -DHALVEX_TESTS=ON -DHALVEX_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure --no-tests=error -j "$jobs"

# A build without libbz2, liblzma and libzstd, as on a machine that lacks them: a file in one of
# those formats ends the run with the package to install.
cmake -S . -B build-lean -DCMAKE_BUILD_TYPE=Release -DHALVEX_WERROR=ON -DHALVEX_BZIP2=OFF \
  -DHALVEX_XZ=OFF -DHALVEX_ZSTD=OFF
cmake --build build-lean -j "$jobs" --target halvex
bash tests/lacking_formats.sh build-lean/halvex

# The parallel path once more under ThreadSanitizer: every record its own genome, several threads.
cmake -S . -B build-tsan -DHALVEX_TSAN=ON -DHALVEX_TESTS=ON -DHALVEX_WERROR=ON
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan -R 'EachRecord|Map\.|OrderedPipeline|AccurateCodeChoice|ThreadsGiveTheSameGenes|MetaRun\.Files' --output-on-failure --no-tests=error -j "$jobs"

if command -v clang++ > /dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHALVEX_FUZZ=ON -DHALVEX_WERROR=ON
  cmake --build build-fuzz -j "$jobs"
  ctest --test-dir build-fuzz -L fuzz --output-on-failure --no-tests=error -j "$jobs"
else
  echo "run_all.sh: clang++ not found: the fuzz runs were SKIPPED (install clang and libclang-rt-14-dev)"
fi

# One whole run under valgrind's memcheck, on an unsanitised build (the two don't mix): no error
# and no leak on a real genome with every output.
if command -v valgrind > /dev/null; then
  cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-valgrind -j "$jobs" --target halvex
  top="$PWD"
  work="$(mktemp -d)"
  (cd "$work" && valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible -q \
    "$top/build-valgrind/halvex" "$top/tests/data/genomes/T7.fna" genes.gff3 -r -n -p > console.txt)
  grep -q 'recognized by halvex:' "$work/console.txt"
  (cd "$work" && valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible -q \
    "$top/build-valgrind/halvex" "$top/tests/data/genomes/T7.fna" contigs.gff3 --meta --threads 2 \
    --faa proteins.faa > console.txt)
  grep -q 'recognized by halvex in all records:' "$work/console.txt"
  rm -rf "$work"
  echo "run_all.sh: valgrind memcheck: no errors, no leaks"
else
  echo "run_all.sh: valgrind not found: the memcheck run was SKIPPED"
fi
