// Configures the nodes of the simulated camera from SIMCAM_CAMERAS when the library
// that carries it loads: libsimcam_preload.so, or a simulation variant of a producer.
#include <cstdio>
#include <cstdlib>

#include "simcam/Simcam.h"

namespace {

__attribute__((constructor)) void ConfigureSimulatedCameras() {
    const char* text = std::getenv("SIMCAM_CAMERAS");
    if (!simcam::ConfigureFromText(text != nullptr ? text : "Brixmo,Plomvex")) {
        std::fprintf(stderr, "simcam: ignoring malformed SIMCAM_CAMERAS value '%s'\n", text);
    }
}

}  // namespace
