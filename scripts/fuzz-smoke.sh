#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) in build/fuzz and runs each for a
# bounded time, all at once.
# Fails on any finding: a crash, a sanitizer report, a leak, a timeout (1 s per
# input) or running out of memory. Findings land in build/fuzz/findings/<target>/.
#
#   FUZZ_SECONDS=75      run time per target
#   FUZZ_SEED=1          libFuzzer's random seed, fixed so that a run can be repeated
#   FUZZ_MORE_SEEDS=…    more seed directories for fuzz_import (space-separated),
#                        for instance a directory of real documents
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-75}
seed=${FUZZ_SEED:-1}

"$root/scripts/fuzz-deps.sh"

source "$root/scripts/lib/parallel-jobs.sh"
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz)

run() {  # target, seed directories...
  local target=$1; shift
  local work="$build/work/$target" findings="$build/findings/$target"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  # New inputs go to the work directory (the first one named); the seeds stay as committed.
  "$build/fuzz/$target" "$work" "$@" -dict="$root/fuzz/psd.dict" \
    -max_total_time="$seconds" -seed="$seed" -timeout=1 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$build/$target.log" 2>&1
}

seeds_import=("$root/fuzz/corpus/import" "$root/tests/regressions")
for directory in ${FUZZ_MORE_SEEDS:-}; do seeds_import+=("$directory"); done

# Each target with its seed directories; all run at once.
declare -A seeds=(
  [fuzz_import]="${seeds_import[*]}"
  [fuzz_rows]="$root/fuzz/corpus/rows"
  [fuzz_render]="${seeds_import[*]}"
  [fuzz_inflaters]="$root/fuzz/corpus/rows"
  [fuzz_runlength]=""
  [fuzz_descriptor]="$root/fuzz/corpus/descriptor"
  [fuzz_adjustments]="$root/fuzz/corpus/adjustments"
  [fuzz_vectorpath]="$root/fuzz/corpus/vectorpath"
  [fuzz_pattern]="$root/fuzz/corpus/pattern"
)
declare -A jobs=()
for target in "${!seeds[@]}"; do
  read -r -a directories <<<"${seeds[$target]}"
  run "$target" "${directories[@]}" & jobs[$target]=$!
done

status=0
for target in $(printf '%s\n' "${!seeds[@]}" | sort); do
  target_status=0
  wait "${jobs[$target]}" || target_status=$?
  echo "== $target: $(grep -E '^stat::number_of_executed_units' "$build/$target.log" || echo 'no stats')"
  if [ "$target_status" -ne 0 ] || [ -n "$(ls -A "$build/findings/$target")" ]; then
    status=1
    echo "$target failed (exit $target_status); findings: $(ls "$build/findings/$target" | tr '\n' ' ')"
    tail -n 60 "$build/$target.log"
  fi
done
if [ "$status" -ne 0 ]; then
  echo "fuzz smoke run FAILED (logs in $build)"; exit 1
fi
echo "fuzz smoke run passed"
