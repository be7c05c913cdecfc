#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: does
# nothing when everything is already there.
#   scripts/install-deps.sh [arm64]
# arm64 adds what the arm64 cross build and its tests need: Debian's cross
# toolchain, the target's libraries through multiarch and qemu-user.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    libboost-thread-dev libboost-chrono-dev libboost-system-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # aravis reads the GenApi descriptions in the tests; its pkg-config file
    # names libusb-1.0, which libaravis-dev does not pull in.
    libxml2-dev libaravis-dev libusb-1.0-0-dev
)

foreign_arch=""
for extra in "$@"; do
    case "$extra" in
        arm64)
            foreign_arch=arm64
            packages+=(
                g++-aarch64-linux-gnu qemu-user-static
                libboost-thread-dev:arm64 libboost-chrono-dev:arm64 libboost-system-dev:arm64
                libgtest-dev:arm64 libgmock-dev:arm64
            )
            ;;
        *) echo "unknown extra: $extra" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ -n "$foreign_arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign_arch"; then
    $SUDO dpkg --add-architecture "$foreign_arch"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
