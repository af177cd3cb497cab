#!/usr/bin/env bash
# Builds and runs every test, each build a CMake preset: a release build with
# warnings as errors, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests of nested and concurrent use under
# ThreadSanitizer, and (unless PS30_SKIP_WINDOWS=1) the 32-bit Windows build
# under Wine, and (unless PS30_SKIP_FUZZ=1) a bounded run of each fuzz target.
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the parallel jobs
# (default: one per processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/parallel-jobs.sh"

"$root/scripts/install-deps.sh"

run_preset() {  # preset
  (cd "$root" && cmake --preset "$1" >/dev/null && cmake --build --preset "$1" && ctest --preset "$1")
}

run_preset release
run_preset asan
run_preset tsan

if [ "${PS30_SKIP_WINDOWS:-0}" != 1 ] && [ -x "$root/scripts/windows-check.sh" ]; then
  "$root/scripts/windows-deps.sh"
  "$root/scripts/windows-check.sh"
fi
if [ "${PS30_SKIP_FUZZ:-0}" != 1 ] && [ -x "$root/scripts/fuzz-smoke.sh" ]; then
  "$root/scripts/fuzz-smoke.sh"
fi
echo "all tests passed"
