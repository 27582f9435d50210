#!/usr/bin/env bash
# The project's single test command, from a clean clone: every unit and whole-run test under
# ASan and UBSan, then a bounded run of each fuzzer when clang is there to build them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

cmake -S . -B build-test -DHALVEX_SANITIZE=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure --no-tests=error -j "$jobs"

if command -v clang++ > /dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHALVEX_FUZZ=ON -DHALVEX_TESTS=OFF
  cmake --build build-fuzz -j "$jobs"
  ctest --test-dir build-fuzz -L fuzz --output-on-failure --no-tests=error -j "$jobs"
else
  echo "run_all.sh: clang++ not found: the fuzz runs were SKIPPED (install clang and libclang-rt-14-dev)"
fi
