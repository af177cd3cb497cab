#!/usr/bin/env bash
# Installs the Debian packages the native build needs, only those that are missing.
set -euo pipefail
source "$(dirname "$0")/lib/apt-packages.sh"

install_missing_packages cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  libpng-dev libssl-dev libcli11-dev nlohmann-json3-dev \
  zlib1g-dev libdeflate-dev libisal-dev
# Little CMS samples the device-link profiles colour lookup layers embed.
install_missing_packages liblcms2-dev
# The --html test shows the exported page in a headless browser.
install_missing_packages chromium
# The PAM test reads the exported files back with ImageMagick.
install_missing_packages imagemagick
