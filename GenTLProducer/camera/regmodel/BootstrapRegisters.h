// The remote device's GenCP bootstrap registers, served from the camera module's
// own bootstrap register map (its AbrmDevice) at every access, nothing cached.
#pragma once

#include <cstdint>

#include "camera/regmodel/NumericRegister.h"
#include "camera/regmodel/RegisterMap.h"
#include "camera/regmodel/StringRegister.h"
#include "camera/regmodel/Uint64Register.h"
#include "mcm/BusDevice.h"

// Reads and writes the module's bootstrap registers by their GenCP addresses.
class AbrmRegisterAccess {
public:
    static constexpr std::uint32_t kTextSize = 64;

    explicit AbrmRegisterAccess(BusDevice device) : device_(std::move(device)) {}

    // The 64-byte text at the address, always terminated; the buffer is reused.
    const char* ReadText(std::uint16_t address);
    std::uint32_t Read32(std::uint16_t address);
    std::uint64_t Read64(std::uint16_t address);
    void Write32(std::uint16_t address, std::uint32_t value) { device_.Write32(address, value); }
    void Write64(std::uint16_t address, std::uint64_t value) { device_.Write64(address, value); }
    void WriteText(std::uint16_t address, const char* text) { device_.WriteBlock(address, text, kTextSize); }

private:
    char buffer_[kTextSize + 1] = {};
    BusDevice device_;
};

// A read-only text; the serial number shows only what follows its first ':'.
class AbrmTextRegister final : public StringRORegister {
public:
    AbrmTextRegister(AbrmRegisterAccess& access, std::uint16_t address, bool afterColon = false);
    void Get(const char** value) override;

private:
    AbrmRegisterAccess& access_;
    std::uint16_t address_;
    bool afterColon_;
};

// The user-defined name: read and written as one 64-byte text.
class AbrmNameRegister final : public StringRWRegister {
public:
    AbrmNameRegister(AbrmRegisterAccess& access, std::uint16_t address);
    void Get(const char** value) override { *value = access_.ReadText(address_); }
    void Set(const char* const* value) override { access_.WriteText(address_, *value); }

private:
    AbrmRegisterAccess& access_;
    std::uint16_t address_;
};

class AbrmNumericRegister final : public NumericRORegister<unsigned int> {
public:
    AbrmNumericRegister(AbrmRegisterAccess& access, std::uint16_t address) : access_(access), address_(address) {}
    void Get(unsigned int* value) override { *value = access_.Read32(address_); }

private:
    AbrmRegisterAccess& access_;
    std::uint16_t address_;
};

class AbrmUint64Register final : public Uint64RORegister {
public:
    AbrmUint64Register(AbrmRegisterAccess& access, std::uint16_t address) : access_(access), address_(address) {}
    void Get(std::uint64_t* value) override { *value = access_.Read64(address_); }

private:
    AbrmRegisterAccess& access_;
    std::uint16_t address_;
};

// Device Configuration: the low half of the module's 64-bit register, written
// back as a 64-bit value with a zero high half.
class AbrmConfigurationRegister final : public NumericRWRegister<unsigned int> {
public:
    AbrmConfigurationRegister(AbrmRegisterAccess& access, std::uint16_t address);
    void Get(unsigned int* value) override;
    void Set(const unsigned int* value) override { access_.Write64(address_, *value); }

private:
    AbrmRegisterAccess& access_;
    std::uint16_t address_;
};

// Timestamp Latch: reads 0 without asking the module; a write goes through.
class AbrmLatchRegister final : public NumericRWRegister<unsigned int> {
public:
    AbrmLatchRegister(AbrmRegisterAccess& access, std::uint16_t address);
    void Get(unsigned int* value) override { *value = 0; }
    void Set(const unsigned int* value) override { access_.Write32(address_, *value); }

private:
    AbrmRegisterAccess& access_;
    std::uint16_t address_;
};

// The 14 bootstrap nodes and the map of size 0x210 over them.
class BootstrapRegisters {
public:
    static constexpr std::uint32_t kMapSize = 0x210;
    static constexpr std::uint32_t kEntryCount = 14;

    explicit BootstrapRegisters(BusDevice device);
    BootstrapRegisters(const BootstrapRegisters&) = delete;
    BootstrapRegisters& operator=(const BootstrapRegisters&) = delete;

    RegisterMap& Map() { return map_; }
    // Sets ValueOnly on the three writable registers and the text capacities.
    void SetAttributes();

private:
    AbrmRegisterAccess access_;
    AbrmNumericRegister genCpVersion_;
    AbrmTextRegister manufacturerName_;
    AbrmTextRegister modelName_;
    AbrmTextRegister deviceVersion_;
    AbrmTextRegister manufacturerInfo_;
    AbrmTextRegister serialNumber_;
    AbrmNameRegister userDefinedName_;
    AbrmUint64Register deviceCapability_;
    AbrmNumericRegister maxResponseTime_;
    AbrmUint64Register sbrmAddress_;
    AbrmConfigurationRegister deviceConfiguration_;
    AbrmUint64Register timestamp_;
    AbrmLatchRegister timestampLatch_;
    AbrmUint64Register timestampIncrement_;
    BootstrapRegisterConfig config_;
    RegisterMapEntry entries_[kEntryCount];
    RegisterMap map_;
};
