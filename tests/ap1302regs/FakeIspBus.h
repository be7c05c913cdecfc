// An in-memory ISP behind a fake control channel: a 64 KiB register file with
// identity address mapping, recording every transfer the BusDevice makes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "ap1302regs/IspSensor.h"
#include "mcm/BusDevice.h"
#include "mcm/BusDeviceImplementation.h"
#include "mcm/IMcmBridge.h"

// One recorded bus transaction. Equality covers direction, address and every byte, so tests can
// compare whole traffic sequences with a single EXPECT_EQ.
struct Transfer {
    bool write;
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;  // read transfers carry what was read
    bool operator==(const Transfer& o) const { return write == o.write && address == o.address && bytes == o.bytes; }
};

// Lets gtest show a mismatched Transfer, with the address in hex and the bytes in decimal. A write
// of {0x10, 0x00} at 0x7000 prints as write 0x7000 [ 16 0 ]. The stream is set back to decimal
// afterwards.
inline std::ostream& operator<<(std::ostream& os, const Transfer& t) {
    os << (t.write ? "write 0x" : "read 0x") << std::hex << t.address << " [";
    for (auto b : t.bytes)
        os << " " << static_cast<int>(b);
    return os << " ]" << std::dec;
}

class RegisterFileBridge : public IMcmBridge {
public:
    // With failWrites set, this throws before touching memory or the log, so a failed write leaves
    // no Transfer behind. Addresses past 0xFFFF wrap to the start of the register file.
    int write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override {
        if (failWrites)
            throw std::runtime_error("write failed");
        Transfer t{true, address, {data, data + length}};
        for (std::size_t i = 0; i < length; ++i)
            memory[(address + i) & 0xFFFF] = data[i];
        transfers.push_back(std::move(t));
        return 0;
    }
    // Fills the caller's buffer first and logs afterwards, so the read Transfer carries the bytes
    // returned. A failing read throws before logging anything.
    void read(std::uint16_t address, std::uint8_t* data, std::size_t length) override {
        if (failReads)
            throw std::runtime_error("read failed");
        for (std::size_t i = 0; i < length; ++i)
            data[i] = memory[(address + i) & 0xFFFF];
        transfers.push_back({false, address, {data, data + length}});
    }
    void lock() override {}
    void unlock() override {}

    // Big-endian register contents, as the ISP holds them.
    void Store(std::uint16_t address, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            memory[(address + i) & 0xFFFF] = value >> (8 * (bytes - 1 - i)) & 0xFF;
    }
    // Uses the same big-endian order as Store, so expected transfers match the bytes Store placed:
    // Bytes(0xCFFF, 2) gives {0xCF, 0xFF}, and Bytes(0x12345678, 4) gives {0x12, 0x34, 0x56,
    // 0x78}.
    static std::vector<std::uint8_t> Bytes(std::uint32_t value, int bytes) {
        std::vector<std::uint8_t> out;
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(value >> (8 * i) & 0xFF);
        return out;
    }

    // Zero-initialized, so a register that was never stored reads as 0.
    std::array<std::uint8_t, 0x10000> memory{};
    std::vector<Transfer> transfers;
    bool failReads = false;
    bool failWrites = false;
};

// The ISP's BusDevice over the bridge, mapping device addresses 1:1 to CCI.
inline IspSensor MakeIspSensor(const std::shared_ptr<RegisterFileBridge>& bridge) {
    // Each call builds its own BusDevice and IspSensor over the given bridge. The sensor owns the
    // device, while the bridge stays shared with the test, which reads its log and flips its
    // failure flags.
    auto implementation = std::make_unique<McmBusDeviceImplementation>(McmConnection(bridge, 0, 0));
    implementation->mappings.insert(AddressMapping{0, 0, 0x10000});
    return IspSensor(BusDevice(std::move(implementation)));
}
