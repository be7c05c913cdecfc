// Per-model ISP values of the camera module; each model unit (models/<model>/)
// defines them.
#pragma once

#include <cstdint>

namespace model {

// Physical sensor size in pixels (the ISP's SENSOR_WIDTH_PHY, SENSOR_HEIGHT_PHY).
extern const std::uint32_t kIspPhysicalWidth;
extern const std::uint32_t kIspPhysicalHeight;
// Written at start-up: PREVIEW_MAX_FPS (frames per second), PREVIEW_SENSOR_MODE,
// and PREVIEW_HINF_CTRL when kIspWritesHinfCtrl is set.
extern const double kIspPreviewMaxFps;
extern const std::uint16_t kIspPreviewSensorMode;
extern const bool kIspWritesHinfCtrl;
extern const std::uint16_t kIspPreviewHinfCtrl;

}  // namespace model
