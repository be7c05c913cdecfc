/*
 * Implements address mapping and the big-endian register transfers of the bus devices. MapAddress
 * finds the window of a device address and translates the address into the CCI space. The register
 * helpers map first, then lock the channel and move up to eight bytes through the chunked
 * connection, tracing to the mapping and register log categories.
 */
#include "mcm/BusDeviceImplementation.h"

#include <sstream>
#include <stdexcept>

#include "mcm/LogStream.h"

std::ostream& operator<<(std::ostream& os, DeviceAddressText a) {
    // There is no std::dec afterwards, so whatever is streamed next, such as a traced value, also
    // comes out in hexadecimal.
    return os << "<3> 0x" << std::hex << a.address;
}

std::ostream& operator<<(std::ostream& os, CciAddressText a) {
    return os << "<2> 0x" << std::hex << a.address;
}

template <class Connection>
std::uint16_t BusDeviceImplementation<Connection>::MapAddress(std::uint16_t deviceAddress, std::uint64_t length) const {
    // The window with the greatest start not above the address.
    auto it = mappings.upper_bound(AddressMapping{0, deviceAddress, 0});
    // upper_bound yields the first window that starts above the address, so begin() means no
    // window starts at or below it.
    if (it == mappings.begin()) {
        std::ostringstream message;
        message << "Unmapped device address " << DeviceAddressText{deviceAddress} << " requested.";
        throw std::range_error(message.str());
    }
    const AddressMapping& mapping = *--it;
    MCM_LOG(kMcmCatMapping, kMcmDebug) << "DEBUG: itMapping->DeviceAddressStart "
                                       << DeviceAddressText{mapping.DeviceAddressStart} << "\n";
    MCM_LOG(kMcmCatMapping, kMcmDebug) << "DEBUG: itMapping->AddressRangeSize   0x" << std::hex
                                       << mapping.AddressRangeSize << "\n";
    MCM_LOG(kMcmCatMapping, kMcmDebug) << "DEBUG: itMapping->CciAddressStart    "
                                       << CciAddressText{mapping.CciAddressStart} << "\n";
    MCM_LOG(kMcmCatMapping, kMcmDebug) << "DEBUG: DeviceAddress                 " << DeviceAddressText{deviceAddress}
                                       << "\n";
    // Every byte of the access must lie in the window: one that runs past its end
    // would reach the registers behind it in the CCI space.
    if (std::uint64_t{deviceAddress} + length > mapping.DeviceAddressStart + mapping.AddressRangeSize) {
        std::ostringstream message;
        message << "Device address " << DeviceAddressText{deviceAddress} << " outside mapped range.\n";
        throw std::range_error(message.str());
    }
    // Example: a window with device start 0x0000, CCI start 0x1000 and size 0x200. Address 0x184
    // with 64 bytes ends at 0x1C4, inside 0x200, and maps to 0x1184. The cast wraps the sum modulo
    // 65536.
    const auto cci = static_cast<std::uint16_t>(deviceAddress + mapping.CciAddressStart - mapping.DeviceAddressStart);
    MCM_LOG(kMcmCatMapping, kMcmDebug) << "DEBUG: Mapping device  address " << DeviceAddressText{deviceAddress}
                                       << " to CCI adress " << CciAddressText{cci} << ".\n";
    return cci;
}

template <class Connection>
void BusDeviceImplementation<Connection>::AddMapping(const AddressMapping& mapping) {
    MCM_LOG(kMcmCatMapping, kMcmInfo) << "INFO: Add: Device " << DeviceAddressText{mapping.DeviceAddressStart}
                                      << " to cci " << CciAddressText{mapping.CciAddressStart} << " range 0x"
                                      << std::hex << mapping.AddressRangeSize << ".\n";
    // The set compares by device start only, so insert keeps the first window of each start.
    mappings.insert(mapping);
}

template class BusDeviceImplementation<McmConnection>;

void McmWriteRegister(McmBusDeviceImplementation& impl, std::uint16_t address, std::uint64_t value, int bytes) {
    MCM_LOG(kMcmCatRegister, kMcmDebug) << "DEBUG: I2C write " << DeviceAddressText{address} << " = " << value
                                        << " (size: " << bytes << ")\n";
    const std::uint16_t cci = impl.MapAddress(address, static_cast<std::uint64_t>(bytes));
    std::uint8_t buffer[8];
    // Most significant byte first: 0x1234 in 2 bytes gives 0x12, 0x34.
    for (int i = 0; i < bytes; ++i) {
        buffer[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
    // Mapping ran before the lock, so a range_error never touches the channel.
    ChannelLock lock(*impl.connection.channel);
    impl.connection.Write(cci, buffer, bytes);
}

bool McmReadRegister(McmBusDeviceImplementation& impl, std::uint16_t address, bool wanted, std::uint64_t* value,
                     int bytes, TracedValueForm form) {
    // The address is mapped before the wanted check, so an unmapped address throws even when
    // nothing is read.
    const std::uint16_t cci = impl.MapAddress(address, static_cast<std::uint64_t>(bytes));
    if (!wanted) {
        return false;
    }
    std::uint8_t buffer[8];
    {
        // The lock is scoped to the read, so it is released before decoding and tracing.
        ChannelLock lock(*impl.connection.channel);
        impl.connection.Read(cci, buffer, bytes);
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        // Reassembles big-endian: bytes 0x12, 0x34 give 0x1234.
        v = (v << 8) | buffer[i];
    }
    if (McmLogEnabled(kMcmCatRegister, kMcmDebug)) {
        LogStream line(kMcmCatRegister, kMcmDebug);
        line << "DEBUG: I2C read " << DeviceAddressText{address} << " = ";
        // The address forms show only the low 16 bits of the value.
        const auto shown = static_cast<std::uint16_t>(v);
        if (form == TracedValueForm::kDeviceAddress) {
            line << DeviceAddressText{shown};
        } else if (form == TracedValueForm::kCciAddress) {
            line << CciAddressText{shown};
        } else {
            line << v;
        }
        line << " (size: " << bytes << ")\n";
    }
    *value = v;
    return true;
}
