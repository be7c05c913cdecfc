// Move-only handle on one device behind the module microcontroller (the ISP on
// the module's I2C bus, a memory section, the bootstrap registers). Device
// addresses are mapped into the microcontroller's CCI space through the device's
// windows; values travel big-endian; transfers are cut into chunks no longer than
// the device's limits and hold the channel's lock throughout.
#pragma once

#include <cstdint>
#include <memory>

#include "mcm/BusDeviceImplementation.h"

class BusDevice {
public:
    // Takes ownership of the implementation (made by an McmDevice factory).
    explicit BusDevice(std::unique_ptr<McmBusDeviceImplementation> implementation);
    BusDevice(BusDevice&& other) noexcept;
    BusDevice& operator=(BusDevice&& other) noexcept;
    BusDevice(const BusDevice&) = delete;
    BusDevice& operator=(const BusDevice&) = delete;
    virtual ~BusDevice();

    // Every operation throws std::runtime_error "BusDevice no longer exists." on a
    // moved-from handle, std::range_error before any transfer when the bytes do not
    // all lie in the window of their address, and the channel's exception when a
    // transfer fails (the channel is unlocked).
    virtual void Write8(std::uint16_t address, std::uint8_t value);
    virtual void Write16(std::uint16_t address, std::uint16_t value);
    virtual void Write32(std::uint16_t address, std::uint32_t value);
    virtual void Write64(std::uint16_t address, std::uint64_t value);
    // A read leaves *value unchanged when it fails; a null destination reads nothing.
    virtual void Read8(std::uint16_t address, std::uint8_t* value);
    virtual void Read16(std::uint16_t address, std::uint16_t* value);
    virtual void Read32(std::uint16_t address, std::uint32_t* value);
    virtual void Read64(std::uint16_t address, std::uint64_t* value);
    // Bytes as they lie in memory, within the window of the start address. A
    // length of 0 or below carries nothing.
    virtual void WriteBlock(std::uint16_t address, const void* data, std::int64_t length);
    virtual void ReadBlock(std::uint16_t address, void* data, std::int64_t length);

protected:
    McmBusDeviceImplementation& Implementation() const;

private:
    std::unique_ptr<McmBusDeviceImplementation> implementation_;
};
