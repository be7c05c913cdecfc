#!/usr/bin/env bash
# Builds the producers, the simulated camera and the demo consumer, then runs the
# demo (examples/xolm_demo.cpp) on XolmProducerBrixmo.cti against the simulated
# camera, preloaded into the demo process:
#   scripts/demo.sh [frames]          (default 10 frames)
# SIMCAM_CAMERAS (a Brixmo camera among them, the one the demo opens),
# SIMCAM_FRAME_RATE and the GENTL_TRACE_* settings pass through;
# JOBS limits the parallel build jobs (default: the number of CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build-demo
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXOLM_SANITIZE= \
    -DXOLM_BUILD_TESTS=OFF -DXOLM_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"

find_built() {
    local file
    file=$(find "$PWD/$dir" -name "$1" -type f -print -quit)
    if [ -z "$file" ]; then
        echo "$1 was not built" >&2
        exit 1
    fi
    echo "$file"
}
producer=$(find_built XolmProducerBrixmo.cti)
find_built XolmProducerPlomvex.cti >/dev/null
preload=$(find_built libsimcam_preload.so)
demo=$(find_built xolm_demo)

echo "Running $demo on $producer with the simulated camera"
LD_PRELOAD="$preload" "$demo" "$producer" "${1:-10}"
