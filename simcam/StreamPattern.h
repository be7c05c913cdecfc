// The image content of simulated frames: the frame's sequence number in the first
// four bytes (little-endian), then a byte per position that encodes row, column
// and sequence, so that a test can tell a frame, a shifted copy and stale data apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam {

constexpr std::size_t kPatternHeaderBytes = 4;

inline std::uint8_t PatternByte(std::uint32_t sequence, std::size_t offset, std::uint32_t bytesPerLine) {
    const std::size_t row = bytesPerLine ? offset / bytesPerLine : 0;
    const std::size_t col = bytesPerLine ? offset % bytesPerLine : offset;
    return static_cast<std::uint8_t>(row * 7 + col * 3 + sequence);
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

}  // namespace simcam
