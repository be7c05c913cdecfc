// One register node of the remote device's register tree. Offsets and lengths
// are relative to the node's start; a register map never passes a range that
// ends beyond GetSize().
#pragma once

#include <cstdint>

class IRegister {
public:
    virtual ~IRegister() = default;
    // Both return 0 on success or a 16-bit status (RegisterStatus.h).
    virtual std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) = 0;
    virtual std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) = 0;
    // Size of the register's byte image.
    virtual std::uint32_t GetSize() = 0;
};
