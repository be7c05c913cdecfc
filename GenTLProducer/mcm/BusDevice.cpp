/*
 * Implements the handle's register and block transfers on the implementation it owns. Each
 * register call goes through McmWriteRegister or McmReadRegister with its width in bytes. Each
 * block call first maps its start address and length, so a range_error comes before the channel is
 * locked, and then holds the channel's lock across every chunk of the transfer.
 */
#include "mcm/BusDevice.h"

#include <stdexcept>

#include "mcm/LogStream.h"

namespace {

// The bytes a block of `length` covers (none for 0 or below).
std::uint64_t BlockBytes(std::int64_t length) {
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

template <class T>
void ReadInto(McmBusDeviceImplementation& impl, std::uint16_t address, T* destination) {
    std::uint64_t v = 0;
    // The address is mapped even for a null destination, so a bad address still throws; the value
    // is narrowed to T only after a successful read.
    if (McmReadRegister(impl, address, destination != nullptr, &v, sizeof(T))) {
        *destination = static_cast<T>(v);
    }
}

}  // namespace

BusDevice::BusDevice(std::unique_ptr<McmBusDeviceImplementation> implementation)
    : implementation_(std::move(implementation)) {}

BusDevice::BusDevice(BusDevice&& other) noexcept : implementation_(std::move(other.implementation_)) {}

BusDevice& BusDevice::operator=(BusDevice&& other) noexcept {
    implementation_.reset();
    implementation_ = std::move(other.implementation_);
    return *this;
}

BusDevice::~BusDevice() = default;

// Null only after the handle was moved from; every transfer starts here.
McmBusDeviceImplementation& BusDevice::Implementation() const {
    if (!implementation_) {
        throw std::runtime_error("BusDevice no longer exists.");
    }
    return *implementation_;
}

void BusDevice::Write8(std::uint16_t address, std::uint8_t value) {
    McmWriteRegister(Implementation(), address, value, 1);
}
void BusDevice::Write16(std::uint16_t address, std::uint16_t value) {
    McmWriteRegister(Implementation(), address, value, 2);
}
void BusDevice::Write32(std::uint16_t address, std::uint32_t value) {
    McmWriteRegister(Implementation(), address, value, 4);
}
void BusDevice::Write64(std::uint16_t address, std::uint64_t value) {
    McmWriteRegister(Implementation(), address, value, 8);
}

void BusDevice::Read8(std::uint16_t address, std::uint8_t* value) {
    ReadInto(Implementation(), address, value);
}
void BusDevice::Read16(std::uint16_t address, std::uint16_t* value) {
    ReadInto(Implementation(), address, value);
}
void BusDevice::Read32(std::uint16_t address, std::uint32_t* value) {
    ReadInto(Implementation(), address, value);
}
void BusDevice::Read64(std::uint16_t address, std::uint64_t* value) {
    ReadInto(Implementation(), address, value);
}

void BusDevice::WriteBlock(std::uint16_t address, const void* data, std::int64_t length) {
    McmBusDeviceImplementation& impl = Implementation();
    // A negative length maps as 0 bytes, so only the start address is checked, and the chunk loop
    // then carries nothing.
    const std::uint16_t cci = impl.MapAddress(address, BlockBytes(length));
    ChannelLock lock(*impl.connection.channel);
    impl.connection.Write(cci, static_cast<const std::uint8_t*>(data), length);
}

void BusDevice::ReadBlock(std::uint16_t address, void* data, std::int64_t length) {
    McmBusDeviceImplementation& impl = Implementation();
    const std::uint16_t cci = impl.MapAddress(address, BlockBytes(length));
    ChannelLock lock(*impl.connection.channel);
    impl.connection.Read(cci, static_cast<std::uint8_t*>(data), length);
}
