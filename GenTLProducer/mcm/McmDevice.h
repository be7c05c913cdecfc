// Handle on the camera module's microcontroller (the MCM). Construction finds the
// microcontroller's register block (at the address held in bootstrap register
// 0x1D8), requires module interface version 2.x, and reads the transfer limits and
// the firmware version. Its factories make handles on the devices behind it, found
// anew in the microcontroller's section table at each call; those handles share
// the channel and outlive the McmDevice if kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mcm/AbrmDevice.h"
#include "mcm/BusDevice.h"
#include "mcm/IMcmBridge.h"
#include "mcm/TriggerDevice.h"

class McmDeviceImplementation;

class McmDevice {
public:
    // Throws the channel's or the mapping's exception when the block cannot be read,
    // and std::runtime_error "XOLM version mismatch, expected 2.0, connected: M.m"
    // for a module interface major other than 2.
    explicit McmDevice(std::shared_ptr<IMcmBridge> channel);
    McmDevice(McmDevice&& other) noexcept;
    McmDevice& operator=(McmDevice&& other) noexcept;
    McmDevice(const McmDevice&) = delete;
    McmDevice& operator=(const McmDevice&) = delete;
    virtual ~McmDevice();

    // All operations throw std::runtime_error "McmDevice no longer exists." on a
    // moved-from handle.
    std::string GetFirmwareVersion() const;
    void Reset();  // writes 1 to the reset register

    AbrmDevice CreateAbrmDevice();
    // The index-th (from 0) memory section (type 0).
    BusDevice CreateSectionDevice(std::uint32_t index);
    // The I2C device with that slave address (type 6), e.g. 0x3C for the ISP.
    BusDevice CreateI2cDevice(std::uint16_t slaveAddress);
    // The trigger section (type 7).
    TriggerDevice CreateTriggerDevice();
    // The section factories throw std::runtime_error "Could not find requested MCM
    // section of type T." when no section fits, and a std::runtime_error naming the
    // record when the section table is malformed.

    // Microcontroller register block (device addresses in its window).
    static constexpr std::uint16_t kSbrmAddressRegister = 0x1D8;  // CCI address
    static constexpr std::uint16_t kInterfaceVersion = 0;
    static constexpr std::uint16_t kMaxWriteLength = 20;
    static constexpr std::uint16_t kMaxReadLength = 24;
    static constexpr std::uint16_t kReset = 52;
    static constexpr std::uint16_t kFirmwareVersion = 80;
    static constexpr std::size_t kFirmwareVersionSize = 236;
    static constexpr std::uint16_t kSectionTableSize = 316;
    static constexpr std::uint16_t kSectionTable = 320;

    // Section types.
    static constexpr std::uint16_t kSectionMemory = 0;
    static constexpr std::uint16_t kSectionI2c = 6;
    static constexpr std::uint16_t kSectionTrigger = 7;

private:
    McmDeviceImplementation& Implementation() const;

    std::unique_ptr<McmDeviceImplementation> implementation_;
};
