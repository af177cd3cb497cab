#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its test run need: the MinGW-w64
# cross compiler and Wine with its 32-bit half. Only missing packages are
# installed, without prompts; a second run does nothing. Wine comes with its
# recommended packages, as a desktop installation would have it.
set -euo pipefail
source "$(dirname "$0")/lib/apt-packages.sh"

install_missing_packages --with-recommends g++-mingw-w64-i686 wine wine32:i386 googletest \
  libz-mingw-w64-dev
