/*
 * Brixmo values for Model.h; kGainMax 12800 is a gain factor of 50 at 256 per unit, and the
 * exposure ceiling is 1.4 s.
 */
#include "models/Model.h"

namespace model {

const char* const kModelName = "Brixmo";
const std::uint32_t kSensorWidth = 2592;
const std::uint32_t kSensorHeight = 1944;
const std::uint32_t kHeightMin = 104;
const std::uint32_t kExposureTimeMin = 43;
const std::uint32_t kExposureTimeMax = 1400000;
const std::uint32_t kGainMax = 12800;

}  // namespace model
