/*
 * Plomvex ISP startup constants; the physical size equals the sensor size in Model.cpp, and the
 * HINF control value 20 is written.
 */
#include "cameramodule/IspStartupValues.h"

namespace model {

const std::uint32_t kIspPhysicalWidth = 4208;
const std::uint32_t kIspPhysicalHeight = 3120;
const double kIspPreviewMaxFps = 60.0;
const std::uint16_t kIspPreviewSensorMode = 0;
const bool kIspWritesHinfCtrl = true;
const std::uint16_t kIspPreviewHinfCtrl = 20;

}  // namespace model
