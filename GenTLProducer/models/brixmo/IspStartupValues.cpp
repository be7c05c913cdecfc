/*
 * Brixmo ISP startup constants; the physical size is 8 by 8 pixels larger than the sensor size in
 * Model.cpp, and no HINF control value is written.
 */
#include "cameramodule/IspStartupValues.h"

namespace model {

const std::uint32_t kIspPhysicalWidth = 2600;
const std::uint32_t kIspPhysicalHeight = 1952;
const double kIspPreviewMaxFps = 90.0;
const std::uint16_t kIspPreviewSensorMode = 1;
const bool kIspWritesHinfCtrl = false;
const std::uint16_t kIspPreviewHinfCtrl = 0;

}  // namespace model
