// How a register map answers gaps and translates its nodes' status codes into
// GenCP status codes.
#pragma once

#include <cstdint>

class IRegisterMapConfig {
public:
    virtual ~IRegisterMapConfig() = default;
    virtual std::uint16_t GapReadStatus() = 0;
    virtual std::uint16_t GapWriteStatus() = 0;
    // Statuses that are not node codes ((status & 0x6000) != 0x6000: success and
    // GenCP codes from a nested map) pass unchanged.
    virtual std::uint16_t TranslateStatus(std::uint16_t status) = 0;
};

// The root map's policy: gaps read as zeros and swallow writes; a register that
// is not implemented or not readable reads as zeros.
class DefaultRegisterConfig : public IRegisterMapConfig {
public:
    std::uint16_t GapReadStatus() override { return 0; }
    std::uint16_t GapWriteStatus() override { return 0; }
    std::uint16_t TranslateStatus(std::uint16_t status) override;

    // The process-wide instance used by maps given no configuration.
    static DefaultRegisterConfig& Instance();
};

// The bootstrap map's policy: every gap and every node failure is an error.
class BootstrapRegisterConfig : public IRegisterMapConfig {
public:
    std::uint16_t GapReadStatus() override;
    std::uint16_t GapWriteStatus() override;
    std::uint16_t TranslateStatus(std::uint16_t status) override;
};
