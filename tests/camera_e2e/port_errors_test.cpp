// A register access of the remote port that the camera refuses keeps its status,
// and the consumer reads why as the last error: the text of the refused transfer,
// for the plain and the stacked port functions alike.
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "camera_e2e/E2eFixture.h"

namespace e2e {
namespace {

constexpr uint64_t kWidth = 0x100008C0 + 12;   // value of the Width node: an ISP register write
constexpr uint64_t kUserDefinedName = 0x0184;  // bootstrap register read from the module
constexpr uint16_t kIspWindowStart = 0x4000;   // CCI addresses of the ISP's first window
constexpr uint16_t kIspWindowEnd = 0xE000;

struct Refusal {
    const char* name;
    std::function<int(const simcam::TransferLogEntry&)> fault;
    const char* text;  // the last error
};

class PortErrors : public StreamingCamera {
protected:
    void Refuse(const std::function<int(const simcam::TransferLogEntry&)>& fault) {
        auto lock = camera->Locked();
        camera->faults.transferFault = fault;
    }
};

TEST_F(PortErrors, RefusedTransferIsTheLastError) {
    const Refusal refusals[] = {
        {"MicrocontrollerSilent", [](const simcam::TransferLogEntry&) { return EIO; },
         "send(): ioctl() failed: Input/output error"},
        {"IspWindowRefused",
         [](const simcam::TransferLogEntry& t) {
             return t.address >= kIspWindowStart && t.address < kIspWindowEnd ? EINVAL : 0;
         },
         "send(): ioctl() failed: Invalid argument"},
    };
    struct Access {
        const char* name;
        uint64_t address;
        std::function<GC_ERROR(GenTLApi&, void* port, uint64_t address, uint8_t* data, size_t size)> call;
        bool reachesIsp;
    };
    const Access accesses[] = {
        {"GCWritePort", kWidth,
         [](GenTLApi& g, void* port, uint64_t address, uint8_t* data, size_t size) {
             return g.GCWritePort(port, address, data, &size);
         },
         true},
        {"GCWritePortStacked", kWidth,
         [](GenTLApi& g, void* port, uint64_t address, uint8_t* data, size_t size) {
             PORT_REGISTER_STACK_ENTRY entry{address, data, size};
             size_t count = 1;
             return g.GCWritePortStacked(port, &entry, &count);
         },
         true},
        {"GCReadPort", kUserDefinedName,
         [](GenTLApi& g, void* port, uint64_t address, uint8_t* data, size_t size) {
             return g.GCReadPort(port, address, data, &size);
         },
         false},
        {"GCReadPortStacked", kUserDefinedName,
         [](GenTLApi& g, void* port, uint64_t address, uint8_t* data, size_t size) {
             PORT_REGISTER_STACK_ENTRY entry{address, data, size};
             size_t count = 1;
             return g.GCReadPortStacked(port, &entry, &count);
         },
         false},
    };
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    for (const Refusal& r : refusals) {
        for (const Access& a : accesses) {
            if (!a.reachesIsp && r.fault(simcam::TransferLogEntry{}) == 0) {
                continue;  // the bootstrap registers lie outside the ISP's window
            }
            SCOPED_TRACE(std::string(r.name) + " " + a.name);
            uint8_t data[4] = {128, 0, 0, 0};
            Refuse(r.fault);
            EXPECT_EQ(a.call(g, port, a.address, data, sizeof data), GC_ERR_ERROR);
            const LastError error = ReadLastError(g);
            EXPECT_EQ(error.code, GC_ERR_ERROR);
            EXPECT_EQ(error.text, r.text);
            // Once the camera takes the transfers again, so does the port.
            Refuse(nullptr);
            EXPECT_EQ(a.call(g, port, a.address, data, sizeof data), GC_ERR_SUCCESS);
        }
    }
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace e2e
