// GCInitLib, GCCloseLib, GCGetInfo and GCGetLastError.
#include <exception>

#include "capi/ExportedFrame.h"
#include "capi/HandleRegistry.h"
#include "capi/LastError.h"
#include "framework/SystemInfo.h"
#include "framework/Trace.h"
#include "gentl/GenTL.h"

namespace {

// GCInitLib and GCCloseLib write their entry line without a colon and no parameters.
void TraceBareEntry(const char* name) {
    // The entry line is written only while entry tracing is switched on, so with tracing off this
    // helper has no effect.
    if (EntryTraced()) {
        TraceOut("--> Entry to %s", name);
    }
}

}  // namespace

extern "C" {

GC_API GCInitLib(void) {
    TraceBareEntry("GCInitLib");
    LibraryState& library = Library();
    // A second GCInitLib without a GCCloseLib in between fails with GC_ERR_RESOURCE_IN_USE. The
    // status text is traced first, and the code is stored through SetLastErrorCode, so
    // GCGetLastError reports it afterwards.
    if (LibraryReady()) {
        TraceStatusText(GC_ERR_RESOURCE_IN_USE);
        return TraceExit("GCInitLib", SetLastErrorCode(GC_ERR_RESOURCE_IN_USE));
    }
    GC_ERROR status = GC_ERR_SUCCESS;
    try {
        // If CreateSystemInfo or SetSystemInfo throws, the catch below turns the call into
        // GC_ERR_ERROR and the seeding step is skipped.
        SetSystemInfo(CreateSystemInfo());
        // lastErrorSeeded lives in the shared LibraryState and nothing here clears it, so "No
        // Error" is seeded on the first successful init only.
        if (!library.lastErrorSeeded) {
            SetLastError(GC_ERR_SUCCESS, "No Error");
            library.lastErrorSeeded = true;
        }
    } catch (...) {
        status = GC_ERR_ERROR;
    }
    return TraceExit("GCInitLib", status);
}

GC_API GCCloseLib(void) {
    TraceBareEntry("GCCloseLib");
    // Unlike the in-use case of GCInitLib, this early return does not store the code through
    // SetLastErrorCode.
    if (!LibraryReady()) {
        TraceStatusText(GC_ERR_NOT_INITIALIZED);
        return TraceExit("GCCloseLib", GC_ERR_NOT_INITIALIZED);
    }
    // A zero handle means no system is open. The open system is closed through TLClose before the
    // info record is dropped, and TLClose's own status is not checked.
    if (const uint64_t system = OpenSystemHandle()) {
        TLClose(HandlePointer(system));
    }
    // Once the record is null, GCGetInfo and TLOpen fail with GC_ERR_NOT_INITIALIZED through their
    // null checks.
    SetSystemInfo(nullptr);
    GC_ERROR status = GC_ERR_SUCCESS;
    // Each cleanup step has its own try, so a throwing ResetLastError still lets the registry be
    // destroyed. Either failure turns the result into GC_ERR_ERROR.
    try {
        ResetLastError();
    } catch (...) {
        status = GC_ERR_ERROR;
    }
    try {
        CHandleRegistry::Destroy();
    } catch (...) {
        status = GC_ERR_ERROR;
    }
    return TraceExit("GCCloseLib", status);
}

GC_API GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    TraceEntry("GCGetInfo", "iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", static_cast<int32_t>(iInfoCmd),
               static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit("GCGetInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         // pBuffer is not checked here and is passed on even when null.
                         if (piType == nullptr || piSize == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         // The local shared_ptr holds its own reference, so the record stays alive
                         // for this call even if GCCloseLib drops it meanwhile.
                         const boost::shared_ptr<IEnumerationInfo> info = SystemInfo();
                         if (!info) {
                             return GC_ERR_NOT_INITIALIZED;  // closed meanwhile
                         }
                         return info->GetInfo(iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_API GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    TraceEntry("GCGetLastError", "piErrorCode=%p, sErrText=%p, piSize=%p", static_cast<void*>(piErrorCode),
               static_cast<void*>(sErrText), static_cast<void*>(piSize));
    GC_ERROR status = GC_ERR_SUCCESS;
    if (!LibraryReady()) {
        status = GC_ERR_NOT_INITIALIZED;
    } else if (piErrorCode == nullptr || piSize == nullptr) {
        status = GC_ERR_INVALID_PARAMETER;
    } else {
        try {
            status = GetLastErrorImpl(piErrorCode, sErrText, piSize);
        } catch (...) {
            // An exception returns GC_ERR_ERROR at once, without the status-text trace below.
            return TraceExit("GCGetLastError", GC_ERR_ERROR);
        }
    }
    // Reading the last error never records one.
    if (status != GC_ERR_SUCCESS) {
        TraceStatusText(status);
    }
    return TraceExit("GCGetLastError", status);
}

}  // extern "C"
