// Integer helpers of the capture library.
#pragma once

#include <cstdint>

namespace V4lX {

// `value` rounded up to a multiple of `alignment` in 32-bit arithmetic (the sum
// wraps). An alignment of 0 returns the value unchanged.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment);

// a * b / c computed in 64 bits; 0 when c is 0.
std::uint32_t MulDiv(std::uint32_t a, std::uint32_t b, std::uint32_t c);
// The same quotient rounded up.
std::uint32_t MulDivRoundUp(std::uint32_t a, std::uint32_t b, std::uint32_t c);
// a / b rounded up, in 32 bits; 0 when b is 0.
std::uint32_t DivRoundUp(std::uint32_t a, std::uint32_t b);

}  // namespace V4lX

using V4lX::AlignUp;
