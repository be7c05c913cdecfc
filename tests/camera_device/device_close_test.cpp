// Closing the camera device while other threads use it: a call that holds the
// device keeps the camera and the remote port until it returns, and a thread
// waiting for the device-lost event is let go.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "camera/CameraDevice.h"
#include "camera/DeviceInfoMCM.h"
#include "capi/HandleRegistry.h"
#include "framework/DefaultEvent.h"
#include "simcam/Simcam.h"
#include "support/BlockedThread.h"
#include "support/WaitForWaiter.h"

namespace {

constexpr const char* kPath = "/dev/video6";
// A bound for a loaded, sanitised run; the waiter leaves within milliseconds.
constexpr auto kWaitLimit = std::chrono::seconds(30);

// The device with its module lock in reach, to hold it as a call of another
// thread (DevOpenDataStream, DevGetPort) does.
class LockableDevice : public Device {
public:
    using Device::Device;
    CModuleMutex& ModuleMutex() { return mutex; }
};

V4lX::DeviceDiscoveryInfo Discovery() {
    V4lX::DeviceDiscoveryInfo info;
    info.gencpVersion = 0x00010002;
    info.manufacturerName = "Trelk";
    info.modelName = "Brixmo";
    info.familyName = "XOLM";
    info.deviceVersion = "1.0";
    info.serialNumber = "SIM00006";
    info.devicePath = kPath;
    return info;
}

uint64_t ValueOf(const void* handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

class DeviceClose : public ::testing::Test {
protected:
    void SetUp() override {
        simcam::RemoveAllNodes();
        simcam::AddCamera("Brixmo", kPath);
        device = boost::make_shared<LockableDevice>(boost::make_shared<CDeviceInfoMCM>(Discovery()), 0x10,
                                                    DEVICE_ACCESS_CONTROL);
        ASSERT_EQ(device->Open(), GC_ERR_SUCCESS);
        device->SetHandle(CHandleRegistry::Instance().RegisterModule(device));
    }
    void TearDown() override {
        device.reset();
        simcam::RemoveAllNodes();
        EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
    }

    boost::shared_ptr<LockableDevice> device;
};

TEST_F(DeviceClose, WaitsForACallThatHoldsTheDevice) {
    CHandleRegistry& registry = CHandleRegistry::Instance();
    PORT_HANDLE port = nullptr;
    ASSERT_EQ(device->GetPort(&port), GC_ERR_SUCCESS);
    DS_HANDLE stream = nullptr;
    std::atomic<pid_t> closer{0};
    std::thread closing;
    {
        std::lock_guard<CModuleMutex> call(device->ModuleMutex());
        closing = std::thread([&] {
            closer = CurrentThreadId();
            device->Close();
        });
        // The close sleeps on the device's lock itself: a futex on a word of it.
        CModuleMutex& deviceLock = device->ModuleMutex();
        const SleepingCall blocked = WaitUntilSleepingIn(closer, [](const SleepingCall&) { return true; });
        EXPECT_NE(blocked.number, -1) << "the close went through under the call";
        EXPECT_TRUE(blocked.number == -1 || IsFutexWithin(blocked, &deviceLock, sizeof deviceLock))
            << "the close sleeps in system call " << blocked.number << " on 0x" << std::hex << blocked.firstArgument
            << ", not on the device lock at " << &deviceLock;
        // Nothing is torn down under the call: the port handle it reads is
        // still served, and the camera still gives a stream.
        PORT_HANDLE again = nullptr;
        EXPECT_EQ(device->GetPort(&again), GC_ERR_SUCCESS);
        EXPECT_EQ(again, port);
        EXPECT_TRUE(registry.GetPort(ValueOf(port)));
        EXPECT_EQ(device->OpenDataStream(Device::kStreamId, &stream), GC_ERR_SUCCESS);
    }
    closing.join();

    // A call after the close finds the device closed, and nothing it handed out remains.
    PORT_HANDLE after = nullptr;
    EXPECT_EQ(device->GetPort(&after), GC_ERR_NOT_INITIALIZED);
    DS_HANDLE second = nullptr;
    EXPECT_EQ(device->OpenDataStream(Device::kStreamId, &second), GC_ERR_NOT_INITIALIZED);
    EXPECT_FALSE(registry.GetPort(ValueOf(port)));
    EXPECT_FALSE(registry.GetModule(ValueOf(stream)));
    EXPECT_FALSE(registry.GetModule(device->GetHandle()));
}

TEST_F(DeviceClose, LetsAWaiterForTheModuleEventGoAndRemovesItsHandle) {
    EVENT_HANDLE handle = nullptr;
    ASSERT_EQ(device->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_SUCCESS);
    const boost::shared_ptr<IEvent> event = CHandleRegistry::Instance().GetEvent(ValueOf(handle));
    ASSERT_TRUE(event);
    std::future<GC_ERROR> waiter = std::async(std::launch::async, [&] {
        uint8_t data[12] = {};
        size_t size = sizeof data;
        return event->GetData(data, &size, GENTL_INFINITE);
    });
    WaitForWaiter(dynamic_cast<CDefaultEvent&>(*event));

    device->Close();
    const bool ended = waiter.wait_for(kWaitLimit) == std::future_status::ready;
    if (!ended) {
        event->Kill();  // lets the stuck waiter go, so that the test can end
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
    EXPECT_FALSE(CHandleRegistry::Instance().GetEvent(ValueOf(handle)));
}

}  // namespace
