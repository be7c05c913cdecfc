// Boolean register nodes: a 4-byte image holding 0 or 1.
#pragma once

#include "camera/regmodel/RegisterBase.h"

class BoolRORegister : public RegisterBase {
public:
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override { return 4; }
    virtual void Get(bool* value) = 0;
};

class BoolRWRegister : public BoolRORegister {
public:
    // Any nonzero image is true.
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    virtual void Set(const bool* value) = 0;
};
