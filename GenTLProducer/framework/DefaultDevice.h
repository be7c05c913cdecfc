// CDefaultDevice: the generic GenTL device module. It holds the device's info
// record and access status, keeps the list of data streams the device offers,
// opens and closes them by ID and serves the device register space with the
// stream selector and the device-lost event notification. The camera device
// derives from it and supplies the port information, the remote-device port,
// the creation of data streams and the module event.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/ChildList.h"
#include "framework/DefaultModule.h"
#include "framework/DeviceInfo.h"
#include "framework/EnumerationInfo.h"
#include "framework/IDevice.h"
#include "framework/IStream.h"
#include "framework/RegisterMap.h"

// The members of a StreamEntry.
struct StreamEntryFields {
    boost::shared_ptr<IEnumerationInfo> info;
    boost::shared_ptr<IStream> stream;
    bool seen = false;
    bool isNew = true;
};

// One data stream the device offers. Move-only: destroying an entry closes its
// open stream (exceptions ignored).
using StreamEntry = ChildEntry<StreamEntryFields, IStream, &StreamEntryFields::stream>;
extern template struct ChildEntry<StreamEntryFields, IStream, &StreamEntryFields::stream>;

class CDefaultDevice : public CDefaultModule<IDevice>, public IRegisterSpace {
public:
    // Device register addresses.
    static constexpr uint64_t kRegStreamSelector = 0x0;
    static constexpr uint64_t kRegStreamSelectorMax = 0x4;
    static constexpr uint64_t kRegStreamID = 0x8;
    static constexpr uint64_t kRegDeviceAccessStatus = 0x940;
    static constexpr uint64_t kRegEventSelector = 0x9A0;
    static constexpr uint64_t kRegEventNotification = 0x9A4;
    static constexpr uint64_t kRegDocument = 0x1000;

    // EventNotification values of the DeviceLost event.
    static constexpr uint32_t kNotificationOff = 0;
    static constexpr uint32_t kNotificationOn = 1;
    static constexpr uint32_t kNotificationOnce = 2;

    // flags: the DEVICE_ACCESS_FLAGS the consumer asked for; they set the access status.
    CDefaultDevice(const boost::shared_ptr<CDefaultDeviceInfo>& deviceInfo, uint64_t parentHandle,
                   DEVICE_ACCESS_FLAGS flags);
    ~CDefaultDevice() override;

    GC_ERROR Open() override;
    void Close() override;
    GC_ERROR GetNumDataStreams(uint32_t* count) override;
    GC_ERROR GetDataStreamID(uint32_t index, char* buffer, size_t* size) override;
    GC_ERROR OpenDataStream(const char* streamId, DS_HANDLE* handle) override;
    GC_ERROR CloseDataStream(const char* streamId) override;
    uint32_t GetAccessStatus() override;
    std::string GetID() override;
    void CreatePortInfo() override = 0;

    GC_ERROR OnRegisterWrite(uint64_t address, void* data, size_t size) override;
    GC_ERROR OnRegisterRead(uint64_t address, void* data, size_t size) override;

    // Whether the event with this index (0: DeviceLost) is to be delivered now:
    // On delivers, Once delivers and falls back to Off. Lock-free: it runs in the
    // thread that reports the camera event.
    bool TestAndResetState(uint32_t eventIndex);

protected:
    // Creates, opens and registers the stream of the entry at index, stores it in
    // the entry and writes its handle.
    virtual GC_ERROR CreateStream(uint64_t index, DS_HANDLE* handle) = 0;

    std::vector<StreamEntry>::iterator FindStreamEntry(const char* streamId);
    // Fills StreamID for streamSelector ("No Stream selected" beyond the list).
    void RefreshSelectedStream();

    std::vector<StreamEntry> streams;
    boost::shared_ptr<CDefaultDeviceInfo> deviceInfo;
    uint32_t streamSelector = 0;
    uint32_t accessStatus = 0;
    std::atomic<uint32_t> deviceLostNotification{kNotificationOff};
};
