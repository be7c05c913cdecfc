/*
 * Plomvex values for Model.h; kGainMax 11520 is a gain factor of 45 at 256 per unit, and the
 * exposure ceiling is 2.3 s.
 */
#include "models/Model.h"

namespace model {

const char* const kModelName = "Plomvex";
const std::uint32_t kSensorWidth = 4208;
const std::uint32_t kSensorHeight = 3120;
const std::uint32_t kHeightMin = 64;
const std::uint32_t kExposureTimeMin = 68;
const std::uint32_t kExposureTimeMax = 2300000;
const std::uint32_t kGainMax = 11520;

}  // namespace model
