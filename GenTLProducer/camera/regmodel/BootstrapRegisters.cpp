/*
 * Binds each bootstrap node to an address in the module's register map through one shared
 * AbrmRegisterAccess, so every Get or Set becomes a block, 32-bit or 64-bit bus access at that
 * address. All text nodes share the access's single buffer, so a returned text pointer holds only
 * until the next ReadText. BootstrapRegisters lays the 14 nodes into a RegisterMap at the same
 * addresses they read from, and SetAttributes applies the flags and text capacities again.
 */
#include "camera/regmodel/BootstrapRegisters.h"

#include <cstring>

#include "camera/regmodel/RegisterBase.h"

const char* AbrmRegisterAccess::ReadText(std::uint16_t address) {
    device_.ReadBlock(address, buffer_, kTextSize);
    // ReadBlock fills only kTextSize bytes; the extra byte ends a 64-character text that carries
    // no terminator of its own.
    buffer_[kTextSize] = '\0';
    return buffer_;
}

std::uint32_t AbrmRegisterAccess::Read32(std::uint16_t address) {
    std::uint32_t value = 0;
    // If the device read leaves value unwritten, 0 is returned.
    device_.Read32(address, &value);
    return value;
}

std::uint64_t AbrmRegisterAccess::Read64(std::uint16_t address) {
    std::uint64_t value = 0;
    device_.Read64(address, &value);
    return value;
}

AbrmTextRegister::AbrmTextRegister(AbrmRegisterAccess& access, std::uint16_t address, bool afterColon)
    : access_(access), address_(address), afterColon_(afterColon) {
    SetLength(AbrmRegisterAccess::kTextSize);
}

void AbrmTextRegister::Get(const char** value) {
    const char* text = access_.ReadText(address_);
    if (afterColon_) {
        // Only the first colon counts, and a text without one is returned whole: "SN:1234" gives
        // "1234", while "1234" stays "1234".
        if (const char* colon = std::strchr(text, ':')) {
            text = colon + 1;
        }
    }
    *value = text;
}

AbrmNameRegister::AbrmNameRegister(AbrmRegisterAccess& access, std::uint16_t address)
    : access_(access), address_(address) {
    SetLength(AbrmRegisterAccess::kTextSize);
    flags |= RegisterFlags::ValueOnly;
}

AbrmConfigurationRegister::AbrmConfigurationRegister(AbrmRegisterAccess& access, std::uint16_t address)
    : NumericRWRegister(0, 0xFFFFFFFFu, 1), access_(access), address_(address) {
    flags |= RegisterFlags::ValueOnly;
}

// The high 32 bits are dropped here, and because Set writes a 64-bit value with a zero high half,
// any bits set there are lost after a write through this node.
void AbrmConfigurationRegister::Get(unsigned int* value) {
    *value = static_cast<unsigned int>(access_.Read64(address_) & 0xFFFFFFFFu);
}

AbrmLatchRegister::AbrmLatchRegister(AbrmRegisterAccess& access, std::uint16_t address)
    : NumericRWRegister(0, 0xFFFFFFFFu, 1), access_(access), address_(address) {
    flags |= RegisterFlags::ValueOnly;
}

// The writable nodes are value-only from the start, so their images never
// overlap their neighbours; SetAttributes sets the flag again as the camera
// initializer's first step.
BootstrapRegisters::BootstrapRegisters(BusDevice device)
    : access_(std::move(device)),
      genCpVersion_(access_, 0x0000),
      manufacturerName_(access_, 0x0004),
      modelName_(access_, 0x0044),
      deviceVersion_(access_, 0x00C4),
      manufacturerInfo_(access_, 0x0104),
      serialNumber_(access_, 0x0144, true),
      userDefinedName_(access_, 0x0184),
      deviceCapability_(access_, 0x01C4),
      maxResponseTime_(access_, 0x01CC),
      sbrmAddress_(access_, 0x01D8),
      deviceConfiguration_(access_, 0x01E0),
      timestamp_(access_, 0x01F0),
      timestampLatch_(access_, 0x01F8),
      timestampIncrement_(access_, 0x01FC),
      entries_{{0x0000, &genCpVersion_},    {0x0004, &manufacturerName_},    {0x0044, &modelName_},
               {0x00C4, &deviceVersion_},   {0x0104, &manufacturerInfo_},    {0x0144, &serialNumber_},
               {0x0184, &userDefinedName_}, {0x01C4, &deviceCapability_},    {0x01CC, &maxResponseTime_},
               {0x01D8, &sbrmAddress_},     {0x01E0, &deviceConfiguration_}, {0x01F0, &timestamp_},
               {0x01F8, &timestampLatch_},  {0x01FC, &timestampIncrement_}},
      map_(kMapSize, entries_, kEntryCount, &config_) {}

// Each OR only sets a bit the constructors already set, so calling this again changes nothing.
void BootstrapRegisters::SetAttributes() {
    userDefinedName_.flags |= RegisterFlags::ValueOnly;
    deviceConfiguration_.flags |= RegisterFlags::ValueOnly;
    timestampLatch_.flags |= RegisterFlags::ValueOnly;
    for (StringRORegister* text :
         {static_cast<StringRORegister*>(&manufacturerName_), static_cast<StringRORegister*>(&modelName_),
          static_cast<StringRORegister*>(&deviceVersion_), static_cast<StringRORegister*>(&manufacturerInfo_),
          static_cast<StringRORegister*>(&serialNumber_), static_cast<StringRORegister*>(&userDefinedName_)}) {
        // The same 64-byte capacity each text node's constructor gave it; the serial number keeps
        // it even though it shows only the part after the colon.
        text->SetLength(AbrmRegisterAccess::kTextSize);
    }
}
