// The AP1302 ISP's register bus, as the register accessors take it.
#pragma once

#include <utility>

#include "mcm/BusDevice.h"

// Owns the ISP's BusDevice (the I2C device at 0x3C behind the module
// microcontroller). No state besides the handle: no cache, no lock.
class IspSensor {
public:
    // Takes over the handle; the source is left empty.
    explicit IspSensor(BusDevice&& busDevice) : busDevice_(std::move(busDevice)) {}

    IspSensor(IspSensor&&) = default;
    IspSensor& operator=(IspSensor&&) = default;
    IspSensor(const IspSensor&) = delete;
    IspSensor& operator=(const IspSensor&) = delete;

    // The wrapped handle, for transfers outside the register map (firmware
    // upload in blocks, the advanced register window).
    BusDevice& GetBusDevice() { return busDevice_; }

private:
    BusDevice busDevice_;
};
