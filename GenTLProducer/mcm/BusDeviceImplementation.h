// The state behind a BusDevice handle: its connection and its address windows.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>

#include "mcm/ChunkedConnection.h"

// One address window: device addresses from DeviceAddressStart map to CCI
// addresses from CciAddressStart.
struct AddressMapping {
    std::uint16_t CciAddressStart = 0;
    std::uint16_t DeviceAddressStart = 0;
    std::uint64_t AddressRangeSize = 0;
};

struct AddressMappingByDeviceStart {
    bool operator()(const AddressMapping& a, const AddressMapping& b) const {
        return a.DeviceAddressStart < b.DeviceAddressStart;
    }
};

// Address text forms of the log and error messages: "<3> 0x184" for a device
// address, "<2> 0x184" for a CCI address. Both leave the stream in hexadecimal.
struct DeviceAddressText {
    std::uint16_t address;
};
struct CciAddressText {
    std::uint16_t address;
};
std::ostream& operator<<(std::ostream& os, DeviceAddressText a);
std::ostream& operator<<(std::ostream& os, CciAddressText a);

template <class Connection>
class BusDeviceImplementation {
public:
    explicit BusDeviceImplementation(Connection connection) : connection(std::move(connection)) {}
    virtual ~BusDeviceImplementation() = default;

    // The CCI address of `length` bytes at a device address, through the window
    // with the greatest start not above the address. Throws std::range_error when
    // no window starts at or below the address or the bytes reach past that
    // window's end. A length of 0 only maps the address (the end itself passes).
    std::uint16_t MapAddress(std::uint16_t deviceAddress, std::uint64_t length) const;

    // Adds a window (logged); a window with the start of an existing one is ignored.
    void AddMapping(const AddressMapping& mapping);

    Connection connection;
    std::set<AddressMapping, AddressMappingByDeviceStart> mappings;
};

using McmBusDeviceImplementation = BusDeviceImplementation<McmConnection>;
extern template class BusDeviceImplementation<McmConnection>;

// How the register-traffic trace shows a value read.
enum class TracedValueForm { kHex, kDeviceAddress, kCciAddress };

// A register transfer of `bytes` (1 to 8) bytes, big-endian on the bus, mapped
// through the device's windows and carried in chunks under the channel's lock.
void McmWriteRegister(McmBusDeviceImplementation& impl, std::uint16_t address, std::uint64_t value, int bytes);
// Maps the address; reads only when `wanted` (returns whether it read). *value is
// set only after a successful read.
bool McmReadRegister(McmBusDeviceImplementation& impl, std::uint16_t address, bool wanted, std::uint64_t* value,
                     int bytes, TracedValueForm form = TracedValueForm::kHex);
