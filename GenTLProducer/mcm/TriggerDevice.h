// Handle on the microcontroller's trigger section (section type 7). Device
// addresses are offsets from the section's start; values are big-endian.
#pragma once

#include <cstdint>
#include <memory>

#include "mcm/BusDeviceImplementation.h"

template <class Connection>
class TriggerDeviceImplementation : public BusDeviceImplementation<Connection> {
public:
    using BusDeviceImplementation<Connection>::BusDeviceImplementation;
};

using McmTriggerDeviceImplementation = TriggerDeviceImplementation<McmConnection>;

class TriggerDevice {
public:
    explicit TriggerDevice(std::unique_ptr<McmTriggerDeviceImplementation> implementation);
    TriggerDevice(TriggerDevice&& other) noexcept;
    TriggerDevice& operator=(TriggerDevice&& other) noexcept;
    TriggerDevice(const TriggerDevice&) = delete;
    TriggerDevice& operator=(const TriggerDevice&) = delete;
    ~TriggerDevice();

    // Each throws std::runtime_error "TriggerDevice no longer exists." on a moved-from
    // handle, the mapping's range error for an offset past the section, and the
    // channel's exception when the transfer fails.
    std::uint16_t GetField6();
    void SetField6(std::uint16_t value);
    std::uint32_t GetField8();
    void SetField8(std::uint32_t value);
    std::uint32_t GetField12();
    void SetField12(std::uint32_t value);
    std::uint32_t GetField16();
    void SetField16(std::uint32_t value);
    bool IsField20Set();  // true only when the register holds exactly 1
    void SetField20(bool value);
    std::uint16_t GetField22();
    void SetField22(std::uint16_t value);
    std::uint32_t GetField24();
    void SetField24(std::uint32_t value);
    std::uint16_t GetField28();  // read-only register

private:
    McmTriggerDeviceImplementation& Implementation() const;

    std::unique_ptr<McmTriggerDeviceImplementation> implementation_;
};
