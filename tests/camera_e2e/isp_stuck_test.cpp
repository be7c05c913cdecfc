// An ISP that never finishes a change fails the operation that waits for it:
// the camera open, the AcquisitionStart or AcquisitionStop command after the
// change, and a feature write answer an error within one wait's limit, instead
// of going on as if the ISP were idle.
// Runs a copy of the Brixmo deliverable whose waits are cut short.
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_e2e/E2eFixture.h"
#include "camera_e2e/QuickIspWaits.h"
#include "simcam/Ap1302Model.h"

namespace e2e {
namespace {

// Values of the Width and OffsetX nodes.
constexpr uint64_t kWidth = 0x100008C0 + 12;
constexpr uint64_t kOffsetX = 0x100008E0 + 12;

GenTLApi& QuickWaitsBrixmo() {
    static GenTLApi& api = []() -> GenTLApi& {
        auto* loaded = new GenTLApi;  // lives as long as the process, like the library
        std::string error;
        if (!LoadGenTL(XOLM_QUICK_WAITS_PRODUCER, *loaded, error)) {
            throw std::runtime_error("cannot load " XOLM_QUICK_WAITS_PRODUCER ": " + error);
        }
        return *loaded;
    }();
    return api;
}

simcam::Ap1302Model& IspOf(simcam::Node& node) {
    return dynamic_cast<simcam::Ap1302Model&>(node.mcm.Isp());
}

enum class Busy { kAtomic, kStall };

// A feature write through the remote port.
struct Write {
    uint64_t address;
    uint32_t value;
};

struct StuckCase {
    const char* name;
    Busy bit;                    // the bit that never clears
    bool opened;                 // the camera is open before the ISP gets stuck
    std::vector<Write> healthy;  // writes made before the ISP gets stuck
    std::vector<Write> stuck;    // writes that succeed after it got stuck
    Write failing;               // the write that fails (the open when not opened)
    GC_ERROR status;
    const char* error;  // the last error's text
};

void PrintTo(const StuckCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kAtomicError = "ISP atomic update did not complete: ATOMIC still busy after 0.1 s";
const char* const kStallError = "ISP stall request did not complete: SYS_START still busy after 0.1 s";

const StuckCase kCases[] = {
    // The start-up's stall handshake: the V4L device's open fails.
    {"StallAtOpen",
     Busy::kStall,
     false,
     {},
     {},
     {},
     kOwnRecord,
     "Failed to open the V4L device (V4lXApi call failed with error code 0x4)"},
    // Pushing the feature defaults: the second region update waits for the first.
    {"AtomicAtOpen", Busy::kAtomic, false, {}, {}, {}, GC_ERR_ERROR, kAtomicError},
    // A stall change that the ISP never completes fails the next start or stop,
    // not the one that requested it.
    {"StallChangeOfTheStartFailsTheStop",
     Busy::kStall,
     true,
     {},
     {{kAcquisitionStartAddress, 1}},
     {kAcquisitionStopAddress, 1},
     GC_ERR_ERROR,
     kStallError},
    {"StallChangeOfTheStopFailsTheStart",
     Busy::kStall,
     true,
     {{kAcquisitionStartAddress, 1}},
     {{kAcquisitionStopAddress, 1}},
     {kAcquisitionStartAddress, 1},
     GC_ERR_ERROR,
     kStallError},
    // The first region update is never applied; the next one waits for it.
    {"AtomicAtFeatureWrite",
     Busy::kAtomic,
     true,
     {{kWidth, 128}},
     {{kOffsetX, 8}},
     {kOffsetX, 16},
     GC_ERR_ERROR,
     kAtomicError},
};

class IspStuck : public StreamingCamera, public ::testing::WithParamInterface<StuckCase> {
protected:
    IspStuck() : StreamingCamera(QuickWaitsBrixmo(), "Brixmo") {}

    void MakeStuck(Busy bit) {
        auto lock = camera->Locked();
        simcam::Ap1302Faults& faults = IspOf(*camera).faults;
        if (bit == Busy::kAtomic) {
            faults.atomicBusyReads = -1;
        } else {
            faults.stallStuck = true;
        }
    }

    int BusyPolls(Busy bit) {
        auto lock = camera->Locked();
        const simcam::Ap1302BusyReads& reads = IspOf(*camera).BusyReads();
        return bit == Busy::kAtomic ? reads.atomic : reads.stall;
    }
};

TEST_P(IspStuck, OperationFailsWithTheWaitAfterOneLimit) {
    const StuckCase& c = GetParam();
    if (c.opened) {
        ASSERT_NO_FATAL_FAILURE(OpenCamera());
    } else {
        ASSERT_NO_FATAL_FAILURE(OpenInterface());
    }
    for (const Write& w : c.healthy) {
        ASSERT_NO_FATAL_FAILURE(WriteFeature(w.address, w.value));
    }
    MakeStuck(c.bit);
    for (const Write& w : c.stuck) {
        ASSERT_NO_FATAL_FAILURE(WriteFeature(w.address, w.value));
    }

    const int pollsBefore = BusyPolls(c.bit);
    GC_ERROR status = GC_ERR_SUCCESS;
    if (c.opened) {
        size_t size = sizeof c.failing.value;
        status = g.GCWritePort(port, c.failing.address, &c.failing.value, &size);
    } else {
        status = g.IFOpenDevice(iface, CameraId().c_str(), DEVICE_ACCESS_CONTROL, &device);
    }
    EXPECT_EQ(status, c.status);
    const LastError error = ReadLastError(g);
    EXPECT_EQ(error.code, GC_ERR_ERROR);
    EXPECT_EQ(error.text, c.error);

    // One wait ran to its limit; none was added to another.
    const int polls = BusyPolls(c.bit) - pollsBefore;
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, kPollsPerQuickWait);

    if (c.opened) {
        EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, IspStuck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StuckCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
