#!/usr/bin/env bash
# Builds and runs every test: a release build with warnings as errors, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, and (unless
# PS30_SKIP_WINDOWS=1) the 32-bit Windows build under Wine, and (unless
# PS30_SKIP_FUZZ=1) a bounded run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"

build() {  # name, further cmake args...
  local dir="$root/build/$1"; shift
  cmake -S "$root" -B "$dir" -DPS30_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build/release" && ctest --output-on-failure -j"$jobs")

build asan -DCMAKE_BUILD_TYPE=Debug -DPS30_SANITIZE=ON -DPS30_BUILD_BENCH=OFF
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")

if [ "${PS30_SKIP_WINDOWS:-0}" != 1 ] && [ -x "$root/scripts/windows-check.sh" ]; then
  "$root/scripts/windows-deps.sh"
  "$root/scripts/windows-check.sh"
fi
if [ "${PS30_SKIP_FUZZ:-0}" != 1 ] && [ -x "$root/scripts/fuzz-smoke.sh" ]; then
  "$root/scripts/fuzz-smoke.sh"
fi
echo "all tests passed"
