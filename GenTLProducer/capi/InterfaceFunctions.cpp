// The IF functions. Closing an interface and its info are answered by the system
// module with the interface's ID.
#include <string>

#include "capi/ExportedFrame.h"
#include "framework/IInterface.h"
#include "framework/ISystem.h"
#include "gentl/GenTL.h"

namespace {

// The open system, parent of every interface.
boost::shared_ptr<ISystem> OpenSystem() {
    // When no system is open, OpenSystemHandle gives 0, so LookUpModule is asked about a null
    // pointer. An empty result also covers a handle that names no ISystem.
    return LookUpModule<ISystem>(HandlePointer(OpenSystemHandle()));
}

}  // namespace

extern "C" {

// The interface does not close itself. ResolveModule first proves that hIface names an interface,
// and then the system closes that interface by its ID. Because the handle is the only argument,
// argsGiven is true.
GC_API IFClose(IF_HANDLE hIface) {
    TraceEntry("IFClose", "hIface=%p", hIface);
    return TraceExit("IFClose", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IInterface> iface;
                         if (const GC_ERROR status = ResolveModule(hIface, true, iface); status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         // The system is looked up afresh rather than taken from ResolveModule. If
                         // this look-up comes back empty, for example because the system was
                         // closed after the check, it is answered like an unknown handle.
                         const boost::shared_ptr<ISystem> system = OpenSystem();
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return system->CloseInterface(iface->GetID().c_str());
                     }));
}

// Only piType and piSize are required, so a null pBuffer goes on to the system unchanged. As with
// IFClose, the system answers for the interface by its ID.
GC_API IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    TraceEntry("IFGetInfo", "hIface=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hIface,
               static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit(
        "IFGetInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IInterface> iface;
            if (const GC_ERROR status = ResolveModule(hIface, piType != nullptr && piSize != nullptr, iface);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            const boost::shared_ptr<ISystem> system = OpenSystem();
            if (!system) {
                return GC_ERR_INVALID_HANDLE;
            }
            return system->GetInterfaceInfo(iface->GetID().c_str(), iInfoCmd, piType, pBuffer, piSize);
        }));
}

// argsGiven is true, so a null pbChanged is not refused here and reaches UpdateDeviceList as it
// is.
GC_API IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout) {
    TraceEntry("IFUpdateDeviceList", "hIface=%p, pbChanged=%p, iTimeout=%lu", hIface, static_cast<void*>(pbChanged),
               static_cast<unsigned long>(iTimeout));
    return TraceExit("IFUpdateDeviceList", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IInterface> iface;
                         if (const GC_ERROR status = ResolveModule(hIface, true, iface); status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return iface->UpdateDeviceList(pbChanged, iTimeout);
                     }));
}

// A null piNumDevices gives GC_ERR_INVALID_PARAMETER only once the open-system and null-handle
// checks have passed. A null handle with a null count therefore gives GC_ERR_INVALID_HANDLE.
GC_API IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices) {
    TraceEntry("IFGetNumDevices", "hIface=%p, piNumDevices=%p", hIface, static_cast<void*>(piNumDevices));
    return TraceExit("IFGetNumDevices", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IInterface> iface;
                         if (const GC_ERROR status = ResolveModule(hIface, piNumDevices != nullptr, iface);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return iface->GetNumDevices(piNumDevices);
                     }));
}

// Only piSize is checked here. A null sIDeviceID is passed on to GetDeviceID unchanged.
GC_API IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize) {
    TraceEntry("IFGetDeviceID", "hIface=%p, iIndex=%d, sIDeviceID=%p, piSize=%p", hIface, static_cast<int32_t>(iIndex),
               static_cast<void*>(sIDeviceID), static_cast<void*>(piSize));
    return TraceExit("IFGetDeviceID", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IInterface> iface;
                         if (const GC_ERROR status = ResolveModule(hIface, piSize != nullptr, iface);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return iface->GetDeviceID(iIndex, sIDeviceID, piSize);
                     }));
}

GC_API IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                       void* pBuffer, size_t* piSize) {
    // The ID is traced as "NULL" when it is null, because passing a null pointer to %s is
    // undefined.
    TraceEntry("IFGetDeviceInfo", "hIface=%p, sDeviceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hIface,
               sDeviceID != nullptr ? sDeviceID : "NULL", static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType),
               pBuffer, static_cast<void*>(piSize));
    return TraceExit("IFGetDeviceInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IInterface> iface;
                         if (const GC_ERROR status = ResolveModule(
                                 hIface, sDeviceID != nullptr && piType != nullptr && piSize != nullptr, iface);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return iface->GetDeviceInfo(sDeviceID, iInfoCmd, piType, pBuffer, piSize);
                     }));
}

// The interface opens the device and writes its handle to phDevice. A null ID or a null phDevice
// is refused with GC_ERR_INVALID_PARAMETER before the call.
GC_API IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) {
    TraceEntry("IFOpenDevice", "hIface=%p, sDeviceID='%s', iOpenFlags=%d, phDevice=%p", hIface,
               sDeviceID != nullptr ? sDeviceID : "NULL", static_cast<int32_t>(iOpenFlags),
               static_cast<void*>(phDevice));
    return TraceExit(
        "IFOpenDevice", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IInterface> iface;
            if (const GC_ERROR status = ResolveModule(hIface, sDeviceID != nullptr && phDevice != nullptr, iface);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            return iface->OpenDevice(sDeviceID, iOpenFlags, phDevice);
        }));
}

// The parent's registry number goes out unchanged as a pointer. For example, the module with id 1
// and kind 0 is handed out as 0x10.
GC_API IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem) {
    TraceEntry("IFGetParentTL", "hIface=%p, phSystem=%p", hIface, static_cast<void*>(phSystem));
    return TraceExit("IFGetParentTL", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IInterface> iface;
                         if (const GC_ERROR status = ResolveModule(hIface, phSystem != nullptr, iface);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         *phSystem = HandlePointer(iface->GetParentHandle());
                         return GC_ERR_SUCCESS;
                     }));
}

}  // extern "C"
