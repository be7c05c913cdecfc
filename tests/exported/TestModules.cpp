// The module tree of the test producer: the framework's generic system,
// interface, device and data stream with the hooks they leave open, one interface
// with one device, and a remote-device port whose fault addresses the tests use.
#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "capi/ExportedFrame.h"
#include "capi/HandleRegistry.h"
#include "capi/LastError.h"
#include "capi/SystemFactory.h"
#include "exported/TestProducerControls.h"
#include "exported/TestStream.h"
#include "framework/DefaultDevice.h"
#include "framework/DefaultInterface.h"
#include "framework/DefaultPort.h"
#include "framework/DefaultSystem.h"
#include "framework/DeviceInfo.h"
#include "framework/InterfaceInfo.h"
#include "framework/PortInfo.h"
#include "framework/RegisterMap.h"
#include "gentl/GenTLPrivate.h"

namespace {

using namespace testproducer;

// Remote-device port backed by kMemorySize bytes of zeroed memory. Reads and writes both pass
// through Access, which turns the fault addresses into thrown exceptions or chosen statuses before
// any range check.
class TestRemotePort : public CDefaultPort<IPort> {
public:
    ~TestRemotePort() override { Close(); }

    GC_ERROR Open() override {
        Lock lock(mutex);
        // isOpen is set only after the base Open, and Access answers GC_ERR_NOT_INITIALIZED until
        // then.
        CDefaultPort<IPort>::Open();
        isOpen = true;
        return GC_ERR_SUCCESS;
    }
    void CreatePortInfo() override {
        portInfo.reset(new CDefaultPortInfo(0, "TestRemotePort", "Device", "Device", "Test", "Test", "1.0.0.0",
                                            "Custom", "Test remote device"));
    }
    GC_ERROR GetPortInfo(PORT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) override {
        // The cast lets the test command codes 1000 to 1004, which lie outside the enum, be
        // matched. Every other command goes to the default port info.
        switch (static_cast<int32_t>(command)) {
            case kInfoThrowRuntimeError:
                throw std::runtime_error("test info failure");
            case kInfoThrowNonStandard:
                throw 7;
            case kInfoThrowInvalidArgument:
                throw std::invalid_argument("test info invalid argument");
            case kInfoThrowOutOfRange:
                throw std::out_of_range("test info out of range");
            case kInfoThrowAccessError:
                throw CRegisterMap::access_error("test info access error");
            default:
                return CDefaultPort<IPort>::GetPortInfo(command, type, buffer, size);
        }
    }
    GC_ERROR ReadPort(uint64_t address, void* buffer, size_t* size) override {
        Lock lock(mutex);
        // Access runs before any copy, so a fault address or a range outside memory copies nothing
        // and leaves *size as the caller passed it.
        const GC_ERROR status = Access(address, *size);
        if (status == GC_ERR_SUCCESS) {
            std::memcpy(buffer, memory_ + address, *size);
        }
        return status;
    }
    GC_ERROR WritePort(uint64_t address, const void* buffer, size_t* size) override {
        Lock lock(mutex);
        const GC_ERROR status = Access(address, *size);
        if (status == GC_ERR_SUCCESS) {
            std::memcpy(memory_ + address, buffer, *size);
        }
        return status;
    }

private:
    // Fails as the address asks, else checks the range of the plain memory.
    GC_ERROR Access(uint64_t address, size_t size) {
        // This check comes before the fault addresses, so a port that is not open answers
        // GC_ERR_NOT_INITIALIZED even at a throwing address.
        if (!isOpen) {
            return GC_ERR_NOT_INITIALIZED;
        }
        switch (address) {
            case kThrowInvalidArgument:
                throw std::invalid_argument("test invalid argument");
            case kThrowOutOfRange:
                throw std::out_of_range("test out of range");
            case kThrowAccessError:
                throw CRegisterMap::access_error("test access error");
            case kThrowRuntimeError:
                throw std::runtime_error("test runtime error");
            case kThrowNonStandard:
                throw 7;
            case kReturnAccessDenied:
                return GC_ERR_ACCESS_DENIED;
            case kRecordOwnError:
                // The error GC_ERR_IO and its text go into the calling thread's last-error record,
                // and the private status is returned instead of GC_ERR_IO.
                SetLastError(GC_ERR_IO, "test recorded error");
                return GC_ERR_XOLM_LAST_ERROR_RECORDED;
            default:
                break;
        }
        // Written so nothing can overflow. An address above 0x100 fails the first test, so the
        // subtraction never wraps. With address 0xF0, size 0x10 passes (0x10 is not above 0x10)
        // but size 0x11 fails. Address 0x100 with size 0 passes as an empty access.
        if (address > kMemorySize || size > kMemorySize - address) {
            return GC_ERR_INVALID_ADDRESS;
        }
        return GC_ERR_SUCCESS;
    }

    uint8_t memory_[kMemorySize] = {};
};

// Test device with one stream record. Opening it also creates, opens and registers its remote
// port, and closing it unregisters that port.
class TestDevice : public CDefaultDevice {
public:
    TestDevice(const boost::shared_ptr<CDefaultDeviceInfo>& info, uint64_t parentHandle, DEVICE_ACCESS_FLAGS flags)
        : CDefaultDevice(info, parentHandle, flags) {
        streams.emplace_back(CreateTestStreamInfo());
    }
    ~TestDevice() override { Close(); }

    GC_ERROR Open() override {
        Lock lock(mutex);
        CDefaultDevice::Open();
        // The port is opened before it is registered, so the handle GetPort hands out is usable at
        // once.
        auto port = boost::make_shared<TestRemotePort>();
        port->Open();
        remotePort_ = CHandleRegistry::Instance().RegisterPort(port);
        return GC_ERR_SUCCESS;
    }
    void Close() override {
        Lock lock(mutex);
        // A zero handle means no port is registered. This makes Close safe to repeat, as the
        // destructor calls it again after any explicit Close.
        if (remotePort_ != 0) {
            CHandleRegistry::Instance().Unregister(remotePort_);
            remotePort_ = 0;
        }
        CDefaultDevice::Close();
    }
    GC_ERROR GetPort(PORT_HANDLE* port) override {
        Lock lock(mutex);
        // A closed device has no registered port, so it answers GC_ERR_NOT_INITIALIZED instead of
        // a handle.
        if (!isOpen) {
            return GC_ERR_NOT_INITIALIZED;
        }
        *port = HandlePointer(remotePort_);
        return GC_ERR_SUCCESS;
    }
    void CreatePortInfo() override {
        portInfo.reset(new CDefaultPortInfo(0, "Halvik XOLM GenTL Device Port", "TLDevice", "DevicePort", "Test",
                                            "Test", "1.0.0.0", "Custom", "Test device"));
    }

protected:
    // Builds the test stream with this device's handle as parent. OpenAndRegisterChild opens it,
    // stores it in the stream's slot and returns its handle.
    GC_ERROR CreateStream(uint64_t index, DS_HANDLE* handleOut) override {
        return OpenAndRegisterChild(CreateTestStream(streams[index].info, GetHandle()), streams[index].stream,
                                    handleOut);
    }

private:
    uint64_t remotePort_ = 0;
};

class TestInterface : public CDefaultInterface {
public:
    TestInterface(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle)
        : CDefaultInterface(info, parentHandle) {}
    ~TestInterface() override { Close(); }

    GC_ERROR UpdateDeviceList(bool8_t* changed, uint64_t timeoutMs) override {
        Lock lock(mutex);
        // The single device record is added on the first update while open and never again. The
        // base update still runs every time, so it alone sets the changed flag.
        if (isOpen && devices.empty()) {
            devices.emplace_back(boost::make_shared<CDefaultDeviceInfo>(kDeviceId, "Test", "TestModel", "Custom",
                                                                        "Test device", DEVICE_ACCESS_STATUS_READWRITE,
                                                                        6, "Product", "Test", "0001", "1.0", "user"));
        }
        return CDefaultInterface::UpdateDeviceList(changed, timeoutMs);
    }
    void CreatePortInfo() override {
        portInfo.reset(new CDefaultPortInfo(0, "Halvik XOLM GenTL Interface Module", "TLInterface", "InterfacePort",
                                            "Test", "Test", "1.0.0.0", "Custom", "Test interface"));
    }

protected:
    GC_ERROR CreateDevice(uint64_t index, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* handleOut) override {
        // The consumer's access flags are passed on to the new device unchanged.
        return OpenAndRegisterChild(boost::make_shared<TestDevice>(devices[index].info, GetHandle(), flags),
                                    devices[index].device, handleOut);
    }
};

class TestSystem : public CDefaultSystem {
public:
    // The system offers exactly one interface, kInterfaceId, present from construction.
    explicit TestSystem(const boost::shared_ptr<IEnumerationInfo>& info) : CDefaultSystem(info) {
        interfaces.emplace_back(boost::make_shared<CDefaultInterfaceInfo>(kInterfaceId, "Custom", "Test interface", 6));
    }
    ~TestSystem() override { Close(); }

    void CreatePortInfo() override {
        portInfo.reset(new CDefaultPortInfo(0, "Halvik XOLM GenTL System Module", "TLSystem", "SystemPort", "Test",
                                            "Test", "1.0.0.0", "Custom", "Test system"));
    }

protected:
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* handleOut) override {
        return OpenAndRegisterChild(boost::make_shared<TestInterface>(interfaces[index].info, GetHandle()),
                                    interfaces[index].interface, handleOut);
    }
};

}  // namespace

// Returns a new TestSystem for the given system record on each call.
boost::shared_ptr<ISystem> CreateSystemMCM(const boost::shared_ptr<IEnumerationInfo>& systemInfo) {
    return boost::make_shared<TestSystem>(systemInfo);
}
