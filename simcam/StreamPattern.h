// The image content of simulated frames. The sensor image: the frame's sequence
// number in the first four bytes (little-endian), then a byte per position that
// encodes row, column and sequence, so that a test can tell a frame, a shifted copy
// and stale data apart. Behind the ISP the positions are those on the sensor, so
// the image follows the ISP's window; its test patterns are still images of their
// own, also drawn in sensor positions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "simcam/IspOutput.h"

namespace simcam {

constexpr std::size_t kPatternHeaderBytes = 4;

// Byte `col` of sensor line `row` of the sensor image.
inline std::uint8_t SensorByte(std::uint32_t sequence, std::size_t row, std::size_t col) {
    return static_cast<std::uint8_t>(row * 7 + col * 3 + sequence);
}

inline std::uint8_t PatternByte(std::uint32_t sequence, std::size_t offset, std::uint32_t bytesPerLine) {
    const std::size_t row = bytesPerLine ? offset / bytesPerLine : 0;
    const std::size_t col = bytesPerLine ? offset % bytesPerLine : offset;
    return SensorByte(sequence, row, col);
}

inline void RenderPattern(std::uint8_t* data, std::size_t length, std::uint32_t bytesPerLine, std::uint32_t sequence) {
    const std::size_t line = bytesPerLine ? bytesPerLine : length;
    for (std::size_t start = 0; start < length; start += line) {
        const std::size_t end = start + line < length ? start + line : length;
        std::uint8_t value = PatternByte(sequence, start, bytesPerLine);
        for (std::size_t i = start; i < end; ++i, value += 3) {
            data[i] = value;
        }
    }
    for (std::size_t i = 0; i < kPatternHeaderBytes && i < length; ++i) {
        data[i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    }
}

// The sequence number a rendered frame carries.
inline std::uint32_t PatternSequence(const std::uint8_t* data) {
    return data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

// Offset of the first byte that differs from the frame `sequence` would render,
// or `length` when all match.
inline std::size_t FirstPatternMismatch(const std::uint8_t* data, std::size_t length, std::uint32_t bytesPerLine,
                                        std::uint32_t sequence) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t expected = i < kPatternHeaderBytes ? static_cast<std::uint8_t>(sequence >> (8 * i))
                                                              : PatternByte(sequence, i, bytesPerLine);
        if (data[i] != expected) {
            return i;
        }
    }
    return length;
}

// Byte `k` of the pixel at sensor position (x, y) of the test pattern isp.testPattern.
inline std::uint8_t TestPatternByte(const IspOutput& isp, std::uint32_t x, std::uint32_t y, std::uint32_t k) {
    const std::uint32_t width = isp.sensorWidth ? isp.sensorWidth : 1;
    const std::uint32_t height = isp.sensorHeight ? isp.sensorHeight : 1;
    switch (isp.testPattern) {
        case 1: {  // solid colour per Bayer position, high byte first
            const std::uint16_t color = isp.testColors[(y & 1) * 2 + (x & 1)];
            return static_cast<std::uint8_t>(k == 0 ? color >> 8 : color);
        }
        case 3:  // eight vertical bars
            return static_cast<std::uint8_t>(std::uint64_t{x} * 8 / width * 0x24 + k);
        case 4:  // a gradient from the top line to the bottom one
            return static_cast<std::uint8_t>(std::uint64_t{y} * 256 / height + k);
        case 10:  // a checkerboard of 32-pixel squares
            return static_cast<std::uint8_t>((((x >> 5) ^ (y >> 5)) & 1 ? 0xE0 : 0x20) + k);
        default:
            return static_cast<std::uint8_t>(x * isp.testPattern + y * 3 + k);
    }
}

// Byte `k` of output pixel (px, row) of what the ISP sends for frame `sequence`
// with `bytesPerPixel` bytes per pixel (the four header bytes aside).
inline std::uint8_t IspPixelByte(const IspOutput& isp, std::uint32_t bytesPerPixel, std::uint32_t sequence,
                                 std::uint32_t px, std::uint32_t row, std::uint32_t k) {
    const std::uint32_t spanX = isp.windowWidth ? isp.windowWidth : isp.width;
    const std::uint32_t spanY = isp.windowHeight ? isp.windowHeight : isp.height;
    const auto x = static_cast<std::uint32_t>(isp.windowX + std::uint64_t{px} * spanX / (isp.width ? isp.width : 1));
    const auto y = static_cast<std::uint32_t>(isp.windowY + std::uint64_t{row} * spanY / (isp.height ? isp.height : 1));
    if (isp.testPattern != 0) {
        return TestPatternByte(isp, x, y, k);
    }
    return SensorByte(sequence, y, std::size_t{x} * bytesPerPixel + k);
}

// Renders the first `length` bytes of the ISP's frame `sequence`: lines of
// isp.width pixels of `bytesPerPixel` bytes. The sensor image carries the sequence
// number in its first four bytes; the test patterns do not.
inline void RenderIspFrame(std::uint8_t* data, std::size_t length, const IspOutput& isp, std::uint32_t bytesPerPixel,
                           std::uint32_t sequence) {
    const std::size_t line = std::size_t{isp.width} * bytesPerPixel;
    if (line == 0) {
        return;
    }
    const bool unscaled = (isp.windowWidth == 0 || isp.windowWidth == isp.width) &&
                          (isp.windowHeight == 0 || isp.windowHeight == isp.height);
    for (std::uint32_t row = 0; row < isp.height && row * line < length; ++row) {
        std::uint8_t* out = data + row * line;
        const std::size_t end = std::min(line, length - row * line);
        if (unscaled && isp.testPattern == 0) {
            // The common case, one step per byte.
            std::uint8_t value = SensorByte(sequence, isp.windowY + row, std::size_t{isp.windowX} * bytesPerPixel);
            for (std::size_t i = 0; i < end; ++i, value += 3) {
                out[i] = value;
            }
            continue;
        }
        for (std::size_t i = 0; i < end; ++i) {
            out[i] = IspPixelByte(isp, bytesPerPixel, sequence, static_cast<std::uint32_t>(i / bytesPerPixel), row,
                                  static_cast<std::uint32_t>(i % bytesPerPixel));
        }
    }
    if (isp.testPattern == 0) {
        for (std::size_t i = 0; i < kPatternHeaderBytes && i < length; ++i) {
            data[i] = static_cast<std::uint8_t>(sequence >> (8 * i));
        }
    }
}

}  // namespace simcam
