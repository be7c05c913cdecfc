// Configures the nodes of the simulated camera from SIMCAM_CAMERAS when the library
// that carries it loads: libsimcam_preload.so, or a simulation variant of a producer.
// A value with a bad entry gives no camera; each bad entry is reported on standard
// error, a good value prints nothing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simcam/Simcam.h"

namespace {

__attribute__((constructor)) void ConfigureSimulatedCameras() {
    const char* set = std::getenv("SIMCAM_CAMERAS");
    const char* text = set != nullptr ? set : "Brixmo,Plomvex";
    const std::vector<std::string> problems = simcam::ConfigureFromText(text);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "simcam: SIMCAM_CAMERAS %s\n", problem.c_str());
    }
    if (!problems.empty()) {
        std::fprintf(stderr, "simcam: ignoring SIMCAM_CAMERAS value '%s': no simulated camera\n", text);
    }
}

}  // namespace
