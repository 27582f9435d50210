#!/usr/bin/env bash
# The project's single test command, from a clean clone: the formatting check, every unit and
# whole-run test under ASan and UBSan with warnings as errors, then a bounded run of each fuzzer
# when clang is there to build them, then one run under valgrind's memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# Every C++ file as clang-format writes it (.clang-format at the top).
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "run_all.sh: formatting: clean"

cmake -S . -B build-test -DHALVEX_SANITIZE=ON -DHALVEX_TESTS=ON -DHALVEX_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure --no-tests=error -j "$jobs"

# The parallel path once more under ThreadSanitizer: every record its own genome, several threads.
cmake -S . -B build-tsan -DHALVEX_TSAN=ON -DHALVEX_TESTS=ON -DHALVEX_WERROR=ON
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan -R 'EachRecord|Map\.' --output-on-failure --no-tests=error -j "$jobs"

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
  rm -rf "$work"
  echo "run_all.sh: valgrind memcheck: no errors, no leaks"
else
  echo "run_all.sh: valgrind not found: the memcheck run was SKIPPED"
fi
