// A small module tree over the generic modules, derived the way the camera
// modules derive them: the system lists the interfaces it is given, each
// interface "discovers" the devices of a shared list, and each device offers
// the streams it is given, with a stand-in data stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "framework/DefaultDevice.h"
#include "framework/DefaultInterface.h"
#include "framework/DefaultSystem.h"
#include "framework/DeviceInfo.h"
#include "framework/IStream.h"

namespace fixture {

extern const char kSystemPortId[];
extern const char kInterfacePortId[];
extern const char kDevicePortId[];

// What the interfaces discover; tests change it between list updates.
struct Discovery {
    std::vector<boost::shared_ptr<CDefaultDeviceInfo>> devices;
    std::vector<std::string> streamIds{"Stream0"};
    // When set, the modules use a port ID that names no embedded document.
    bool withoutDocuments = false;
};

boost::shared_ptr<IEnumerationInfo> MakeSystemInfo();
boost::shared_ptr<IEnumerationInfo> MakeInterfaceInfo(const std::string& id, const std::string& displayName);
boost::shared_ptr<CDefaultDeviceInfo> MakeDeviceInfo(const std::string& id, const std::string& vendor = "Halvik",
                                                     const std::string& model = "Brixmo",
                                                     const std::string& serial = "0815");
// An info record answering STREAM_INFO_ID.
boost::shared_ptr<IEnumerationInfo> MakeStreamInfo(const std::string& id);

// Stand-in data stream: opens, closes (removing its handle) and answers nothing else.
class FakeStream : public CDefaultModule<IStream> {
public:
    FakeStream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle)
        : CDefaultModule<IStream>(parentHandle), info(info) {}
    GC_ERROR Open() override;
    void Close() override;
    GC_ERROR AllocAndAnnounceBuffer(uint64_t, void*, BUFFER_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR AnnounceBuffer(void*, uint64_t, void*, BUFFER_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR RevokeBuffer(BUFFER_HANDLE, void**, void**) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetBufferID(uint32_t, BUFFER_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetInfo(STREAM_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR QueueBuffer(BUFFER_HANDLE) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR FlushQueue(ACQ_QUEUE_TYPE) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR StartAcquisition(ACQ_START_FLAGS, uint64_t) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR StopAcquisition(ACQ_STOP_FLAGS) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetBufferInfo(BUFFER_HANDLE, BUFFER_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR GetBufferChunkData(BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetNextDeliveredBuffer(void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetNumBufferParts(BUFFER_HANDLE, uint32_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetBufferPartInfo(BUFFER_HANDLE, uint32_t, BUFFER_PART_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    std::string GetID() override;
    bool IsOpen();

private:
    boost::shared_ptr<IEnumerationInfo> info;
};

class TestDevice : public CDefaultDevice {
public:
    TestDevice(const boost::shared_ptr<CDefaultDeviceInfo>& info, uint64_t parentHandle, DEVICE_ACCESS_FLAGS flags,
               const Discovery& discovery)
        : CDefaultDevice(info, parentHandle, flags), discovery(discovery) {}
    ~TestDevice() override { CDefaultDevice::Close(); }
    // The generic open, then the stream entries and their selector registers.
    GC_ERROR Open() override;
    void CreatePortInfo() override;
    GC_ERROR GetPort(PORT_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR CreateStream(uint64_t index, DS_HANDLE* handle) override;
    boost::shared_ptr<IStream> StreamAt(size_t index);
    CRegisterMap& Registers() { return registerMap; }

private:
    const Discovery& discovery;
};

class TestInterface : public CDefaultInterface {
public:
    TestInterface(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle, const Discovery& discovery)
        : CDefaultInterface(info, parentHandle), discovery(discovery) {}
    ~TestInterface() override { CDefaultInterface::Close(); }
    // Marks the listed devices seen, appends new ones, drops the closed ones no
    // longer discovered, then runs the generic update.
    GC_ERROR UpdateDeviceList(bool8_t* changed, uint64_t timeoutMs) override;
    void CreatePortInfo() override;
    GC_ERROR CreateDevice(uint64_t index, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handle) override;
    std::vector<DeviceEntry>& Devices() { return devices; }
    CRegisterMap& Registers() { return registerMap; }

private:
    const Discovery& discovery;
};

class TestSystem : public CDefaultSystem {
public:
    TestSystem(std::vector<boost::shared_ptr<IEnumerationInfo>> interfaceInfos, const Discovery& discovery)
        : CDefaultSystem(MakeSystemInfo()), interfaceInfos(std::move(interfaceInfos)), discovery(discovery) {}
    ~TestSystem() override { CDefaultSystem::Close(); }
    // Appends the interfaces not listed yet, then runs the generic update.
    GC_ERROR UpdateInterfaceList(bool8_t* changed, uint64_t timeoutMs) override;
    void CreatePortInfo() override;
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* handle) override;
    CRegisterMap& Registers() { return registerMap; }
    int updates = 0;

private:
    std::vector<boost::shared_ptr<IEnumerationInfo>> interfaceInfos;
    const Discovery& discovery;
};

// Handles travel as void* through the GenTL types.
inline uint64_t HandleValue(void* handle) {
    return reinterpret_cast<uintptr_t>(handle);
}
inline void* HandlePointer(uint64_t handle) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
}

// Register helpers over a module's port.
uint32_t ReadU32(IPort& port, uint64_t address);
void WriteU32(IPort& port, uint64_t address, uint32_t value);
std::string ReadText(IPort& port, uint64_t address, size_t length);

}  // namespace fixture
