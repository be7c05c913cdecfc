// BusDevice: mapping, byte order, chunking and locking over a recording channel.
#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "FakeBridge.h"
#include "mcm/BusDevice.h"
#include "mcm/LogStream.h"

namespace {

// The bridge is shared, so a test can still inspect its space and call log through `f.bridge`
// after the device has taken its copy.
struct Fixture {
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();

    // maxRead and maxWrite are the connection's chunk limits, where 0 means no limit. The windows
    // are added in the order given.
    BusDevice Make(std::int64_t maxRead, std::int64_t maxWrite, std::vector<AddressMapping> windows) {
        auto impl = std::make_unique<McmBusDeviceImplementation>(McmConnection(bridge, maxRead, maxWrite));
        for (const auto& w : windows) {
            impl->AddMapping(w);
        }
        return BusDevice(std::move(impl));
    }
};

// Device address d lands at CCI 0x0100+d for d from 0x0 to 0xF. For example, 0x5 goes to 0x105.
const AddressMapping kWindow{0x0100, 0x0000, 0x10};  // device 0x0000.. at CCI 0x0100

TEST(BusDevice, ValuesAreBigEndianOnTheBus) {
    Fixture f;
    // An identity window over the whole space, so CCI address equals device address.
    BusDevice device = f.Make(0, 0, {{0, 0, 0x10000}});
    device.Write8(0x10, 0x12);
    device.Write16(0x20, 0x1234);
    device.Write32(0x30, 0x12345678);
    device.Write64(0x40, 0x0123456789ABCDEFull);
    // The most significant byte goes to the lowest address.
    const std::vector<std::uint8_t> expected64{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(f.bridge->space[0x10], 0x12);
    EXPECT_EQ(std::vector<std::uint8_t>(&f.bridge->space[0x20], &f.bridge->space[0x22]),
              (std::vector<std::uint8_t>{0x12, 0x34}));
    EXPECT_EQ(std::vector<std::uint8_t>(&f.bridge->space[0x30], &f.bridge->space[0x34]),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(std::vector<std::uint8_t>(&f.bridge->space[0x40], &f.bridge->space[0x48]), expected64);

    std::uint8_t v8 = 0;
    std::uint16_t v16 = 0;
    std::uint32_t v32 = 0;
    std::uint64_t v64 = 0;
    device.Read8(0x10, &v8);
    device.Read16(0x20, &v16);
    device.Read32(0x30, &v32);
    device.Read64(0x40, &v64);
    EXPECT_EQ(v8, 0x12);
    EXPECT_EQ(v16, 0x1234);
    EXPECT_EQ(v32, 0x12345678u);
    EXPECT_EQ(v64, 0x0123456789ABCDEFull);
}

TEST(BusDevice, NullDestinationMapsButReadsNothing) {
    Fixture f;
    BusDevice device = f.Make(0, 0, {kWindow});
    // The address is inside the window, so it maps, and with no destination no channel call is
    // made.
    device.Read32(0x4, nullptr);
    EXPECT_TRUE(f.bridge->calls.empty());
    // Even with no destination, an address outside the window still throws, so mapping is checked
    // before the destination.
    EXPECT_THROW(device.Read32(0x11, nullptr), std::range_error);
}

struct ChunkCase {
    std::int64_t limit;
    int bytes;  // register width, or block length
    std::vector<std::size_t> chunks;
};

class Chunking : public ::testing::TestWithParam<ChunkCase> {};

// Both directions split by the same limit. An eight-byte case goes through Write64 or Read64 and
// every other case through a block. Every chunk must be made under the one lock taken for the
// whole transfer.
TEST_P(Chunking, SplitsWritesAndReadsUnderOneLock) {
    const ChunkCase& c = GetParam();
    for (bool write : {true, false}) {
        Fixture f;
        BusDevice device = f.Make(c.limit, c.limit, {{0x0200, 0, 0x10000}});
        std::vector<std::uint8_t> block(c.bytes, 0x5A);
        if (c.bytes == 8) {
            std::uint64_t v = 0;
            write ? device.Write64(0, 0x1122334455667788ull) : device.Read64(0, &v);
        } else {
            write ? device.WriteBlock(0, block.data(), c.bytes) : device.ReadBlock(0, block.data(), c.bytes);
        }
        ASSERT_EQ(f.bridge->calls.size(), c.chunks.size());
        std::uint16_t cci = 0x0200;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(f.bridge->calls[i].op, write ? 'w' : 'r');
            EXPECT_EQ(f.bridge->calls[i].address, cci);
            EXPECT_EQ(f.bridge->calls[i].length, c.chunks[i]);
            EXPECT_TRUE(f.bridge->calls[i].locked);
            // Each chunk starts where the one before it ended.
            cci += c.chunks[i];
        }
        // This holds for the empty block as well: it makes no channel call but still takes and
        // releases the lock once.
        EXPECT_EQ(f.bridge->locks, 1);
        EXPECT_EQ(f.bridge->unlocks, 1);
    }
}

// The chunks are the limit's size and the last one carries the rest. For example, limit 3 over 8
// bytes gives 3, 3, 2, and limit 256 over 600 gives 256, 256, 88.
INSTANTIATE_TEST_SUITE_P(Limits, Chunking,
                         ::testing::Values(ChunkCase{0, 1000, {1000}},                 // no limit
                                           ChunkCase{1, 8, {1, 1, 1, 1, 1, 1, 1, 1}},  // one byte a call
                                           ChunkCase{3, 8, {3, 3, 2}},                 // last chunk shorter
                                           ChunkCase{8, 8, {8}},                       // exactly the limit
                                           ChunkCase{256, 600, {256, 256, 88}},        // channel-sized chunks
                                           ChunkCase{4, 0, {}}));                      // empty block

TEST(BusDevice, BlockAddressWrapsBetweenChunks) {
    Fixture f;
    // The window starts two bytes before the end of the register space.
    BusDevice device = f.Make(2, 2, {{0xFFFE, 0, 0x10}});
    std::uint8_t data[4] = {1, 2, 3, 4};
    device.WriteBlock(0, data, 4);
    ASSERT_EQ(f.bridge->calls.size(), 2u);
    // The first chunk covers 0xFFFE and 0xFFFF, and the second chunk's address wraps round to
    // 0x0000.
    EXPECT_EQ(f.bridge->calls[1].address, 0x0000);
    // Byte 3 goes to 0x0000 and byte 4 to 0x0001.
    EXPECT_EQ(f.bridge->space[0x0001], 4);
}

TEST(BusDevice, FailingChunkUnlocksAndPassesTheErrorOn) {
    Fixture f;
    BusDevice device = f.Make(2, 2, {{0, 0, 0x10000}});
    // At limit 2, eight bytes make four chunks, and the third of them (index 2) throws.
    f.bridge->failOnCall = 2;
    std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_THROW(
        try { device.WriteBlock(0x10, data, 8); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "channel failed");
            throw;
        },
        std::runtime_error);
    EXPECT_EQ(f.bridge->calls.size(), 3u);
    // Chunks one and two wrote 0x10 to 0x13 before the third failed at 0x14.
    EXPECT_EQ(f.bridge->space[0x13], 4);  // the first two chunks stay carried
    EXPECT_EQ(f.bridge->space[0x14], 0);
    // The lock is released exactly once, even though the transfer was left by an exception.
    EXPECT_EQ(f.bridge->unlocks, 1);

    f.bridge->calls.clear();
    // Read32 at limit 2 makes two chunks, and the second one fails.
    f.bridge->failOnCall = 1;
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_THROW(device.Read32(0x10, &value), std::runtime_error);
    // The value is only put together after every chunk has arrived, so a failed read leaves the
    // destination as it was.
    EXPECT_EQ(value, 0xDEADBEEFu);  // untouched
    EXPECT_EQ(f.bridge->locks, f.bridge->unlocks);
}

// `cci` is the address the single channel call must use. `message` is the exact text of the
// range_error expected when `cci` is -1.
struct MappingCase {
    std::vector<AddressMapping> windows;
    std::uint16_t device;
    int bytes;  // register width: 1, 2, 4 or 8
    int cci;    // -1: throws
    const char* message;
};

// A register write, then a read, of `bytes` bytes at the address.
void Access(BusDevice& device, std::uint16_t address, int bytes, bool write) {
    std::uint8_t v8 = 0;
    std::uint16_t v16 = 0;
    std::uint32_t v32 = 0;
    std::uint64_t v64 = 0;
    switch (bytes) {
        case 1:
            // Each branch returns the void result of the chosen call, which selects the register
            // width.
            return write ? device.Write8(address, 1) : device.Read8(address, &v8);
        case 2:
            return write ? device.Write16(address, 1) : device.Read16(address, &v16);
        case 4:
            return write ? device.Write32(address, 1) : device.Read32(address, &v32);
        default:
            return write ? device.Write64(address, 1) : device.Read64(address, &v64);
    }
}

class Mapping : public ::testing::TestWithParam<MappingCase> {};

// An access that maps makes one channel call of the register's width at the mapped address. A
// refused access throws before the lock is taken, so there are no calls and no lock.
TEST_P(Mapping, MapsOrRefuses) {
    const MappingCase& c = GetParam();
    for (bool write : {true, false}) {
        SCOPED_TRACE(write ? "write" : "read");
        Fixture f;
        BusDevice device = f.Make(0, 0, c.windows);
        if (c.cci >= 0) {
            Access(device, c.device, c.bytes, write);
            ASSERT_EQ(f.bridge->calls.size(), 1u);
            EXPECT_EQ(f.bridge->calls[0].address, c.cci);
            EXPECT_EQ(f.bridge->calls[0].length, static_cast<std::size_t>(c.bytes));
            continue;
        }
        try {
            Access(device, c.device, c.bytes, write);
            ADD_FAILURE() << "no range error";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(f.bridge->calls.empty());
        EXPECT_EQ(f.bridge->locks, 0);
    }
}

// The whole access must lie in one window. At 0x000F a 2-byte access reaches 0x10, so it throws
// with its start address. Addresses are looked up in the window with the highest device start at
// or below them. 0x50 falls between kWindow and a window at 0x100 and throws. 0xF+2 does not run
// on into an adjacent window at 0x10. 0x102 maps to 0x302. An address below every window, or any
// address with no windows at all, gets the "Unmapped" text.
INSTANTIATE_TEST_SUITE_P(
    Windows, Mapping,
    ::testing::Values(
        MappingCase{{kWindow}, 0x0005, 1, 0x0105, ""},
        // The last bytes of the window, and accesses that reach past its end.
        MappingCase{{kWindow}, 0x000F, 1, 0x010F, ""}, MappingCase{{kWindow}, 0x000E, 2, 0x010E, ""},
        MappingCase{{kWindow}, 0x0008, 8, 0x0108, ""},
        MappingCase{{kWindow}, 0x0010, 1, -1, "Device address <3> 0x10 outside mapped range.\n"},
        MappingCase{{kWindow}, 0x000F, 2, -1, "Device address <3> 0xf outside mapped range.\n"},
        MappingCase{{kWindow}, 0x000E, 4, -1, "Device address <3> 0xe outside mapped range.\n"},
        MappingCase{{kWindow}, 0x0009, 8, -1, "Device address <3> 0x9 outside mapped range.\n"},
        MappingCase{{kWindow}, 0x0011, 1, -1, "Device address <3> 0x11 outside mapped range.\n"},
        // Only the window below the address counts, also when another follows it.
        MappingCase{
            {kWindow, {0x0300, 0x0100, 0x10}}, 0x0050, 1, -1, "Device address <3> 0x50 outside mapped range.\n"},
        MappingCase{{kWindow, {0x0300, 0x0010, 0x10}}, 0x000F, 2, -1, "Device address <3> 0xf outside mapped range.\n"},
        MappingCase{{kWindow, {0x0300, 0x0100, 0x10}}, 0x0102, 2, 0x0302, ""},
        MappingCase{{{0x0300, 0x0100, 0x10}}, 0x0050, 1, -1, "Unmapped device address <3> 0x50 requested."},
        MappingCase{{}, 0x0000, 1, -1, "Unmapped device address <3> 0x0 requested."},
        // A second window with the same device start is ignored.
        MappingCase{{kWindow, {0x0900, 0x0000, 0x10}}, 0x0001, 1, 0x0101, ""}));

// A block may end exactly at the window's end. For example, 0xC plus 4 bytes is fine, but 0xD plus
// 4 bytes throws before any call. A zero-length block at 0x10 passes without making a call.
TEST(BusDevice, BlocksMustFitTheirWindow) {
    Fixture f;
    BusDevice device = f.Make(0, 0, {kWindow});
    std::uint8_t data[4] = {1, 2, 3, 4};
    device.WriteBlock(0x000C, data, 4);  // the last four bytes
    device.ReadBlock(0x000C, data, 4);
    device.WriteBlock(0x0010, data, 0);  // nothing to carry at the end itself
    EXPECT_EQ(f.bridge->calls.size(), 2u);
    f.bridge->calls.clear();
    EXPECT_THROW(device.WriteBlock(0x000D, data, 4), std::range_error);
    EXPECT_THROW(device.ReadBlock(0x000D, data, 4), std::range_error);
    EXPECT_TRUE(f.bridge->calls.empty());
}

TEST(BusDevice, MovedFromHandleIsEmpty) {
    Fixture f;
    BusDevice first = f.Make(0, 0, {kWindow});
    // Moving out of `first` leaves it empty, and every operation on it then throws runtime_error.
    BusDevice second(std::move(first));
    std::uint16_t v = 0;
    for (auto op :
         std::vector<std::function<void()>>{[&] { first.Write16(0, 1); }, [&] { first.Read16(0, &v); },
                                            [&] { first.WriteBlock(0, &v, 2); }, [&] { first.ReadBlock(0, &v, 2); }}) {
        try {
            op();
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "BusDevice no longer exists.");
        }
    }
    second.Write16(0, 0xBEEF);
    // `second` took over the mapping, so device 0 still lands at CCI 0x0100 and the high byte
    // comes first.
    EXPECT_EQ(f.bridge->space[0x0100], 0xBE);

    BusDevice third = f.Make(0, 0, {{0x0200, 0, 0x10}});
    // Move assignment replaces third's own window at 0x0200 with second's, so the write below
    // lands at 0x0100.
    third = std::move(second);
    third.Write8(0, 7);
    EXPECT_EQ(f.bridge->space[0x0100], 7);
    EXPECT_THROW(second.Write8(0, 7), std::runtime_error);
}

TEST(BusDevice, RegisterTrafficIsTracedOnlyWhenEnabled) {
    // The log settings are process-wide, so they are saved here and put back before the assertions
    // run.
    const McmLogSettings saved = GetMcmLogSettings();
    Fixture f;
    BusDevice device = f.Make(0, 0, {kWindow});
    McmLogSettings s;
    s.consoleLevel = 7;
    // Flag 4 turns on the register trace, which goes to stderr. Clearing the flags later turns it
    // off again.
    s.flags = 4;
    SetMcmLogSettingsForTesting(s);
    testing::internal::CaptureStderr();
    device.Write16(0x4, 0xABCD);
    std::uint16_t v;
    device.Read16(0x4, &v);
    s.flags = 0;
    SetMcmLogSettingsForTesting(s);
    device.Write16(0x4, 0x1);
    const std::string out = testing::internal::GetCapturedStderr();
    SetMcmLogSettingsForTesting(saved);
    // The trace shows the value in hex without leading 0x, and its size in bytes.
    EXPECT_NE(out.find("][000004] DEBUG: I2C write <3> 0x4 = abcd (size: 2)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("][000004] DEBUG: I2C read <3> 0x4 = abcd (size: 2)\n"), std::string::npos) << out;
    // Nothing traces the write made after the flags were cleared.
    EXPECT_EQ(out.find("= 1 (size"), std::string::npos) << out;
    EXPECT_EQ(out.find("Mapping device"), std::string::npos) << out;  // category 8 is off
}

}  // namespace
