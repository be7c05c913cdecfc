/*
 * Builds one opened camera. Open reads the CSI link setup on a short-lived channel, then opens the
 * lasting control channel, checks the driver version, wraps the channel in the microcontroller
 * handle and creates the camera module over that handle. The device keeps only a weak reference to
 * the channel, so releasing the handle in Close releases the channel too. Loss reaches the
 * surprise-removal listener on two paths: a module reset arrives through OnModuleEvent, and the
 * grabber's loss reports, including those from the hang-up probe in CheckPresence, arrive through
 * OnDeviceLost.
 */
#include "v4lx/Device.h"

#include <poll.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "mcm/LogStream.h"
#include "mcm/McmDevice.h"
#include "v4lx/CaptureStatus.h"
#include "v4lx/DriverQueries.h"
#include "v4lx/HalvikCameraDriverBridge.h"
#include "v4lx/StreamGrabber.h"

namespace V4lX {

namespace {

const char kMissingLaneSetting[] = "Missing lane frequency setting in device-tree";

// Reads the CSI-2 link configuration on a short-lived control channel's
// read-write descriptor (opening it logs and throws like the channel does).
mcm::CsiConfiguration ReadCsiConfiguration(const std::string& path) {
    mcm::CsiConfiguration csi;
    // The temporary bridge is destroyed at the end of this statement, so its descriptor is closed
    // before Open opens its own.
    if (!GetDriverCsiInformation(HalvikCameraDriverBridge(path).GetFd(), &csi)) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: " << kMissingLaneSetting << "\n";
        throw std::runtime_error(kMissingLaneSetting);
    }
    return csi;
}

}  // namespace

Device* Device::Create() {
    return new Device();
}

void Device::Destroy(Device* device) {
    delete device;
}

// The grabber shares this device's mutex, and registering as its device-lost listener routes its
// loss reports to OnDeviceLost.
Device::Device() : m_streamGrabber(new StreamGrabber(&m_mutex)) {
    m_streamGrabber->SetDeviceLostListener(this);
}

Device::~Device() {
    Close();
    delete m_streamGrabber;
}

void Device::SetSurpriseRemovalListener(ISurpriseRemoval* listener) {
    m_surpriseRemovalListener = listener;
}

std::uint32_t Device::Open(const DeviceDiscoveryInfo& info) {
    try {
        const mcm::CsiConfiguration csi = ReadCsiConfiguration(info.devicePath);
        auto bridge = std::make_shared<HalvikCameraDriverBridge>(info.devicePath);
        CheckDriverVersion(bridge->GetFd());
        m_mcmDevice = std::make_shared<McmDevice>(std::shared_ptr<IMcmBridge>(bridge));
        m_channel = bridge;
        // After this reset the microcontroller handle holds the channel, so m_channel expires once
        // that handle is released.
        bridge.reset();
        m_cameraModule = CreateCameraModule(m_mcmDevice, csi);
        m_cameraModule->Initialize();
        m_cameraModule->RegisterCallback(this);
        m_streamGrabber->SetDevicePath(info.devicePath);
        return kStatusOk;
    } catch (const std::runtime_error& error) {
        MCM_LOG(kMcmCatGeneral, kMcmWarning) << "WARNING: Problem using McmDevice: " << error.what() << "\n";
        return kStatusOpenFailed;
    }
}

std::uint32_t Device::Close() {
    if (m_cameraModule != nullptr) {
        m_cameraModule->UnregisterCallback();
        // The callback is removed before the module is deleted, so the module cannot call into
        // this device after it is gone.
        delete m_cameraModule;
        m_cameraModule = nullptr;
    }
    m_mcmDevice.reset();
    m_channel.reset();
    return kStatusOk;
}

void Device::CheckPresence() {
    // lock() yields null before Open and after Close, when no handle keeps the channel.
    const std::shared_ptr<HalvikCameraDriverBridge> channel = m_channel.lock();
    if (!channel) {
        return;
    }
    // With no events requested, poll can still report POLLHUP, and a timeout of 0 makes the check
    // return at once.
    pollfd request{channel->GetFd(), 0, 0};
    int ready;
    do {
        ready = poll(&request, 1, 0);
    } while (ready == -1 && errno == EINTR);
    if (ready == 1 && (request.revents & POLLHUP) != 0) {
        m_streamGrabber->ReportDeviceLoss(ENODEV);
    }
}

IStreamGrabber* Device::GetStreamGrabber() {
    return m_streamGrabber;
}

std::uint32_t Device::GetStreamGrabber(StreamGrabber** grabber) {
    *grabber = m_streamGrabber;
    return kStatusOk;
}

void Device::OnModuleEvent() {
    // The camera module was reset: what the producer set up in it is gone, so no
    // frame comes until the camera is opened again. Each reset is reported.
    m_streamGrabber->MarkDeviceLost("device reset");
    OnDeviceLost();
}

void Device::OnDeviceLost() {
    if (ISurpriseRemoval* listener = m_surpriseRemovalListener.load()) {
        listener->OnSurpriseRemoval();
    }
}

}  // namespace V4lX
