/*
 * Gives typed accessors on the trigger section's registers, each fixing a byte offset and width.
 * Every call resolves the implementation, which throws once the handle is moved from. It then
 * passes the offset through the section's mapping to McmReadRegister or McmWriteRegister. Getters
 * narrow the value read to their return type, and setters write at the same width.
 */
#include "mcm/TriggerDevice.h"

#include <stdexcept>

namespace {

// Reads `bytes` bytes at the offset into a zero-initialised value; exceptions from the read
// propagate.
std::uint64_t ReadField(McmTriggerDeviceImplementation& impl, std::uint16_t offset, int bytes) {
    std::uint64_t value = 0;
    McmReadRegister(impl, offset, true, &value, bytes);
    return value;
}

}  // namespace

TriggerDevice::TriggerDevice(std::unique_ptr<McmTriggerDeviceImplementation> implementation)
    : implementation_(std::move(implementation)) {}

TriggerDevice::TriggerDevice(TriggerDevice&& other) noexcept : implementation_(std::move(other.implementation_)) {}

// Drops the current section before taking over the other's; the other is left empty.
TriggerDevice& TriggerDevice::operator=(TriggerDevice&& other) noexcept {
    implementation_.reset();
    implementation_ = std::move(other.implementation_);
    return *this;
}

TriggerDevice::~TriggerDevice() = default;

McmTriggerDeviceImplementation& TriggerDevice::Implementation() const {
    if (!implementation_) {
        throw std::runtime_error("TriggerDevice no longer exists.");
    }
    return *implementation_;
}

// Offsets 6, 20, 22 and 28 are 2 bytes wide; 8, 12, 16 and 24 are 4 bytes wide.
std::uint16_t TriggerDevice::GetField6() {
    return static_cast<std::uint16_t>(ReadField(Implementation(), 6, 2));
}
void TriggerDevice::SetField6(std::uint16_t value) {
    McmWriteRegister(Implementation(), 6, value, 2);
}
std::uint32_t TriggerDevice::GetField8() {
    return static_cast<std::uint32_t>(ReadField(Implementation(), 8, 4));
}
void TriggerDevice::SetField8(std::uint32_t value) {
    McmWriteRegister(Implementation(), 8, value, 4);
}
std::uint32_t TriggerDevice::GetField12() {
    return static_cast<std::uint32_t>(ReadField(Implementation(), 12, 4));
}
void TriggerDevice::SetField12(std::uint32_t value) {
    McmWriteRegister(Implementation(), 12, value, 4);
}
std::uint32_t TriggerDevice::GetField16() {
    return static_cast<std::uint32_t>(ReadField(Implementation(), 16, 4));
}
void TriggerDevice::SetField16(std::uint32_t value) {
    McmWriteRegister(Implementation(), 16, value, 4);
}
bool TriggerDevice::IsField20Set() {
    // Any other value, e.g. 2, reads as false.
    return ReadField(Implementation(), 20, 2) == 1;
}
void TriggerDevice::SetField20(bool value) {
    // Writes exactly 0 or 1 as a 2-byte value.
    McmWriteRegister(Implementation(), 20, value ? 1 : 0, 2);
}
std::uint16_t TriggerDevice::GetField22() {
    return static_cast<std::uint16_t>(ReadField(Implementation(), 22, 2));
}
void TriggerDevice::SetField22(std::uint16_t value) {
    McmWriteRegister(Implementation(), 22, value, 2);
}
std::uint32_t TriggerDevice::GetField24() {
    return static_cast<std::uint32_t>(ReadField(Implementation(), 24, 4));
}
void TriggerDevice::SetField24(std::uint32_t value) {
    McmWriteRegister(Implementation(), 24, value, 4);
}
// No setter exists for offset 28.
std::uint16_t TriggerDevice::GetField28() {
    return static_cast<std::uint16_t>(ReadField(Implementation(), 28, 2));
}
