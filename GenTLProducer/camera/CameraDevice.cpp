/*
 * Implements the GenTL device module on top of the capture library's V4lX device. Open builds the
 * chain of V4lX device, CameraDevicePort, registered port handle and stream entry; Close takes it
 * down in roughly the reverse order under the same lock. The module event is shared with
 * OnSurpriseRemoval, which runs without the lock, so m_pModuleEvent is only read and swapped
 * through boost atomic operations. CreateStream hands each stream the grabber and the raw remote
 * port pointer.
 */
#include "camera/CameraDevice.h"

#include <boost/make_shared.hpp>

#include "camera/CameraDevicePort.h"
#include "camera/DeviceInfoMCM.h"
#include "camera/StaticStreamInfo.h"
#include "camera/Stream.h"
#include "camera/V4lXFailure.h"
#include "capi/HandleRegistry.h"
#include "capi/LastError.h"
#include "framework/NodemapDeliveredEvent.h"
#include "framework/PortInfo.h"
#include "framework/Trace.h"
#include "gentl/GenTLPrivate.h"
#include "v4lx/StreamGrabber.h"

namespace {

constexpr uint32_t kBigEndian = 1;
constexpr uint32_t kTlTypeValueCustom = 5;
constexpr uint64_t kModuleEventDataSize = 4;

template <class Handle>
Handle ToHandle(uint64_t value) {
    // GenTL handles are pointer types; the 64-bit registry value is carried in the pointer bits,
    // so 0 becomes a null handle.
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
}

}  // namespace

Device::Device(const boost::shared_ptr<CDefaultDeviceInfo>& info, uint64_t parentHandle, DEVICE_ACCESS_FLAGS flags)
    : CDefaultDevice(info, parentHandle, flags) {}

Device::~Device() {
    Device::Close();
    boost::atomic_store(&m_pModuleEvent, boost::shared_ptr<CNodemapDeliveredEvent>());
    m_pRemotePort.reset();
}

GC_ERROR Device::Open() {
    Lock lock(mutex);
    GC_ERROR status = CDefaultDevice::Open();
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    // The base open sets accessStatus; an unknown or no-access status stops here, before any V4lX
    // device is created.
    if (accessStatus == DEVICE_ACCESS_STATUS_UNKNOWN || accessStatus == DEVICE_ACCESS_STATUS_NOACCESS) {
        return GC_ERR_ACCESS_DENIED;
    }
    const auto cameraInfo = boost::dynamic_pointer_cast<CDeviceInfoMCM>(deviceInfo);
    if (!cameraInfo) {
        SetLastError(GC_ERR_ERROR, "Internal error. Bad device info.");
        return GC_ERR_XOLM_LAST_ERROR_RECORDED;
    }

    m_pV4lDevice = V4lX::Device::Create();
    m_pV4lDevice->SetSurpriseRemovalListener(this);
    const V4lX::DeviceDiscoveryInfo discovery = cameraInfo->GetDiscoveryInfo();
    const uint32_t openStatus = m_pV4lDevice->Open(discovery);
    if (openStatus != 0) {
        // The V4lX device stays in m_pV4lDevice on failure; Close destroys it.
        return ReportV4lXFailure("Failed to open the V4L device", openStatus);
    }

    m_pRemotePort = boost::make_shared<CameraDevicePort>(m_pV4lDevice, deviceInfo, accessStatus);
    status = m_pRemotePort->Open();
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    // Only a port that opened gets a registry handle; GetPort reports NOT_IMPLEMENTED while the
    // handle is 0.
    m_hRemotePort = CHandleRegistry::Instance().RegisterPort(m_pRemotePort);

    const auto streamInfo = boost::make_shared<CDefaultStaticStreamInfo>(kStreamId, "Custom", kTlTypeValueCustom);
    // An entry with the same ID already listed is marked seen rather than added twice.
    const auto entry = FindStreamEntry(streamInfo->GetID());
    if (entry == streams.end()) {
        streams.emplace_back(streamInfo);
    } else {
        entry->seen = true;
    }
    streamSelector = 0;
    registerMap.WriteUInt32(kRegStreamSelector, 0);
    // HighestIndex is taken of the stream count after the possible insert.
    registerMap.WriteUInt32(kRegStreamSelectorMax, HighestIndex(streams.size()));
    // As a write of the selector does: StreamID follows it.
    RefreshSelectedStream();
    return GC_ERR_SUCCESS;
}

void Device::Close() {
    // The whole close runs under the module lock, like every other operation:
    // a call that holds the device finishes with the camera in place, and a
    // call that comes later finds the device closed. Nothing that the steps
    // wait for (the port's update thread, the grab thread, event waiters)
    // takes the device's lock.
    Lock lock(mutex);
    // Unregistered before the port closes, so a registry lookup no longer yields the closing port.
    if (m_hRemotePort != 0) {
        CHandleRegistry::Instance().Unregister(m_hRemotePort);
        m_hRemotePort = 0;
    }
    if (m_pRemotePort) {
        // Blocks until the port's update thread has ended.
        m_pRemotePort->Close();
        m_pRemotePort.reset();
    }
    // No reset can raise the device-lost event any more: a thread waiting for
    // it ends with GC_ERR_ABORT, and the event's handle goes.
    if (const auto moduleEvent = boost::atomic_exchange(&m_pModuleEvent, boost::shared_ptr<CNodemapDeliveredEvent>())) {
        moduleEvent->Deinit();
    }
    streams.clear();
    if (m_pV4lDevice != nullptr) {
        const uint32_t status = m_pV4lDevice->Close();
        if (status != 0 && TraceEnabled(kTraceDevice, 2)) {
            TraceOut("Failed to close device. STATUS=%d", static_cast<int>(status));
        }
        // A failed close is only traced; the device is destroyed regardless.
        V4lX::Device::Destroy(m_pV4lDevice);
        m_pV4lDevice = nullptr;
    }
    CDefaultDevice::Close();
}

GC_ERROR Device::GetPort(PORT_HANDLE* port) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    *port = ToHandle<PORT_HANDLE>(m_hRemotePort);
    return m_hRemotePort != 0 ? GC_ERR_SUCCESS : GC_ERR_NOT_IMPLEMENTED;
}

void Device::CreatePortInfo() {
    portInfo.reset(new CDefaultPortInfo(kBigEndian, "Halvik XOLM GenTL Device Port", "TLDevice", "DevicePort", "Halvik",
                                        "XOLM", "1.0.0.0", "Custom", "Halvik XOLM GenTL Producer"));
}

GC_ERROR Device::RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* event) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (type != EVENT_MODULE) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // A second registration is refused while one event exists, until UnregisterEvent.
    if (boost::atomic_load(&m_pModuleEvent)) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    const auto moduleEvent = boost::make_shared<CNodemapDeliveredEvent>(kModuleEventDataSize);
    const GC_ERROR status = moduleEvent->Init();
    // An event whose Init fails is dropped here and never becomes visible to OnSurpriseRemoval.
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    const uint64_t value = CHandleRegistry::Instance().RegisterEvent(moduleEvent);
    *event = ToHandle<EVENT_HANDLE>(value);
    // The handle is set before the atomic store, so OnSurpriseRemoval never sees the event without
    // its handle.
    moduleEvent->SetHandle(value);
    boost::atomic_store(&m_pModuleEvent, moduleEvent);
    return GC_ERR_SUCCESS;
}

GC_ERROR Device::UnregisterEvent(EVENT_TYPE type) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (type != EVENT_MODULE) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // Swapped out before Deinit, so OnSurpriseRemoval can no longer load the event being torn
    // down; an empty slot gives INVALID_PARAMETER.
    const auto moduleEvent = boost::atomic_exchange(&m_pModuleEvent, boost::shared_ptr<CNodemapDeliveredEvent>());
    if (!moduleEvent) {
        return GC_ERR_INVALID_PARAMETER;
    }
    moduleEvent->Deinit();
    return GC_ERR_SUCCESS;
}

void Device::OnSurpriseRemoval() {
    if (TraceEnabled(kTraceDevice, 6)) {
        TraceOut("Event OnSurpriseRemoval");
    }
    // One atomic load: the local copy keeps the event alive through the push even if Close or
    // UnregisterEvent swaps it out meanwhile.
    const auto moduleEvent = boost::atomic_load(&m_pModuleEvent);
    if (!moduleEvent) {
        return;
    }
    if (!TestAndResetState(0)) {
        return;
    }
    // The payload is the 4-byte value 1, matching kModuleEventDataSize.
    const uint32_t lost = 1;
    moduleEvent->PushEvent(kDeviceLostEventId, &lost, sizeof lost);
}

GC_ERROR Device::CreateStream(uint64_t index, DS_HANDLE* handle) {
    V4lX::StreamGrabber* grabber = nullptr;
    // Without an open V4lX device the stream gets a null grabber.
    if (m_pV4lDevice != nullptr) {
        const uint32_t status = m_pV4lDevice->GetStreamGrabber(&grabber);
        if (status != 0) {
            return ReportV4lXFailure("Failed to get stream from V4L device", status);
        }
    }
    // streams.at throws std::out_of_range for an index past the list.
    const boost::shared_ptr<IEnumerationInfo> info = streams.at(index).info;
    // The stream receives a raw pointer to the remote port, which this device owns.
    return OpenAndRegisterChild(boost::make_shared<Stream>(info, GetHandle(), grabber, m_pRemotePort.get()),
                                streams.at(index).stream, handle);
}
