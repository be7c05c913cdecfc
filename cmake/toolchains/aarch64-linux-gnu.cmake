# Cross build for 64-bit ARM boards with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and the target's libraries from Debian's arm64 packages
# (multiarch, e.g. libboost-thread-dev:arm64):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# Build-time tools are built for the build machine (see models/tools). When
# qemu-user is installed, target programs (the tests) run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target programs find their loader and libraries where multiarch puts them
# (/lib/ld-linux-aarch64.so.1, /lib/aarch64-linux-gnu), the C library included:
# no library prefix, which would pair the cross toolchain's loader with the
# target's C library of another release.
find_program(XOLM_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(XOLM_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${XOLM_QEMU_AARCH64})
endif()
