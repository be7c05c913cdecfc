#!/usr/bin/env bash
# Builds the producers, the simulated camera and the tests, and runs the tests:
#   1. a normal optimised build (also builds the benchmarks and the demo),
#   2. an AddressSanitizer + UBSan build running every test,
#   3. a ThreadSanitizer build running the tests that exercise threads,
#   4. on a host that is not arm64, a cross build for arm64
#      (cmake/toolchains/aarch64-linux-gnu.cmake) running the tests that load the
#      producer files, the demo on both models and the end-to-end tests under
#      qemu-aarch64; on an arm64 host the builds above are the boards' own.
# Usage: scripts/test.sh [normal|asan|tsan|arm64]...
#   (default: normal asan tsan, and arm64 on a host that is not arm64)
set -euo pipefail
cd "$(dirname "$0")/.."

case "$(uname -m)" in
    aarch64 | arm64) arm64_host=1 ;;
    *) arm64_host=0 ;;
esac

configs=("$@")
if [ ${#configs[@]} -eq 0 ]; then
    configs=(normal asan tsan)
    [ "$arm64_host" -eq 1 ] || configs+=(arm64)
fi
extras=()
for c in "${configs[@]}"; do
    if [ "$c" = arm64 ]; then
        if [ "$arm64_host" -eq 1 ]; then
            echo "arm64: this host is arm64, the normal configurations build and test natively" >&2
            exit 2
        fi
        extras=(arm64)
    fi
done
scripts/install-deps.sh "${extras[@]}"

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# run <build dir> <sanitizers> <target> <ctest label> [cmake options...]
run() {
    local dir=$1 sanitize=$2 target=$3 label=$4
    shift 4
    # Tests on, whatever an earlier configure of the folder chose; a run that
    # finds no test fails.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXOLM_SANITIZE="$sanitize" \
        -DXOLM_BUILD_TESTS=ON -DXOLM_TESTS=all $([ -n "$sanitize" ] && echo -DXOLM_BUILD_BENCH=OFF) "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" ${target:+--target "$target"}
    (cd "$dir" && ctest -j "$jobs" --timeout 300 --no-tests=error ${label:+-L "$label"})
}

for c in "${configs[@]}"; do
    case "$c" in
        normal) run build "" "" "" ;;
        asan) run build-asan "address,undefined" "" "" ;;
        tsan) run build-tsan "thread" tsan_tests tsan ;;
        arm64)
            # The toolchain file counts on the first configure only.
            toolchain=()
            [ -f build-arm64/CMakeCache.txt ] ||
                toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake)
            run build-arm64 "" "" "" "${toolchain[@]}" -DXOLM_BUILD_BENCH=OFF -DXOLM_TESTS=e2e
            ;;
        *) echo "unknown configuration: $c" >&2; exit 2 ;;
    esac
done
