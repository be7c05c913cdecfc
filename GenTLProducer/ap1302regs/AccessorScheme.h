// The accessor logic shared by every AP1302 register accessor: one template
// instantiation per distinct (width, bits, kind, fraction bits, access); the
// named accessors of the catalogue are thin functions calling these.
#pragma once

#include <cstdint>

#include "ap1302regs/AccessorKinds.h"
#include "ap1302regs/IspSensor.h"

namespace ap1302regs {

// Rounds half away from zero in plain double arithmetic (x + 0.5 or x - 0.5,
// then truncation), saturating at the int32 limits; NaN gives 0.
std::int32_t RoundHalfAway(double x);
// The same, saturating at the int64 limits (unsigned fixed-point whole 32-bit
// registers, whose raw range exceeds int32).
std::int64_t RoundHalfAway64(double x);

// Throw std::range_error "<name>: Value <value> outside range <lo>...<hi>.".
[[noreturn]] void ThrowRangeError(const char* name, long long value, long long lo, long long hi);
[[noreturn]] void ThrowRangeError(const char* name, double value, double lo, double hi);

namespace detail {

inline std::uint32_t ReadWord(IspSensor& isp, std::uint16_t address, bool wide) {
    if (wide) {
        std::uint32_t word = 0;
        isp.GetBusDevice().Read32(address, &word);
        return word;
    }
    std::uint16_t word = 0;
    isp.GetBusDevice().Read16(address, &word);
    return word;
}

inline void WriteWord(IspSensor& isp, std::uint16_t address, bool wide, std::uint32_t word) {
    if (wide) {
        isp.GetBusDevice().Write32(address, word);
    } else {
        isp.GetBusDevice().Write16(address, static_cast<std::uint16_t>(word));
    }
}

// Read-modify-write of the bits given by mask; the other bits are written
// back as read.
inline void WriteField(IspSensor& isp, std::uint16_t address, bool wide, std::uint32_t mask, std::uint32_t bits) {
    const std::uint32_t word = ReadWord(isp, address, wide);
    WriteWord(isp, address, wide, (word & ~mask) | (bits & mask));
}

template <int Width, int Hi, int Lo>
struct Field {
    static_assert(Width == 16 || Width == 32, "AP1302 registers are 16 or 32 bits wide");
    static_assert(0 <= Lo && Lo <= Hi && Hi < Width, "bit range outside the register");
    static constexpr int kBits = Hi - Lo + 1;
    static constexpr bool kWide = Width == 32;
    static constexpr bool kWhole = kBits == Width;
    static constexpr std::uint64_t kRawMax = (std::uint64_t{1} << kBits) - 1;
    static constexpr std::uint32_t kMask = static_cast<std::uint32_t>(kRawMax << Lo);

    // Writes `bits` (already shifted into place): a whole register directly, a
    // field by read-modify-write.
    static void Store(IspSensor& isp, std::uint16_t address, std::uint32_t bits) {
        if (kWhole) {
            WriteWord(isp, address, kWide, bits);
        } else {
            WriteField(isp, address, kWide, kMask, bits);
        }
    }
};

template <int Width, int Hi, int Lo, Kind K, int F>
Value<Width, Hi, Lo, K> Get(IspSensor& isp, std::uint16_t address) {
    using Fd = Field<Width, Hi, Lo>;
    const std::uint64_t raw = (std::uint64_t{ReadWord(isp, address, Fd::kWide)} >> Lo) & Fd::kRawMax;
    if constexpr (K == Kind::B) {
        static_assert(Fd::kBits == 1 && F == 0, "a bool is one bit");
        return raw != 0;
    } else if constexpr (K == Kind::U) {
        static_assert(F == 0, "integers have no fraction bits");
        return static_cast<Value<Width, Hi, Lo, K>>(raw);
    } else {
        static_assert(0 <= F && F <= 32, "fraction bits out of range");
        auto value = static_cast<std::int64_t>(raw);
        if (K == Kind::SF && (raw >> (Fd::kBits - 1)) != 0) {
            value -= std::int64_t{1} << Fd::kBits;
        }
        return static_cast<double>(value) / static_cast<double>(std::uint64_t{1} << F);
    }
}

template <int Width, int Hi, int Lo, Kind K, int F, Access A>
void Set(IspSensor& isp, std::uint16_t address, const char* name, Value<Width, Hi, Lo, K> value) {
    using Fd = Field<Width, Hi, Lo>;
    static_assert(A != Access::R, "read-only accessors have no setter");
    if constexpr (K == Kind::B) {
        Fd::Store(isp, address, value ? Fd::kMask : 0u);
    } else if constexpr (K == Kind::U) {
        if constexpr (kWhole32<Width, Hi, Lo>) {
            // Every 32-bit value is a valid whole 32-bit register.
            WriteWord(isp, address, true, value);
        } else {
            static_assert(Fd::kBits < 32, "int holds the field");
            if (A == Access::RW && (value < 0 || static_cast<std::uint64_t>(value) > Fd::kRawMax)) {
                ThrowRangeError(name, value, 0, static_cast<long long>(Fd::kRawMax));
            }
            Fd::Store(isp, address, static_cast<std::uint32_t>(value) << Lo);
        }
    } else {
        constexpr double kScale = static_cast<double>(std::uint64_t{1} << F);
        constexpr bool kSigned = K == Kind::SF;
        constexpr long long kLo = kSigned ? -(1LL << (Fd::kBits - 1)) : 0;
        constexpr long long kHi = kSigned ? (1LL << (Fd::kBits - 1)) - 1 : static_cast<long long>(Fd::kRawMax);
        // Unsigned whole 32-bit registers exceed the int32 range: round through 64 bits.
        constexpr bool kRound64 = !kSigned && Fd::kWide && Fd::kWhole;
        const double scaled = value * kScale;
        const long long raw = kRound64 ? RoundHalfAway64(scaled) : RoundHalfAway(scaled);
        if (A == Access::RW && (raw < kLo || raw > kHi)) {
            if (F == 0) {
                ThrowRangeError(name, raw, kLo, kHi);
            }
            ThrowRangeError(name, static_cast<double>(raw) / kScale, static_cast<double>(kLo) / kScale,
                            static_cast<double>(kHi) / kScale);
        }
        Fd::Store(isp, address, static_cast<std::uint32_t>(static_cast<std::uint64_t>(raw) << Lo));
    }
}

}  // namespace detail
}  // namespace ap1302regs

// Definitions of the named accessors, for the units that expand a catalogue.
#define AP1302_DEFINE_SETTER(NAME, ADDR, WIDTH, HI, LO, KIND, F, ACCESS)                                     \
    void set_##NAME(IspSensor& isp, ::ap1302regs::Value<WIDTH, HI, LO, ::ap1302regs::Kind::KIND> value) {    \
        ::ap1302regs::detail::Set<WIDTH, HI, LO, ::ap1302regs::Kind::KIND, F, ::ap1302regs::Access::ACCESS>( \
            isp, ADDR, #NAME, value);                                                                        \
    }
#define AP1302_DEFINE_SETTER_R(NAME, ADDR, WIDTH, HI, LO, KIND, F)
#define AP1302_DEFINE_SETTER_RW(NAME, ADDR, WIDTH, HI, LO, KIND, F) \
    AP1302_DEFINE_SETTER(NAME, ADDR, WIDTH, HI, LO, KIND, F, RW)
#define AP1302_DEFINE_SETTER_RWU(NAME, ADDR, WIDTH, HI, LO, KIND, F) \
    AP1302_DEFINE_SETTER(NAME, ADDR, WIDTH, HI, LO, KIND, F, RWU)
#define AP1302_DEFINE_ACCESSOR(NAME, ADDR, WIDTH, HI, LO, KIND, F, ACCESS)                       \
    ::ap1302regs::Value<WIDTH, HI, LO, ::ap1302regs::Kind::KIND> get_##NAME(IspSensor& isp) {    \
        return ::ap1302regs::detail::Get<WIDTH, HI, LO, ::ap1302regs::Kind::KIND, F>(isp, ADDR); \
    }                                                                                            \
    AP1302_DEFINE_SETTER_##ACCESS(NAME, ADDR, WIDTH, HI, LO, KIND, F)
