// Per-model build constants. The model-neutral code refers to these symbols;
// each producer links exactly one model unit (models/<model>/) that defines them.
#pragma once

#include <cstdint>

namespace model {

// The camera model name the deliverable serves ("Brixmo" or "Plomvex"). Discovery
// reports only capture nodes whose driver reports exactly this name.
extern const char* const kModelName;

// Sensor size in pixels.
extern const std::uint32_t kSensorWidth;
extern const std::uint32_t kSensorHeight;

// Feature limits of the camera register model.
extern const std::uint32_t kHeightMin;
extern const std::uint32_t kExposureTimeMin;  // microseconds
extern const std::uint32_t kExposureTimeMax;  // microseconds
extern const std::uint32_t kGainMax;          // gain register value, factor x 256

}  // namespace model
