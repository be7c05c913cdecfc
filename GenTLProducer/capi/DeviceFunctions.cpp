// The Dev functions. Closing a device and its info are answered by the parent
// interface with the device's ID.
#include <string>

#include "capi/ExportedFrame.h"
#include "framework/IDevice.h"
#include "framework/IInterface.h"
#include "gentl/GenTL.h"

namespace {

// The interface that opened the device, empty when it is gone.
boost::shared_ptr<IInterface> ParentInterface(const boost::shared_ptr<IDevice>& device) {
    // Maps the stored parent handle back through the handle registry. A failed look-up, or a
    // registered module that is not an IInterface, gives an empty pointer through LookUpModule's
    // dynamic cast.
    return LookUpModule<IInterface>(HandlePointer(device->GetParentHandle()));
}

}  // namespace

extern "C" {

// Closing goes through the parent interface, by device ID, rather than through the device itself.
// Because argsGiven is true, only a closed system or a null or unknown handle can fail the
// resolve.
GC_API DevClose(DEV_HANDLE hDevice) {
    TraceEntry("DevClose", "hDevice=%p", hDevice);
    // RunFrame returns GC_ERR_NOT_INITIALIZED without running the body when the library is not
    // ready, and turns any exception into a recorded status. TraceExit traces that status and
    // passes it through unchanged.
    return TraceExit("DevClose", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IDevice> device;
                         if (const GC_ERROR status = ResolveModule(hDevice, true, device); status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         const boost::shared_ptr<IInterface> iface = ParentInterface(device);
                         // A device whose interface can no longer be found cannot be closed
                         // through it, so the device handle is reported as invalid.
                         if (!iface) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return iface->CloseDevice(device->GetID().c_str());
                     }));
}

// The system and handle checks come before the argument check. For example, a null hDevice with a
// null piType gives GC_ERR_INVALID_HANDLE, not GC_ERR_INVALID_PARAMETER. pBuffer is not checked
// here.
GC_API DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    TraceEntry("DevGetInfo", "hDevice=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDevice,
               static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit(
        "DevGetInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IDevice> device;
            if (const GC_ERROR status = ResolveModule(hDevice, piType != nullptr && piSize != nullptr, device);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            const boost::shared_ptr<IInterface> iface = ParentInterface(device);
            if (!iface) {
                return GC_ERR_INVALID_HANDLE;
            }
            // As in DevClose, the interface answers the request, keyed by the device's ID string.
            return iface->GetDeviceInfo(device->GetID().c_str(), iInfoCmd, piType, pBuffer, piSize);
        }));
}

// Only the out pointer is checked here; the count itself comes from the device.
GC_API DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams) {
    TraceEntry("DevGetNumDataStreams", "hDevice=%p, piNumDataStreams=%p", hDevice,
               static_cast<void*>(piNumDataStreams));
    return TraceExit("DevGetNumDataStreams", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IDevice> device;
                         if (const GC_ERROR status = ResolveModule(hDevice, piNumDataStreams != nullptr, device);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return device->GetNumDataStreams(piNumDataStreams);
                     }));
}

// Only piSize must be non-null. A null sDataStreamID and any iIndex are passed to the device as
// given.
GC_API DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID, size_t* piSize) {
    TraceEntry("DevGetDataStreamID", "hDevice=%p, iIndex=%u, sDataStreamID=%p, piSize=%p", hDevice, iIndex,
               static_cast<void*>(sDataStreamID), static_cast<void*>(piSize));
    return TraceExit("DevGetDataStreamID", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IDevice> device;
                         if (const GC_ERROR status = ResolveModule(hDevice, piSize != nullptr, device);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return device->GetDataStreamID(iIndex, sDataStreamID, piSize);
                     }));
}

// A null phRemoteDevice on a valid handle gives GC_ERR_INVALID_PARAMETER after the handle checks.
GC_API DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
    TraceEntry("DevGetPort", "hDevice=%p, phRemoteDevice=%p", hDevice, static_cast<void*>(phRemoteDevice));
    return TraceExit("DevGetPort", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IDevice> device;
                         if (const GC_ERROR status = ResolveModule(hDevice, phRemoteDevice != nullptr, device);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return device->GetPort(phRemoteDevice);
                     }));
}

// Both the stream ID string and the out handle must be non-null before the device is asked to open
// the stream.
GC_API DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream) {
    TraceEntry("DevOpenDataStream", "hDevice=%p, sDataStreamID='%s', phDataStream=%p", hDevice,
               sDataStreamID != nullptr ? sDataStreamID : "NULL", static_cast<void*>(phDataStream));
    return TraceExit("DevOpenDataStream", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IDevice> device;
                         if (const GC_ERROR status =
                                 ResolveModule(hDevice, sDataStreamID != nullptr && phDataStream != nullptr, device);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return device->OpenDataStream(sDataStreamID, phDataStream);
                     }));
}

// The parent handle is answered from the device's stored value, turned back into pointer form,
// with no registry look-up of the interface.
GC_API DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface) {
    TraceEntry("DevGetParentIF", "hDevice=%p, phIface=%p", hDevice, static_cast<void*>(phIface));
    return TraceExit("DevGetParentIF", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IDevice> device;
                         if (const GC_ERROR status = ResolveModule(hDevice, phIface != nullptr, device);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         *phIface = HandlePointer(device->GetParentHandle());
                         return GC_ERR_SUCCESS;
                     }));
}

}  // extern "C"
