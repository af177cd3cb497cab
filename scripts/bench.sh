#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks: the decoding micro-benchmarks
# and whole transfers (ps30_bench, Google Benchmark), then the whole-command
# comparison with ImageMagick (bench/compare, skipped with a note when a tool is
# missing). Extra arguments go to ps30_bench, e.g. --benchmark_filter=Transfer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/parallel-jobs.sh"
build="$root/build/release"

"$root/scripts/install-deps.sh"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target ps30_bench ps30agent psdagent psd30)

"$build/bench/ps30_bench" --benchmark_counters_tabular=true "$@"
echo
"$root/bench/compare" --psd30 "$build/cli/psd30" || echo "(whole-command comparison skipped: see above)"
