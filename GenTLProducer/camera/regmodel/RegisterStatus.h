// Status codes of register nodes and the GenCP codes register maps turn them into.
#pragma once

#include <cstdint>

namespace RegisterStatus {

constexpr std::uint16_t kSuccess = 0;

// Node codes.
constexpr std::uint16_t kNotImplemented = 0xE001;
constexpr std::uint16_t kNotWritable = 0xE002;   // not available for writing
constexpr std::uint16_t kNotReadable = 0xE003;   // not available for reading
constexpr std::uint16_t kWriteProtect = 0xE004;  // read-only node, header, or write-locked
constexpr std::uint16_t kReadLocked = 0xE005;
constexpr std::uint16_t kInvalidValue = 0xE006;

// GenCP status codes.
constexpr std::uint16_t kGenCpInvalidParameter = 0x8002;
constexpr std::uint16_t kGenCpInvalidAddress = 0x8003;
constexpr std::uint16_t kGenCpWriteProtect = 0x8004;
constexpr std::uint16_t kGenCpAccessDenied = 0x8006;

}  // namespace RegisterStatus
