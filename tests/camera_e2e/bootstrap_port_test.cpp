// The camera's bootstrap registers written through the remote port: what the
// module serves read-only is refused by the port and never reaches the module's
// bus (whose microcontroller would refuse it too); the writable ones land.
#include <cstring>
#include <vector>

#include "camera_e2e/E2eFixture.h"

namespace e2e {
namespace {

class BootstrapPort : public StreamingCamera {};

TEST_F(BootstrapPort, OnlyWritableRegistersReachTheModule) {
    struct Case {
        const char* name;
        uint64_t address;
        std::vector<uint8_t> image;  // as the consumer writes it (little-endian values)
        GC_ERROR status;
        std::vector<uint8_t> module;  // what the module's register holds afterwards (big-endian values)
    };
    const Case cases[] = {
        {"GenCP version", 0x0000, {0, 0, 2, 0}, GC_ERR_ERROR, {}},
        {"model name", 0x0044, {'O', 't', 'h', 'e', 'r'}, GC_ERR_ERROR, {}},
        {"family name (a gap of the map)", 0x0084, {'F'}, GC_ERR_ERROR, {}},
        {"SBRM address", 0x01D8, {0, 0x20, 0, 0, 0, 0, 0, 0}, GC_ERR_ERROR, {}},
        {"timestamp", 0x01F0, {1, 0, 0, 0, 0, 0, 0, 0}, GC_ERR_ERROR, {}},
        {"user-defined name", 0x0184, {'r', 'i', 'g', 'h', 't', 0}, GC_ERR_SUCCESS, {'r', 'i', 'g', 'h', 't', 0}},
        {"device configuration",
         0x01E0,
         {0x78, 0x56, 0x34, 0x12},
         GC_ERR_SUCCESS,
         {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}},
        {"timestamp latch", 0x01F8, {1, 0, 0, 0}, GC_ERR_SUCCESS, {0, 0, 0, 1}},
    };
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = camera->mcm.Peek(static_cast<uint16_t>(c.address), c.image.size());
        camera->ClearTransfers();
        std::vector<uint8_t> image = c.image;
        size_t size = image.size();
        EXPECT_EQ(g.GCWritePort(port, c.address, image.data(), &size), c.status);
        bool wrote = false;
        for (const simcam::TransferLogEntry& t : camera->Transfers()) {
            EXPECT_EQ(t.error, 0) << std::hex << "refused transfer at 0x" << t.address;
            wrote = wrote || t.kind == simcam::TransferLogEntry::kWrite;
        }
        EXPECT_EQ(wrote, c.status == GC_ERR_SUCCESS);
        const uint16_t at = static_cast<uint16_t>(c.address);
        EXPECT_EQ(camera->mcm.Peek(at, c.module.empty() ? before.size() : c.module.size()),
                  c.module.empty() ? before : c.module);
    }
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace e2e
