// A register access of the remote port that the camera refuses keeps its status,
// and the consumer reads why as the last error: the text of the refused transfer,
// for the plain and the stacked port functions alike.
#include <cerrno>
#include <functional>
#include <string>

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
    const char* text;       // the last error
    bool refusesBootstrap;  // also the bootstrap registers, which lie outside the ISP's windows
};

class PortErrors : public StreamingCamera {
protected:
    void Refuse(const std::function<int(const simcam::TransferLogEntry&)>& fault) {
        auto lock = camera->Locked();
        camera->faults.transferFault = fault;
    }

    // Four bytes of the Width feature written, or of the user-defined name read,
    // with the plain or the stacked port function.
    GC_ERROR Call(bool write, bool stacked, uint8_t* data) {
        const uint64_t address = write ? kWidth : kUserDefinedName;
        size_t size = 4;
        if (stacked) {
            PORT_REGISTER_STACK_ENTRY entry{address, data, size};
            size_t count = 1;
            return write ? g.GCWritePortStacked(port, &entry, &count) : g.GCReadPortStacked(port, &entry, &count);
        }
        return write ? g.GCWritePort(port, address, data, &size) : g.GCReadPort(port, address, data, &size);
    }
};

TEST_F(PortErrors, RefusedTransferIsTheLastError) {
    const Refusal refusals[] = {
        {"MicrocontrollerSilent", [](const simcam::TransferLogEntry&) { return EIO; },
         "send(): ioctl() failed: Input/output error", true},
        {"IspWindowRefused",
         [](const simcam::TransferLogEntry& t) {
             return t.address >= kIspWindowStart && t.address < kIspWindowEnd ? EINVAL : 0;
         },
         "send(): ioctl() failed: Invalid argument", false},
    };
    struct Access {
        const char* name;
        bool write;  // the Width feature, else the user-defined name
        bool stacked;
    };
    const Access accesses[] = {
        {"GCWritePort", true, false},
        {"GCWritePortStacked", true, true},
        {"GCReadPort", false, false},
        {"GCReadPortStacked", false, true},
    };
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    for (const Refusal& r : refusals) {
        for (const Access& a : accesses) {
            if (!a.write && !r.refusesBootstrap) {
                continue;
            }
            SCOPED_TRACE(std::string(r.name) + " " + a.name);
            uint8_t data[4] = {128, 0, 0, 0};
            Refuse(r.fault);
            EXPECT_EQ(Call(a.write, a.stacked, data), GC_ERR_ERROR);
            const LastError error = ReadLastError(g);
            EXPECT_EQ(error.code, GC_ERR_ERROR);
            EXPECT_EQ(error.text, r.text);
            // Once the camera takes the transfers again, so does the port.
            Refuse(nullptr);
            EXPECT_EQ(Call(a.write, a.stacked, data), GC_ERR_SUCCESS);
        }
    }
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace e2e
