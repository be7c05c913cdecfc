// Read-only 64-bit register node: an 8-byte little-endian image.
#pragma once

#include "camera/regmodel/RegisterBase.h"

class Uint64RORegister : public RegisterBase {
public:
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override { return 8; }
    virtual void Get(std::uint64_t* value) = 0;
};
