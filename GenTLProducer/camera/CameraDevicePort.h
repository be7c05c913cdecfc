// The remote device's port: the stand-alone GenTL port that DevGetPort returns
// for an open camera. It serves the camera description at 0xC0000000 and every
// other address from the register model's root register map. Opening it creates
// the camera runtime, builds and initialises the register model (which pushes
// every feature default to the camera) and starts the update thread, which
// refreshes the auto-function values every 500 ms under the port's mutex.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/shared_ptr.hpp>

#include "camera/ICtrlRegisterHandler.h"
#include "framework/DefaultPort.h"
#include "framework/EnumerationInfo.h"
#include "framework/IPort.h"
#include "framework/RegisterMap.h"

class IRegister;
class RuntimeMCM;
class RegisterModel;
namespace V4lX {
class Device;
}

class CameraDevicePort : public CDefaultPort<IPort>, public ICtrlRegisterHandler {
public:
    // Keeps the three; the port stays closed until Open. `device` is not owned.
    CameraDevicePort(V4lX::Device* device, const boost::shared_ptr<IEnumerationInfo>& deviceInfo,
                     uint32_t accessStatus);
    // Closes the port, then releases the runtime and any register model.
    ~CameraDevicePort() override;

    GC_ERROR WritePort(uint64_t address, const void* buffer, size_t* size) override;
    GC_ERROR ReadPort(uint64_t address, void* buffer, size_t* size) override;
    // GC_ERR_ERROR without a camera description or when the update thread cannot
    // start, GC_ERR_RESOURCE_IN_USE while open; exceptions of the camera side leave
    // the port closed and pass on.
    GC_ERROR Open() override;
    void CreatePortInfo() override;
    // Stops and joins the update thread (without the port mutex), then drops the
    // register model.
    void Close() override;
    void SetRootRegister(IRegister* root) override;

private:
    void UpdateThread();
    // Clears the runtime's control-register handler and deletes the model.
    void DropRegisterModel();
    // A read or write of the root map; the caller has checked buffer and size.
    GC_ERROR AccessRoot(bool write, uint64_t address, void* buffer, size_t* size);

    boost::shared_ptr<IEnumerationInfo> deviceInfo;
    V4lX::Device* device;
    uint32_t accessStatus;
    CRegisterMap registerMap;
    IRegister* root = nullptr;
    RegisterModel* registerModel = nullptr;
    std::unique_ptr<RuntimeMCM> runtime;
    std::thread updateThread;
    std::condition_variable updateCondition;
    std::mutex updateMutex;
    bool stopRequested = false;
};
