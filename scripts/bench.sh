#!/usr/bin/env bash
# Builds an optimised tree and runs the benchmarks: the decoding micro-benchmarks
# and whole transfers (ps30_bench, Google Benchmark), then the whole-command
# comparison with ImageMagick (bench/compare, skipped with a note when a tool is
# missing). Further arguments go to ps30_bench, e.g. --benchmark_filter=Transfer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPS30_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ps30_bench ps30agent psd30

"$build/ps30_bench" --benchmark_counters_tabular=true "$@"
echo
"$root/bench/compare" --psd30 "$build/psd30" || echo "(whole-command comparison skipped: see above)"
