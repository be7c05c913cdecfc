// The bus device over the module's GenCP bootstrap register map (ABRM): device
// addresses are the CCI addresses themselves.
#pragma once

#include <string>

#include "mcm/BusDevice.h"

class AbrmDevice : public BusDevice {
public:
    explicit AbrmDevice(std::unique_ptr<McmBusDeviceImplementation> implementation)
        : BusDevice(std::move(implementation)) {}
    AbrmDevice(AbrmDevice&&) noexcept = default;
    AbrmDevice& operator=(AbrmDevice&&) noexcept = default;
    ~AbrmDevice() override = default;

    // The 64-byte text field at the address, up to its first zero byte.
    std::string ReadString(std::uint16_t address);

    std::string GetManufacturerName() { return ReadString(kManufacturerName); }
    std::string GetModelName() { return ReadString(kModelName); }
    std::string GetFamilyName() { return ReadString(kFamilyName); }
    std::string GetDeviceVersion() { return ReadString(kDeviceVersion); }
    std::string GetManufacturerInfo() { return ReadString(kManufacturerInfo); }
    std::string GetSerialNumber() { return ReadString(kSerialNumber); }
    std::string GetUserDefinedName() { return ReadString(kUserDefinedName); }

    // Writes the 64-byte field: the name's first 64 characters, zero-padded (a name
    // of 64 characters or more has no closing zero byte).
    void SetUserDefinedName(const std::string& name);

    static constexpr std::uint16_t kManufacturerName = 0x0004;
    static constexpr std::uint16_t kModelName = 0x0044;
    static constexpr std::uint16_t kFamilyName = 0x0084;
    static constexpr std::uint16_t kDeviceVersion = 0x00C4;
    static constexpr std::uint16_t kManufacturerInfo = 0x0104;
    static constexpr std::uint16_t kSerialNumber = 0x0144;
    static constexpr std::uint16_t kUserDefinedName = 0x0184;
    static constexpr std::size_t kTextFieldSize = 64;
};
