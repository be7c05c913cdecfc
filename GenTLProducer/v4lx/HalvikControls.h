// The camera driver's four private V4L2 extended controls and their records.
// Multi-byte fields are in host byte order.
#pragma once

#include <cstddef>
#include <cstdint>

// Ids of the four private controls; each query in DriverQueries and the transfer channel uses
// exactly one.
#define V4L2_CID_HALVIK_INTERFACE_VERSION 0x00981001u
#define V4L2_CID_HALVIK_TRANSFER 0x00981002u
#define V4L2_CID_HALVIK_DEVICE_INFORMATION 0x00981003u
#define V4L2_CID_HALVIK_CSI_INFORMATION 0x00981004u

namespace V4lX {

constexpr std::uint32_t kDeviceInformationMagic = 0x050991B0u;
constexpr std::size_t kTransferDataSize = 256;

enum TransferCommand : std::uint8_t { kTransferRead = 1, kTransferWrite = 2 };

#pragma pack(push, 1)
// Packed to 262 bytes, with length at offset 258 straight after the data; the driver exchanges
// this layout byte for byte.
struct TransferRecord {
    std::uint16_t address;
    std::uint8_t data[kTransferDataSize];
    std::uint16_t length;
    std::uint8_t command;
    std::uint8_t zero;
};

// Each text field takes 65 bytes and need not end in a NUL, so readers bound it by this size.
constexpr std::size_t kDeviceTextSize = 65;

// Two 32-bit words, seven 65-byte text fields and one pad byte make 8 + 455 + 1 = 464 bytes.
struct DeviceInformationRecord {
    std::uint32_t magic;
    std::uint32_t gencpVersion;
    char manufacturerName[kDeviceTextSize];
    char modelName[kDeviceTextSize];
    char familyName[kDeviceTextSize];
    char deviceVersion[kDeviceTextSize];
    char manufacturerInfo[kDeviceTextSize];
    char serialNumber[kDeviceTextSize];
    char userDefinedName[kDeviceTextSize];
    std::uint8_t unused;
};

// 8 + 1 + 4 + 3 = 16 bytes; laneCount tells how many assignment entries hold data.
struct CsiInformationRecord {
    std::uint64_t linkFrequency;  // Hz
    std::uint8_t laneCount;
    std::uint8_t laneAssignment[4];
    std::uint8_t unused[3];
};
#pragma pack(pop)

// A change of a field or of the packing fails to compile here, rather than silently changing the
// layout exchanged with the driver.
static_assert(sizeof(TransferRecord) == 262, "transfer record layout");
static_assert(offsetof(TransferRecord, length) == 258, "transfer record layout");
static_assert(sizeof(DeviceInformationRecord) == 464, "device information layout");
static_assert(offsetof(DeviceInformationRecord, userDefinedName) == 398, "device information layout");
static_assert(sizeof(CsiInformationRecord) == 16, "CSI information layout");

}  // namespace V4lX
