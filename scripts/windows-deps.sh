#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its test run need: the MinGW-w64
# cross compiler and Wine with its 32-bit half. Only missing packages are
# installed, without prompts; a second run does nothing.
set -euo pipefail

packages=(g++-mingw-w64-i686 wine wine32:i386 googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
