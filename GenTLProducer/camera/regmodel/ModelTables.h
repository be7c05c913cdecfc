// Value tables and small helpers shared by the register model's units.
#pragma once

#include <cstdint>

namespace regmodel {

// PFNC codes of the PixelFormat enumeration, by entry index.
constexpr std::uint32_t kPixelFormatEntries = 25;
extern const std::uint32_t kPixelFormatCodes[kPixelFormatEntries];

// The pixel formats the model knows, by position.
struct PixelFormatPosition {
    std::uint32_t entry;  // PixelFormat entry index
    std::uint32_t pfnc;
    std::uint32_t pixelSize;  // PixelSize entry: Bpp8 0, Bpp10 1, Bpp12 2, Bpp16 3, Bpp24 4
    std::uint32_t dynamicRangeMax;
    std::uint32_t bitsPerPixel;
    bool enabled;  // by the build
};
constexpr std::uint32_t kPixelFormatPositions = 13;
extern const PixelFormatPosition kPixelFormats[kPixelFormatPositions];

// The index itself when its bit is set in mask, else the lowest index whose bit
// is set; unchanged when mask is empty.
std::uint32_t LowestAvailable(std::uint32_t index, std::uint32_t mask);

inline std::uint32_t RoundDown(std::uint32_t value, std::uint32_t step) {
    return step == 0 ? value : value - value % step;
}

// Width minimum and the offsets' increment of the image format.
constexpr std::uint32_t kWidthMin = 96;
constexpr std::uint32_t kOffsetIncrement = 8;

// Lower limit of the gain register (factor 1 in units of 1/256) and the limits
// of the balance-ratio registers (units of 1/4096).
constexpr std::uint32_t kGainMin = 256;
constexpr std::uint32_t kBalanceRatioMin = 4096;
constexpr std::uint32_t kBalanceRatioMax = 32767;

// The offset that centres an image of this size on the sensor, on the offsets' increment.
inline std::uint32_t CentredOffset(std::uint32_t sensorSize, std::uint32_t size) {
    return RoundDown((sensorSize - size) / 2, kOffsetIncrement);
}

}  // namespace regmodel
