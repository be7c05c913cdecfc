/*
 * Serves the remote-device port of one camera. Open declares the device description in
 * registerMap, builds a fresh RuntimeMCM wired to the V4lX grabber and camera module, creates the
 * register model on it and starts a thread that every 500 ms checks the camera's presence and
 * calls trig_update. Description-region reads come from registerMap; all other reads and writes go
 * through the root register given by SetRootRegister. The mutex guards model, root and open flag;
 * updateMutex and updateCondition only carry the stop request to the thread.
 */
#include "camera/CameraDevicePort.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <vector>

#include "camera/RuntimeMCM.h"
#include "camera/regmodel/IRegister.h"
#include "camera/regmodel/RegisterModel.h"
#include "framework/EmbeddedXml.h"
#include "framework/InfoString.h"
#include "framework/PortInfo.h"
#include "framework/Trace.h"
#include "v4lx/Device.h"

namespace {

// Addresses whose top four bits are 0xC, e.g. 0xC0001000 & 0xF0000000 == 0xC0000000, are served
// from the declared description instead of the register model.
constexpr uint64_t kDescriptionRegion = 0xC0000000;
constexpr uint64_t kRegionMask = 0xF0000000;
constexpr auto kUpdatePeriod = std::chrono::milliseconds(500);

// Only the two read-write statuses allow writes; reads are refused only for NOACCESS.
bool MayWrite(uint32_t accessStatus) {
    return accessStatus == DEVICE_ACCESS_STATUS_READWRITE || accessStatus == DEVICE_ACCESS_STATUS_OPEN_READWRITE;
}

}  // namespace

CameraDevicePort::CameraDevicePort(V4lX::Device* device, const boost::shared_ptr<IEnumerationInfo>& deviceInfo,
                                   uint32_t accessStatus)
    : deviceInfo(deviceInfo), device(device), accessStatus(accessStatus) {}

CameraDevicePort::~CameraDevicePort() {
    // The model goes before the runtime, since the model refers to it.
    Close();
    DropRegisterModel();
    runtime.reset();
}

void CameraDevicePort::CreatePortInfo() {
    Lock lock(mutex);
    portInfo.reset(new CDefaultPortInfo(
        1, "Halvik XOLM Device Port", "Device", "Device", GetInfoString(deviceInfo, DEVICE_INFO_VENDOR, false),
        GetInfoString(deviceInfo, DEVICE_INFO_MODEL, false), "1.0.0.0", "Custom", "Custom"));
}

GC_ERROR CameraDevicePort::Open() {
    Lock lock(mutex);
    // Opening again would replace the model under the running update thread.
    if (isOpen) {
        return GC_ERR_RESOURCE_IN_USE;
    }
    CreatePortInfo();

    std::vector<uint8_t> document;
    boost::shared_ptr<CDefaultUrlInfo> url;
    const std::string portId = GetInfoString(portInfo, PORT_INFO_ID, false);
    if (!GetModuleXml(portId.c_str(), document, url, kRemoteDeviceXmlAddress)) {
        return GC_ERR_ERROR;
    }
    // A port whose earlier Open failed declares its description again.
    registerMap.Clear();
    registerMap.Declare(kRemoteDeviceXmlAddress, CRegisterMap::kReadOnly, document.data(), document.size(), nullptr);
    urlInfos.urls.assign(1, url);

    // The old model refers to the old runtime: it goes first.
    DropRegisterModel();
    runtime.reset(new RuntimeMCM());
    // Failures from here on leave isOpen false; the new runtime stays in place until the next Open
    // replaces it.
    if (!runtime->UsesCameraModule()) {
        return GC_ERR_ERROR;
    }
    runtime->SetStreamGrabber(device != nullptr ? device->GetStreamGrabber() : nullptr);
    runtime->SetCameraModule(device != nullptr ? device->GetCameraModule() : nullptr);
    runtime->SetCtrlRegisterHandler(this);

    registerModel = CreateRegisterModel(runtime.get());
    registerModel->Initialize();

    {
        std::lock_guard<std::mutex> guard(updateMutex);
        // Cleared under updateMutex so a stop left over from an earlier Close does not end the new
        // thread at once.
        stopRequested = false;
    }
    try {
        updateThread = std::thread(&CameraDevicePort::UpdateThread, this);
    } catch (const std::system_error& e) {
        if (TraceEnabled(kTraceDevice, 2)) {
            TraceOut("Exception occurred while creating thread: %s", e.what());
        }
        DropRegisterModel();
        return GC_ERR_ERROR;
    }
    // isOpen is set only once the thread runs, so every early return above leaves the port closed.
    isOpen = true;
    return GC_ERR_SUCCESS;
}

void CameraDevicePort::SetRootRegister(IRegister* newRoot) {
    Lock lock(mutex);
    root = newRoot;
}

GC_ERROR CameraDevicePort::WritePort(uint64_t address, const void* buffer, size_t* size) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (!MayWrite(accessStatus)) {
        return GC_ERR_ACCESS_DENIED;
    }
    if (size == nullptr || (buffer == nullptr && *size != 0)) {
        return GC_ERR_INVALID_PARAMETER;
    }
    return AccessRoot(true, address, const_cast<void*>(buffer), size);
}

GC_ERROR CameraDevicePort::ReadPort(uint64_t address, void* buffer, size_t* size) {
    Lock lock(mutex);
    if (!isOpen) {
        return GC_ERR_NOT_INITIALIZED;
    }
    if (accessStatus == DEVICE_ACCESS_STATUS_NOACCESS) {
        return GC_ERR_ACCESS_DENIED;
    }
    if (size == nullptr || (buffer == nullptr && *size != 0)) {
        return GC_ERR_INVALID_PARAMETER;
    }
    if ((address & kRegionMask) == kDescriptionRegion) {
        // Description reads bypass the root, so they work even before the model has set one.
        registerMap.Read(address, buffer, *size);
        return GC_ERR_SUCCESS;
    }
    return AccessRoot(false, address, buffer, size);
}

GC_ERROR CameraDevicePort::AccessRoot(bool write, uint64_t address, void* buffer, size_t* size) {
    // Called with mutex held; root stays null until SetRootRegister is called, and again after
    // DropRegisterModel.
    if (root == nullptr) {
        return GC_ERR_NOT_INITIALIZED;
    }
    const uint64_t space = root->GetSize();
    // Written as space - address < size so the check cannot overflow: space 0x100, address 0xF0,
    // size 0x20 gives 0x10 < 0x20, rejected.
    if (address >= space || space - address < *size) {
        return GC_ERR_INVALID_PARAMETER;
    }
    const uint32_t offset = static_cast<uint32_t>(address);
    const uint32_t length = static_cast<uint32_t>(*size);
    const uint16_t status = write ? root->Write(offset, buffer, length) : root->Read(offset, buffer, length);
    if (status == 0) {
        return GC_ERR_SUCCESS;
    }
    if (TraceEnabled(kTraceDevice, 2)) {
        TraceOut(write ? "Write register 0x%lx with size %zu failed. Error 0x%x"
                       : "Read register 0x%lx with size %zu failed. Error 0x%x",
                 static_cast<unsigned long>(address), *size, static_cast<unsigned>(status));
    }
    return GC_ERR_ERROR;
}

void CameraDevicePort::Close() {
    bool wasOpen = false;
    {
        Lock lock(mutex);
        // The lock is released before joining, because the update thread takes mutex around
        // trig_update and could otherwise never finish.
        wasOpen = isOpen;
    }
    if (wasOpen) {
        {
            std::lock_guard<std::mutex> guard(updateMutex);
            stopRequested = true;
        }
        // The predicate in UpdateThread sees stopRequested even if this notify comes before the
        // thread waits.
        updateCondition.notify_all();
        try {
            if (updateThread.joinable()) {
                updateThread.join();
            }
        } catch (const std::system_error& e) {
            if (TraceEnabled(kTraceDevice, 3)) {
                TraceOut("Exception occurred while calling join: %s", e.what());
            }
        }
        Lock lock(mutex);
        // The model is dropped only after the thread has ended, so trig_update never runs on a
        // deleted model.
        DropRegisterModel();
        isOpen = false;
    }
    CDefaultPort<IPort>::Close();
}

void CameraDevicePort::DropRegisterModel() {
    // Open and Close already hold mutex when they call this.
    Lock lock(mutex);
    if (runtime) {
        runtime->SetCtrlRegisterHandler(nullptr);
    }
    root = nullptr;
    if (registerModel != nullptr) {
        DeleteRegisterModel(registerModel);
        registerModel = nullptr;
    }
}

void CameraDevicePort::UpdateThread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(updateMutex);
            const auto deadline = std::chrono::system_clock::now() + kUpdatePeriod;
            // wait_until returns true only when stopRequested is set; a 500 ms timeout or a
            // spurious wakeup with the flag clear returns false and runs one update round.
            if (updateCondition.wait_until(guard, deadline, [this] { return stopRequested; })) {
                return;
            }
        }
        // A camera unplugged while nothing asks the node anything is noticed here.
        if (device != nullptr) {
            device->CheckPresence();
        }
        try {
            Lock lock(mutex);
            registerModel->trig_update();
        } catch (const std::exception& e) {
            if (TraceEnabled(kTraceDevice, 3)) {
                TraceOut("Exception occurred while calling trig_update: %s", e.what());
            }
        } catch (...) {
            if (TraceEnabled(kTraceDevice, 3)) {
                TraceText("Unknown exception occurred while calling trig_update");
            }
        }
    }
}
