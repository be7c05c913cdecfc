#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: does
# nothing when everything is already there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    libboost-thread-dev libboost-chrono-dev libboost-system-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # aravis reads the GenApi descriptions in the tests; its pkg-config file
    # names libusb-1.0, which libaravis-dev does not pull in.
    libxml2-dev libaravis-dev libusb-1.0-0-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
