// Two consumer threads working on the children of one parent at once: every
// operation takes the parent's lock before the child's, and the registry's lock
// inside them.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/thread/barrier.hpp>

#include "capi/HandleRegistry.h"
#include "modules/ModuleFixtures.h"

namespace {

using namespace fixture;

constexpr int kRounds = 200;

TEST(ModuleConcurrencyTest, TwoThreadsOpenAndCloseDevicesOfOneInterface) {
    Discovery discovery;
    discovery.devices = {MakeDeviceInfo("cam0"), MakeDeviceInfo("cam1")};
    auto iface = boost::make_shared<TestInterface>(MakeInterfaceInfo("if0", "MIPI CSI-2"), 0x10, discovery);
    ASSERT_EQ(iface->Open(), GC_ERR_SUCCESS);
    iface->SetHandle(CHandleRegistry::Instance().RegisterModule(iface));
    ASSERT_EQ(iface->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);

    // Each thread opens its own device and a stream on it, and also contends for
    // the other thread's device, which answers "in use" or opens it.
    std::atomic<int> failures{0};
    auto worker = [&](const char* own, const char* other, uint32_t selector) {
        for (int i = 0; i < kRounds; ++i) {
            DEV_HANDLE handle = nullptr;
            const GC_ERROR opened = iface->OpenDevice(own, DEVICE_ACCESS_CONTROL, &handle);
            if (opened != GC_ERR_SUCCESS) {
                // The other thread may hold it for a moment.
                failures += opened == GC_ERR_RESOURCE_IN_USE ? 0 : 1;
                continue;
            }
            auto device =
                boost::dynamic_pointer_cast<IDevice>(CHandleRegistry::Instance().GetModule(HandleValue(handle)));
            DS_HANDLE stream = nullptr;
            if (!device || device->OpenDataStream("Stream0", &stream) != GC_ERR_SUCCESS) {
                ++failures;
            }
            WriteU32(*iface, 0x484, selector);
            DEV_HANDLE contended = nullptr;
            const GC_ERROR status = iface->OpenDevice(other, DEVICE_ACCESS_CONTROL, &contended);
            if (status == GC_ERR_SUCCESS) {
                iface->CloseDevice(other);
            } else if (status != GC_ERR_RESOURCE_IN_USE) {
                ++failures;
            }
            if (iface->CloseDevice(own) != GC_ERR_SUCCESS) {
                ++failures;
            }
        }
    };
    std::thread first(worker, "cam0", "cam1", 0);
    std::thread second(worker, "cam1", "cam0", 1);
    first.join();
    second.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CHandleRegistry::Instance().Count(), 1u) << "only the interface is left";
    iface->Close();
    CHandleRegistry::Destroy();
}

// Runs kRounds rounds in which two threads call `first` and `second` at the same
// moment: `prepare` runs before each round and `check` after it.
void RaceRounds(const std::function<void()>& prepare, const std::function<void()>& first,
                const std::function<void()>& second, const std::function<void(int)>& check) {
    boost::barrier barrier(3);
    auto racer = [&barrier](const std::function<void()>& action) {
        for (int round = 0; round < kRounds; ++round) {
            barrier.wait();  // round starts
            action();
            barrier.wait();  // round ends
        }
    };
    std::thread a(racer, first), b(racer, second);
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        barrier.wait();
        barrier.wait();
        check(round);
    }
    a.join();
    b.join();
}

TEST(ModuleConcurrencyTest, DeviceLostOnceIsDeliveredExactlyOnce) {
    Discovery discovery;
    TestDevice device(MakeDeviceInfo("cam0"), 0, DEVICE_ACCESS_CONTROL, discovery);
    ASSERT_EQ(device.Open(), GC_ERR_SUCCESS);
    std::atomic<int> delivered{0};
    auto report = [&] { delivered += device.TestAndResetState(0) ? 1 : 0; };
    RaceRounds(
        [&] {
            WriteU32(device, 0x9A4, CDefaultDevice::kNotificationOnce);
            delivered = 0;
        },
        report, report, [&](int round) { EXPECT_EQ(delivered.load(), 1) << "round " << round; });
}

TEST(ModuleConcurrencyTest, NotificationWrittenWhileAnEventIsReportedIsKept) {
    // A consumer switching the notification On while the camera reports: the
    // report may consume the Once, but never turns the consumer's On into Off.
    Discovery discovery;
    TestDevice device(MakeDeviceInfo("cam0"), 0, DEVICE_ACCESS_CONTROL, discovery);
    ASSERT_EQ(device.Open(), GC_ERR_SUCCESS);
    RaceRounds(
        [&] { WriteU32(device, 0x9A4, CDefaultDevice::kNotificationOnce); }, [&] { device.TestAndResetState(0); },
        [&] { WriteU32(device, 0x9A4, CDefaultDevice::kNotificationOn); },
        [&](int round) { EXPECT_EQ(ReadU32(device, 0x9A4), CDefaultDevice::kNotificationOn) << "round " << round; });
}

}  // namespace
