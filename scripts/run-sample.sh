#!/usr/bin/env bash
# Builds the plug-in and the psd30 tool (the release preset), then inspects and
# exports the bundled sample document.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/parallel-jobs.sh"
"$root/scripts/install-deps.sh"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target psd30 ps30agent psdagent)
tool="$root/build/release/cli/psd30"
sample="$root/samples/sample.psd"
"$tool" info "$sample"
"$tool" export "$sample" -o "$root/out" --force
echo "PNG files written to: $root/out/$(basename "$sample" .psd)/"
ls -1 "$root/out/$(basename "$sample" .psd)/"
