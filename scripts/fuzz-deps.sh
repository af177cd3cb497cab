#!/usr/bin/env bash
# Installs what the fuzz build needs (clang with its sanitizer and libFuzzer
# run-times), only the Debian packages that are missing. Non-interactive.
set -euo pipefail
source "$(dirname "$0")/lib/apt-packages.sh"

install_missing_packages cmake make clang-14 libclang-rt-14-dev libfuzzer-14-dev
