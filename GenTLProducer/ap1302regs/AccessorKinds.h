// Value kinds of the AP1302 register accessors and the C++ types they exchange.
#pragma once

#include <cstdint>
#include <type_traits>

namespace ap1302regs {

// U: unsigned integer, B: one-bit bool, UF/SF: unsigned/signed fixed point.
enum class Kind { U, B, UF, SF };
// R: getter only; RW: getter and range-checked setter; RWU: setter without
// range check (signed fixed-point whole 32-bit registers).
enum class Access { R, RW, RWU };

template <int Width, int Hi, int Lo>
inline constexpr bool kWhole32 = Width == 32 && Hi == 31 && Lo == 0;

// Getter result and setter argument: int for unsigned integers (whole 16-bit
// registers and fields), uint32_t for whole 32-bit registers, bool, double.
template <int Width, int Hi, int Lo, Kind K>
using Value = std::conditional_t<
    K == Kind::B, bool,
    std::conditional_t<K == Kind::U, std::conditional_t<kWhole32<Width, Hi, Lo>, std::uint32_t, int>, double>>;

}  // namespace ap1302regs
