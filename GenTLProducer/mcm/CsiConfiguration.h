// The MIPI CSI-2 link configuration the camera driver reports.
#pragma once

#include <cstdint>

namespace mcm {

struct CsiConfiguration {
    std::uint64_t LaneDataRate = 0;                 // bit/s per lane: twice the driver's link frequency
    std::uint32_t LaneCount = 0;                    // 1 to 4 when valid
    std::uint8_t LaneAssignment[4] = {0, 0, 0, 0};  // driver's lane-assignment bytes, lane 0 first
};

}  // namespace mcm
