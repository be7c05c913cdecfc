/*
 * Opens the module microcontroller over a shared bridge channel and hands out register-mapped
 * handles on the devices behind it. Build first reads the block base through a bootstrap
 * connection limited to 8-byte transfers. It then maps the block's device addresses onto that
 * base, checks the interface version, replaces the transfer limits with the ones the block
 * reports, and caches the firmware version text. Each factory walks the section table through
 * FindSection, then gives a new connection on the same channel an address mapping read from the
 * chosen record. A moved-from McmDevice throws on every call that goes through Implementation.
 */
#include "mcm/McmDevice.h"

#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "mcm/LogStream.h"
#include "mcm/McmVersion.h"

// Extends the bus device with the firmware version text, which Build reads once and which is never
// read again.
class McmDeviceImplementation : public McmBusDeviceImplementation {
public:
    using McmBusDeviceImplementation::McmBusDeviceImplementation;

    std::string firmwareVersion;
};

namespace {

// Transfer limit in bytes, used for both reads and writes until the block's own limits have been
// read.
constexpr std::int64_t kBootstrapReadLimit = 8;
// Read limit given to memory-section and I2C handles instead of the block's reported read limit.
constexpr std::int64_t kSectionReadLimit = 2;

// Returns the value McmReadRegister stores into a zero-initialised 64-bit word for `bytes` bytes
// at the device address, going through the mappings of `impl`; its exceptions propagate.
std::uint64_t Read(McmBusDeviceImplementation& impl, std::uint16_t address, int bytes,
                   TracedValueForm form = TracedValueForm::kHex) {
    std::uint64_t value = 0;
    McmReadRegister(impl, address, true, &value, bytes, form);
    return value;
}

// A failed limit read logs `warning` and yields 0 rather than aborting construction; only
// std::runtime_error is caught.
std::uint32_t ReadLimit(McmBusDeviceImplementation& impl, std::uint16_t address, const char* warning) {
    try {
        return static_cast<std::uint32_t>(Read(impl, address, 4));
    } catch (const std::runtime_error&) {
        MCM_LOG(kMcmCatGeneral, kMcmWarning) << "WARNING: " << warning;
        return 0;
    }
}

std::unique_ptr<McmDeviceImplementation> Build(std::shared_ptr<IMcmBridge> channel) {
    auto impl = std::make_unique<McmDeviceImplementation>(
        McmConnection(std::move(channel), kBootstrapReadLimit, kBootstrapReadLimit));

    // The base register is read at its CCI address before any mapping exists, so this read
    // bypasses MapAddress and takes the channel lock itself.
    std::uint8_t base[8];
    {
        ChannelLock lock(*impl->connection.channel);
        impl->connection.Read(McmDevice::kSbrmAddressRegister, base, sizeof base);
    }
    // Assembles the eight bytes most significant first; e.g. bytes 00 00 00 00 00 00 12 34 give
    // 0x1234.
    std::uint64_t b = 0;
    for (std::uint8_t byte : base) {
        b = (b << 8) | byte;
    }
    // Maps device address 0 to CCI address b with range 65535 - b, so the window ends at the top
    // of the 16-bit space; e.g. b = 0x1234 gives range 0xEDCB.
    impl->AddMapping(AddressMapping{static_cast<std::uint16_t>(b), 0, 65535u - b});

    // The register holds major in the upper 16 bits and minor in the lower; e.g. 0x00020003 is 2.3
    // and passes, while 3.0 or 1.9 throws.
    const auto version = static_cast<std::uint32_t>(Read(*impl, McmDevice::kInterfaceVersion, 4));
    const auto major = static_cast<std::int32_t>(version >> 16);
    const auto minor = static_cast<std::int32_t>(version & 0xFFFF);
    if (!CheckVersion(2, 0, major, minor)) {
        std::ostringstream message;
        message << "XOLM version mismatch, expected 2.0, connected: " << major << "." << minor;
        throw std::runtime_error(message.str());
    }

    // All reads up to here ran under the bootstrap limits; a limit that failed to read is stored
    // as 0.
    impl->connection.maxWriteLength =
        ReadLimit(*impl, McmDevice::kMaxWriteLength, "Could net set maximum write length.\n");
    impl->connection.maxReadLength =
        ReadLimit(*impl, McmDevice::kMaxReadLength, "Could net set maximum read length.\n");

    char text[McmDevice::kFirmwareVersionSize];
    // The whole field is translated at once, so a field that does not fit the window makes
    // MapAddress fail before any bytes move.
    const std::uint16_t cci = impl->MapAddress(McmDevice::kFirmwareVersion, sizeof text);
    {
        ChannelLock lock(*impl->connection.channel);
        impl->connection.Read(cci, reinterpret_cast<std::uint8_t*>(text), sizeof text);
    }
    // strnlen stops at the first NUL or at the field's end, so the text need not be terminated.
    impl->firmwareVersion.assign(text, strnlen(text, sizeof text));
    if (impl->firmwareVersion.empty()) {
        MCM_LOG(kMcmCatGeneral, kMcmWarning) << "WARNING: Empty MCM Firmware Version String.\n";
    }
    return impl;
}

// One past the last device address that the microcontroller's window reaches.
std::int64_t RegisterSpaceEnd(const McmBusDeviceImplementation& impl) {
    // Uses the first mapping, which for the McmDevice is the block window added in Build.
    const AddressMapping& window = *impl.mappings.begin();
    if (window.AddressRangeSize > 0xFFFF) {
        return 0x10000;
    }
    // E.g. device start 0 with range 0xEDCB gives an end of 0xEDCC.
    return window.DeviceAddressStart + static_cast<std::int64_t>(window.AddressRangeSize) + 1;
}

[[noreturn]] void BadTable(const std::string& what) {
    throw std::runtime_error("Bad MCM section table: " + what);
}

std::string Hex(std::int64_t value) {
    std::ostringstream os;
    os << "0x" << std::hex << value;
    return os.str();
}

// Walks the section table for sections of `type` with version 1.x and returns the
// device address of the first one `accept` takes. The walk stays within the table
// and fails on a record that would not advance it or that leaves the register space.
std::uint16_t FindSection(McmBusDeviceImplementation& impl, std::uint16_t type,
                          const std::function<bool(std::uint16_t)>& accept) {
    // The size is read as signed; a size of 0 or below skips the bound check and leaves the loop
    // empty, ending in the not-found error.
    const auto size = static_cast<std::int32_t>(Read(impl, McmDevice::kSectionTableSize, 4));
    const std::int64_t end = static_cast<std::int64_t>(McmDevice::kSectionTable) + size;
    const std::int64_t spaceEnd = RegisterSpaceEnd(impl);
    if (size > 0 && end > spaceEnd) {
        BadTable("size " + Hex(size) + " reaches past the register space.");
    }
    std::int64_t a = McmDevice::kSectionTable;
    while (a < end) {
        const auto address = static_cast<std::uint16_t>(a);
        // Each record starts with its 2-byte length, followed by its 2-byte type at +2 and its
        // version at +4, with major in the high byte.
        const auto length = static_cast<std::uint16_t>(Read(impl, address, 2));
        // A zero length would keep `a` on the same record forever.
        if (length == 0) {
            BadTable("record at " + Hex(a) + " has length 0.");
        }
        if (a + length > spaceEnd) {
            BadTable("record at " + Hex(a) + " of length " + Hex(length) + " reaches past the register space.");
        }
        const auto sectionType = static_cast<std::uint16_t>(Read(impl, address + 2, 2));
        if (sectionType == type) {
            const auto version = static_cast<std::uint16_t>(Read(impl, address + 4, 2));
            // `accept` is offered only records of the right type and version, so a counting
            // predicate counts just those.
            if (CheckVersion(1, 0, version >> 8, version & 0xFF) && accept(address)) {
                return address;
            }
        }
        // `a` is 64-bit, so adding a 16-bit length cannot wrap before the end test.
        a += length;
    }
    throw std::runtime_error("Could not find requested MCM section of type " + std::to_string(type) + ".");
}

// The new handle shares the channel but gets its own connection and mappings, with the block's
// write limit and the given read limit.
std::unique_ptr<McmBusDeviceImplementation> NewDevice(const McmBusDeviceImplementation& mcm, std::int64_t readLimit) {
    return std::make_unique<McmBusDeviceImplementation>(
        McmConnection(mcm.connection.channel, readLimit, mcm.connection.maxWriteLength));
}

}  // namespace

McmDevice::McmDevice(std::shared_ptr<IMcmBridge> channel) : implementation_(Build(std::move(channel))) {}

McmDevice::McmDevice(McmDevice&& other) noexcept : implementation_(std::move(other.implementation_)) {}

// Releases the current implementation before taking the other's; the other is left empty.
McmDevice& McmDevice::operator=(McmDevice&& other) noexcept {
    implementation_.reset();
    implementation_ = std::move(other.implementation_);
    return *this;
}

McmDevice::~McmDevice() = default;

McmDeviceImplementation& McmDevice::Implementation() const {
    if (!implementation_) {
        throw std::runtime_error("McmDevice no longer exists.");
    }
    return *implementation_;
}

std::string McmDevice::GetFirmwareVersion() const {
    return Implementation().firmwareVersion;
}

void McmDevice::Reset() {
    McmWriteRegister(Implementation(), kReset, 1, 4);
}

AbrmDevice McmDevice::CreateAbrmDevice() {
    McmDeviceImplementation& mcm = Implementation();
    auto device = NewDevice(mcm, mcm.connection.maxReadLength);
    // Maps the whole 16-bit space one to one, device 0 to CCI 0, with the block's read limit.
    device->AddMapping(AddressMapping{0, 0, 0x10000});
    return AbrmDevice(std::move(device));
}

BusDevice McmDevice::CreateSectionDevice(std::uint32_t index) {
    McmDeviceImplementation& mcm = Implementation();
    std::uint32_t seen = 0;
    // The predicate counts the memory sections it is offered and takes the one whose count equals
    // index; e.g. index 1 takes the second.
    const std::uint16_t a = FindSection(mcm, kSectionMemory, [&](std::uint16_t) { return seen++ == index; });
    auto device = NewDevice(mcm, kSectionReadLimit);
    AddressMapping window;
    // A memory record holds its CCI start at +6 and its size at +8; the handle's device addresses
    // start at 0.
    window.CciAddressStart = static_cast<std::uint16_t>(Read(mcm, a + 6, 2, TracedValueForm::kCciAddress));
    window.DeviceAddressStart = 0;
    window.AddressRangeSize = Read(mcm, a + 8, 2);
    device->AddMapping(window);
    return BusDevice(std::move(device));
}

BusDevice McmDevice::CreateI2cDevice(std::uint16_t slaveAddress) {
    McmDeviceImplementation& mcm = Implementation();
    const std::uint16_t a =
        FindSection(mcm, kSectionI2c, [&](std::uint16_t s) { return Read(mcm, s + 8, 2) == slaveAddress; });
    auto device = NewDevice(mcm, kSectionReadLimit);
    // The entry count at +6 is followed from +10 by 6-byte entries of CCI start, size and device
    // start; e.g. entry 2 starts at a + 22.
    const auto count = static_cast<std::uint16_t>(Read(mcm, a + 6, 2));
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = static_cast<std::uint16_t>(a + 10 + 6 * i);
        AddressMapping window;
        window.CciAddressStart = static_cast<std::uint16_t>(Read(mcm, e, 2, TracedValueForm::kCciAddress));
        window.AddressRangeSize = Read(mcm, e + 2, 2);
        window.DeviceAddressStart = static_cast<std::uint16_t>(Read(mcm, e + 4, 2, TracedValueForm::kDeviceAddress));
        device->AddMapping(window);
    }
    return BusDevice(std::move(device));
}

TriggerDevice McmDevice::CreateTriggerDevice() {
    McmDeviceImplementation& mcm = Implementation();
    // Takes the first trigger section of version 1.x.
    const std::uint16_t a = FindSection(mcm, kSectionTrigger, [](std::uint16_t) { return true; });
    const auto length = Read(mcm, a, 2);
    auto device = std::make_unique<McmTriggerDeviceImplementation>(
        McmConnection(mcm.connection.channel, mcm.connection.maxReadLength, mcm.connection.maxWriteLength));
    // The record's own length sets the window size, and MapAddress turns the record's block
    // address into a CCI address, so trigger offsets from 0 up to the length map onto the record.
    device->AddMapping(AddressMapping{mcm.MapAddress(a, length), 0, length});
    return TriggerDevice(std::move(device));
}
