#!/usr/bin/env bash
# Builds the plug-in and the psd30 tool, then inspects and exports the bundled
# sample document.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPS30_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target psd30 ps30agent
tool="$root/build/release/psd30"
sample="$root/samples/sample.psd"
"$tool" info "$sample"
"$tool" export "$sample" -o "$root/out" --force
echo "PNG files written to: $root/out/$(basename "$sample" .psd)/"
ls -1 "$root/out/$(basename "$sample" .psd)/"
