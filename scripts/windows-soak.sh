#!/usr/bin/env bash
# Runs the Windows build's tests ROUNDS times under Wine while busy loops load
# the same processors, each test program under a time limit, so that a rare
# hang (a thread start or join, a wait that misses its wake-up) shows as a
# failed run rather than a stall.
# Usage: scripts/windows-soak.sh [ROUNDS] [GTEST_FILTER]
#   ROUNDS        rounds (default 30)
#   GTEST_FILTER  without it, a round is the whole Windows test suite (CTest,
#                 every test program as the windows preset runs it); with it, a
#                 round runs only the matching tests, in each module test
#                 program (these hold the readers on several threads and the
#                 nested readers), e.g. 'ReaderConcurrent.*'
# Environment:
#   SOAK_CPUS      processors the runs and the load are pinned to, as taskset
#                  takes them (default 0-3)
#   SOAK_LOAD      busy loops on those processors (default: one per processor)
#   SOAK_TIMEOUT   seconds a test program may take before it counts as hung
#                  (default 300)
#   SOAK_PROGRAMS  with GTEST_FILTER: the programs, relative to build/windows
#                  (default the two module test programs)
# Builds the tests with the windows preset first (an existing build/windows
# keeps its configuration). Run scripts/windows-deps.sh first on a fresh
# machine. Not part of CI. Exits non-zero if any run failed or hung; the logs
# of those runs are kept in build/windows/soak/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-30}
filter=${2:-}
build=$root/build/windows
cpus=${SOAK_CPUS:-0-3}
timeout_seconds=${SOAK_TIMEOUT:-300}
programs=(${SOAK_PROGRAMS:-tests/module/ps30_module_tests.exe tests/module/psd_module_tests.exe})
logs=$build/soak

fail() { echo "windows-soak: $*" >&2; exit 2; }
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS must be a positive number, not '$rounds'"
pinned() { taskset -c "$cpus" "$@"; }
processors=$(pinned nproc)
load=${SOAK_LOAD:-$processors}

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset windows >/dev/null)
fi
pinned cmake --build "$build" -j "$processors"
if [ -n "$filter" ]; then
  for program in "${programs[@]}"; do [ -f "$build/$program" ] || fail "missing $build/$program"; done
fi

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
unset DISPLAY

busy=()
finish() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
}
trap finish EXIT

# One server for every run, pinned with them; the prefix's services started
# before the first run, as a program that starts them can hang at its exit.
mkdir -p "$WINEPREFIX"
pinned wineserver -p </dev/null >/dev/null 2>&1
pinned wineboot -i >/dev/null 2>&1 || fail "wineboot failed"

for ((i = 0; i < load; ++i)); do
  taskset -c "$cpus" bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
  busy+=($!)  # taskset becomes the loop: this is the loop's own process
done

passed=0 failed=0 hung=0
record() {  # status log label
  if [ "$1" -eq 0 ]; then
    passed=$((passed + 1))
    rm -f "$2"
  elif [ "$1" -eq 124 ] || [ "$1" -eq 137 ] || grep -q '(Timeout)' "$2"; then
    hung=$((hung + 1))
    echo "round $round: $3 HUNG, see $2"
  else
    failed=$((failed + 1))
    echo "round $round: $3 FAILED (status $1), see $2"
  fi
}

# A whole suite: CTest runs every test program on the pinned processors, each
# under the time limit.
run_suite() {
  local log=$logs/round-$round-suite.log status=0
  pinned ctest --test-dir "$build" -j "$processors" --timeout "$timeout_seconds" --output-on-failure \
    >"$log" 2>&1 || status=$?
  record "$status" "$log" "test suite"
}

run_filtered() {
  local program log status
  for program in "${programs[@]}"; do
    log=$logs/round-$round-$(basename "$program" .exe).log
    status=0
    pinned timeout -k 10 "$timeout_seconds" wine "$build/$program" --gtest_filter="$filter" \
      >"$log" 2>&1 || status=$?
    record "$status" "$log" "$program"
  done
}

rm -rf "$logs" && mkdir -p "$logs"
echo "windows-soak: $rounds rounds of ${filter:+'$filter' in }${filter:+${programs[*]}}${filter:-the Windows tests}" \
     "on processors $cpus with $load busy loops, ${timeout_seconds}s a program"
for ((round = 1; round <= rounds; ++round)); do
  round_started=$SECONDS
  if [ -n "$filter" ]; then run_filtered; else run_suite; fi
  echo "round $round/$rounds ($((SECONDS - round_started))s): $passed passed, $failed failed, $hung hung"
done

echo "windows-soak: $((passed + failed + hung)) runs: $passed passed, $failed failed, $hung hung"
[ $((failed + hung)) -eq 0 ]
