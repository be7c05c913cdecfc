// Base of every register node: the access flags, the access checks and the
// copy of a register's header bytes.
#pragma once

#include <cstdint>

#include "camera/regmodel/IRegister.h"

// Bits of RegisterBase::flags.
namespace RegisterFlags {
constexpr std::uint8_t Implemented = 0x01;  // clear: every access fails with 0xE001
constexpr std::uint8_t Available = 0x02;    // clear: reads fail with 0xE003, writes with 0xE002
constexpr std::uint8_t WriteLocked = 0x04;  // writes fail with 0xE004
constexpr std::uint8_t ReadLocked = 0x08;   // reads fail with 0xE005
constexpr std::uint8_t ValueOnly = 0x10;    // the image has no header, only the value
constexpr std::uint8_t Unchecked = 0x20;    // writes skip the access and value checks
constexpr std::uint8_t Default = Implemented | Available;
}  // namespace RegisterFlags

class RegisterBase : public IRegister {
public:
    RegisterBase() = default;
    // Every kind overrides Read; read-only kinds keep this Write.
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;

    std::uint8_t flags = RegisterFlags::Default;

protected:
    bool Has(std::uint8_t flag) const { return (flags & flag) != 0; }
    std::uint16_t CheckRead() const;
    std::uint16_t CheckWrite() const;
    // Copies the part of a read that falls on the header and leaves offset,
    // destination and length describing the part that falls on the value
    // (offset relative to the value). Does nothing with ValueOnly set.
    void CopyHeader(std::uint32_t& offset, std::uint8_t*& destination, std::uint32_t& length,
                    const std::uint8_t* header, std::uint32_t headerSize) const;
};

// Copies the bytes [offset, offset + length) of a value image to the destination,
// cut to the image.
void CopyImage(const std::uint8_t* image, std::uint32_t imageSize, std::uint32_t offset, std::uint8_t* destination,
               std::uint32_t length);
// Replaces the bytes of an image from offset with the written bytes, cut to the image.
void PatchImage(std::uint8_t* image, std::uint32_t imageSize, std::uint32_t offset, const void* data,
                std::uint32_t length);
// Little-endian images of 32- and 64-bit values.
void StoreLe32(std::uint8_t* image, std::uint32_t value);
std::uint32_t LoadLe32(const std::uint8_t* image);
void StoreLe64(std::uint8_t* image, std::uint64_t value);
