// One opened camera as the capture library holds it: the capture engine, the
// handle on the module microcontroller (which owns the control channel) and the
// camera module that programs the ISP. Device resets reported by the camera
// module, and the loss of the device that any request of the capture engine
// notices, are passed on to a surprise-removal listener; either leaves the
// camera lost until it is opened again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "camera/ICameraModule.h"
#include "mcm/CsiConfiguration.h"
#include "v4lx/Enumerator.h"
#include "v4lx/StreamGrabber.h"

class HalvikCameraDriverBridge;
class IStreamGrabber;
class McmDevice;

namespace V4lX {

class Device : public ICameraModule::IModuleEvent, public StreamGrabber::IDeviceLost {
public:
    // Told when the camera module reports a device reset, in the thread that
    // performed the reset, and once when a request of the capture engine finds
    // the device gone, in the thread that made it.
    class ISurpriseRemoval {
    public:
        virtual void OnSurpriseRemoval() = 0;
        virtual ~ISurpriseRemoval() = default;
    };

    // A new device owning a new stream grabber; release it with Destroy.
    static Device* Create();
    // Deletes the device (null is ignored).
    static void Destroy(Device* device);

    // Null allowed. Takes no lock.
    void SetSurpriseRemovalListener(ISurpriseRemoval* listener);

    // Opens the camera of the record's node: CSI information, control channel,
    // driver version, microcontroller, camera module (created and initialised),
    // event callback and the grabber's node path. 0 on success; 4 after a
    // std::runtime_error (or subclass) of those steps, logged as a WARNING. Other
    // exceptions pass. What was set up before a failure stays until Close.
    std::uint32_t Open(const DeviceDiscoveryInfo& info);
    // Unregisters and deletes the camera module, then releases the microcontroller
    // handle (and with it the control channel). Always 0; also on a device that
    // never opened.
    std::uint32_t Close();

    // Looks whether the camera is still there, without waiting: the control
    // channel's descriptor hangs up once the device is gone, which marks it lost
    // as any request that finds it gone does. Does nothing before Open and after
    // Close. Any thread; also StreamGrabber::IDeviceLost.
    void CheckPresence() override;

    IStreamGrabber* GetStreamGrabber();
    std::uint32_t GetStreamGrabber(StreamGrabber** grabber);
    // Null before a successful module creation and after Close.
    ICameraModule* GetCameraModule() { return m_cameraModule; }

    // ICameraModule::IModuleEvent
    void OnModuleEvent() override;
    // StreamGrabber::IDeviceLost
    void OnDeviceLost() override;
    ~Device() override;

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

private:
    Device();

    // Shared with the stream grabber, which locks it for its state and queues.
    std::recursive_mutex m_mutex;
    StreamGrabber* m_streamGrabber = nullptr;
    std::shared_ptr<McmDevice> m_mcmDevice;
    // The control channel, which the microcontroller's handle keeps; watched for
    // a hang-up by CheckPresence.
    std::weak_ptr<HalvikCameraDriverBridge> m_channel;
    ICameraModule* m_cameraModule = nullptr;
    // Set at open; read by the resetting thread and the grab thread.
    std::atomic<ISurpriseRemoval*> m_surpriseRemovalListener{nullptr};
};

// Creates the camera module for an opened microcontroller. Defined by the
// library that carries the camera module implementation (the producer links it).
ICameraModule* CreateCameraModule(std::shared_ptr<McmDevice> mcmDevice, const mcm::CsiConfiguration& csi);

}  // namespace V4lX
