/*
 * Unsigned 32-bit rounding and scaling helpers; each returns the input or 0 instead of dividing by
 * zero.
 */
#include "v4lx/AlignUp.h"

namespace V4lX {

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
    if (alignment == 0 || value % alignment == 0) {
        return value;
    }
    // Example: value 10, alignment 4 gives 10 + 4 - 2 = 12.
    return value + alignment - value % alignment;
}

std::uint32_t MulDiv(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (c == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) * b / c);
}

std::uint32_t MulDivRoundUp(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (c == 0) {
        return 0;
    }
    // Adding c - 1 before dividing rounds up: 7 * 3 = 21, then (21 + 4) / 5 = 5.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(a) * b + (c - 1)) / c);
}

std::uint32_t DivRoundUp(std::uint32_t a, std::uint32_t b) {
    if (b == 0) {
        return 0;
    }
    return (a + (b - 1)) / b;
}

}  // namespace V4lX
