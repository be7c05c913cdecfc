# Cross build for 32-bit x86 with Debian's cross toolchain (g++-i686-linux-gnu)
# and the target's libraries from Debian's i386 packages (multiarch, e.g.
# libboost-thread-dev:i386):
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
# Build-time tools are built for the build machine (see models/tools). An x86-64
# kernel built with 32-bit support (IA32 emulation) runs the target programs (the
# tests) directly; without it they cannot run on the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
