// The TL functions: the one system module, its interface list and its info.
#include "capi/ExportedFrame.h"
#include "capi/HandleRegistry.h"
#include "capi/SystemFactory.h"
#include "framework/ISystem.h"
#include "gentl/GenTL.h"

namespace {

// True for the handle of the open system (false for null and whenever no system is open).
bool IsOpenSystem(TL_HANDLE hTL) {
    // A null handle is rejected before the comparison with OpenSystemHandle() takes place.
    return hTL != nullptr && HandleValue(hTL) == OpenSystemHandle();
}

}  // namespace

extern "C" {

GC_API TLOpen(TL_HANDLE* phTL) {
    TraceEntry("TLOpen", "phTL=%p", static_cast<void*>(phTL));
    return TraceExit("TLOpen", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         // A second TLOpen fails with GC_ERR_RESOURCE_IN_USE before phTL is
                         // checked, so this code wins even when phTL is also null.
                         if (SystemOpen()) {
                             return GC_ERR_RESOURCE_IN_USE;
                         }
                         if (phTL == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<IEnumerationInfo> info = SystemInfo();
                         if (!info) {
                             return GC_ERR_NOT_INITIALIZED;  // closed meanwhile
                         }
                         // Each TLOpen builds a new system module around the shared info record.
                         boost::shared_ptr<ISystem> system = CreateSystemMCM(info);
                         const GC_ERROR status = system->Open();
                         if (status != GC_ERR_SUCCESS) {
                             // The local shared_ptr is the only reference here, so the module is
                             // released when the lambda returns.
                             return status;  // released unregistered
                         }
                         // The module is registered only after Open succeeded. The handle is
                         // stored as the open system and on the module, and *phTL is written only
                         // on success.
                         const uint64_t handle = CHandleRegistry::Instance().RegisterModule(system);
                         Library().openSystem = handle;
                         system->SetHandle(handle);
                         *phTL = HandlePointer(handle);
                         return GC_ERR_SUCCESS;
                     }));
}

GC_API TLClose(TL_HANDLE hTL) {
    TraceEntry("TLClose", "hTL=%p", hTL);
    // TLClose runs under kFrameQuietSuccess, unlike the other TL functions.
    return TraceExit("TLClose", RunFrame(kFrameQuietSuccess, [&]() -> GC_ERROR {
                         if (!IsOpenSystem(hTL)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         const boost::shared_ptr<ISystem> system = LookUpModule<ISystem>(hTL);
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // Of two closes that race, only the one that clears the handle closes.
                         uint64_t open = HandleValue(hTL);
                         // If two closes both pass the checks above, the first swaps the handle to
                         // 0. The second then finds 0, not its handle, and fails with
                         // GC_ERR_INVALID_HANDLE.
                         if (!Library().openSystem.compare_exchange_strong(open, 0)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         system->Close();
                         return GC_ERR_SUCCESS;
                     }));
}

GC_API TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    TraceEntry("TLGetInfo", "hTL=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hTL,
               static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit("TLGetInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         // With no system open the result is GC_ERR_NOT_INITIALIZED. An open
                         // system with a wrong handle or null pointers gives
                         // GC_ERR_INVALID_PARAMETER, not GC_ERR_INVALID_HANDLE.
                         if (!SystemOpen()) {
                             return GC_ERR_NOT_INITIALIZED;
                         }
                         if (!IsOpenSystem(hTL) || piType == nullptr || piSize == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<ISystem> system = LookUpModule<ISystem>(hTL);
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return system->GetInfo(iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_API TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout) {
    TraceEntry("TLUpdateInterfaceList", "hTL=%p, pbChanged=%p, iTimeout=%lu", hTL, static_cast<void*>(pbChanged),
               static_cast<unsigned long>(iTimeout));
    return TraceExit("TLUpdateInterfaceList", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!SystemOpen()) {
                             return GC_ERR_NOT_INITIALIZED;
                         }
                         if (!IsOpenSystem(hTL)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         const boost::shared_ptr<ISystem> system = LookUpModule<ISystem>(hTL);
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // pbChanged and iTimeout are passed on unchecked.
                         return system->UpdateInterfaceList(pbChanged, iTimeout);
                     }));
}

GC_API TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces) {
    TraceEntry("TLGetNumInterfaces", "hTL=%p, piNumIfaces=%p", hTL, static_cast<void*>(piNumIfaces));
    return TraceExit("TLGetNumInterfaces", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         // The checks run in a fixed order: no open system gives
                         // GC_ERR_NOT_INITIALIZED, a wrong handle gives GC_ERR_INVALID_HANDLE, and
                         // only then is a null count pointer reported.
                         if (!SystemOpen()) {
                             return GC_ERR_NOT_INITIALIZED;
                         }
                         if (!IsOpenSystem(hTL)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (piNumIfaces == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<ISystem> system = LookUpModule<ISystem>(hTL);
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return system->GetNumInterfaces(piNumIfaces);
                     }));
}

GC_API TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize) {
    TraceEntry("TLGetInterfaceID", "hTL=%p, iIndex=%d, sID=%p, piSize=%p", hTL, static_cast<int32_t>(iIndex),
               static_cast<void*>(sID), static_cast<void*>(piSize));
    return TraceExit("TLGetInterfaceID", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         // There is no separate SystemOpen check here, so with no system open,
                         // IsOpenSystem fails and the result is GC_ERR_INVALID_HANDLE.
                         if (!IsOpenSystem(hTL)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (piSize == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<ISystem> system = LookUpModule<ISystem>(hTL);
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // sID may be null here; iIndex is passed on without a range check.
                         return system->GetInterfaceID(iIndex, sID, piSize);
                     }));
}

GC_API TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                          void* pBuffer, size_t* piSize) {
    // A null ID is traced as "NULL" so the format never receives a null string.
    TraceEntry("TLGetInterfaceInfo", "hTL=%p, sIfaceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hTL,
               sIfaceID != nullptr ? sIfaceID : "NULL", static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType),
               pBuffer, static_cast<void*>(piSize));
    return TraceExit("TLGetInterfaceInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!IsOpenSystem(hTL)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // A null ID gives GC_ERR_INVALID_ID here, whereas TLOpenInterface reports
                         // it as GC_ERR_INVALID_PARAMETER.
                         if (sIfaceID == nullptr) {
                             return GC_ERR_INVALID_ID;
                         }
                         if (piType == nullptr || piSize == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<ISystem> system = LookUpModule<ISystem>(hTL);
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return system->GetInterfaceInfo(sIfaceID, iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_API TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface) {
    // The entry trace does not include sIfaceID.
    TraceEntry("TLOpenInterface", "hTL=%p, phIface=%p", hTL, static_cast<void*>(phIface));
    return TraceExit("TLOpenInterface", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!IsOpenSystem(hTL)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // A null ID and a null output pointer both give GC_ERR_INVALID_PARAMETER.
                         if (sIfaceID == nullptr || phIface == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<ISystem> system = LookUpModule<ISystem>(hTL);
                         if (!system) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // The system module opens the interface and writes *phIface itself; this
                         // function only forwards the status.
                         return system->OpenInterface(sIfaceID, phIface);
                     }));
}

}  // extern "C"
