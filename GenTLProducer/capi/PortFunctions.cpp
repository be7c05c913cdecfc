// The GCxxxPort functions on module ports (kind 0) and stand-alone ports (kind 1).
// The four register-access functions translate exceptions by their own table;
// the stacked ones run the port operation once per entry.
#include <cstdint>

#include "capi/ExportedFrame.h"
#include "framework/IPort.h"
#include "framework/Trace.h"
#include "gentl/GenTL.h"

namespace {

// The size as the parameter lines of GCReadPort and GCWritePort print it.
int32_t SizeForTrace(const size_t* size) {
    // The size is cut to 32 bits before it is printed as signed. A size of 5 prints 5, and a null
    // pointer prints -1.
    return size != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(*size)) : -1;
}

// Runs `access` on each entry until one fails; `done` counts the entries that succeeded.
template <class Access>
GC_ERROR ForEachEntry(PORT_REGISTER_STACK_ENTRY* entries, size_t count, size_t& done, Access access) {
    // done doubles as the loop index. On return it holds the index of the failing entry, or count
    // if every entry succeeded. For example, with count 3 and entry 1 failing, done is 1. With
    // count 0, the result is success and done is 0.
    for (done = 0; done < count; ++done) {
        PORT_REGISTER_STACK_ENTRY& entry = entries[done];
        // A null buffer stops the loop with GC_ERR_INVALID_PARAMETER; the entries before it have
        // already run.
        if (entry.pBuffer == nullptr) {
            return GC_ERR_INVALID_PARAMETER;
        }
        // The entry is passed by reference, so `access` can change the caller's array, for example
        // each entry's Size.
        const GC_ERROR status = access(entry);
        if (status != GC_ERR_SUCCESS) {
            return status;
        }
    }
    return GC_ERR_SUCCESS;
}

}  // namespace

extern "C" {

GC_API GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    TraceEntry("GCGetPortInfo", "hPort=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hPort,
               static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit("GCGetPortInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IPort> port;
                         // The flag handed to ResolvePort is true only when both piSize and piType
                         // are non-null; pBuffer is passed on unchecked.
                         if (const GC_ERROR status = ResolvePort(hPort, piSize != nullptr && piType != nullptr, port);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return port->GetPortInfo(iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_API GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize) {
    TraceEntry("GCGetPortURL", "hPort=%p, sURL=%p, piSize=%p", hPort, static_cast<void*>(sURL),
               static_cast<void*>(piSize));
    return TraceExit("GCGetPortURL", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IPort> port;
                         // Only piSize has to be non-null; sURL is passed on even when null.
                         if (const GC_ERROR status = ResolvePort(hPort, piSize != nullptr, port);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return port->GetPortURL(sURL, piSize);
                     }));
}

GC_API GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs) {
    TraceEntry("GCGetNumPortURLs", "hPort=%p, piNumURLs=%p", hPort, static_cast<void*>(piNumURLs));
    // The status is kept in a local so the custom exit trace below can print the URL count next to
    // it.
    const GC_ERROR status = RunFrame(kFrameDefault, [&]() -> GC_ERROR {
        boost::shared_ptr<IPort> port;
        if (const GC_ERROR failed = ResolvePort(hPort, piNumURLs != nullptr, port); failed != GC_ERR_SUCCESS) {
            return failed;
        }
        return port->GetNumPortURLs(piNumURLs);
    });
    // This function writes its own two-line exit trace instead of calling TraceExit.
    if (ExitTraced()) {
        TraceOut("<-- Exit from %s:", "GCGetNumPortURLs");
        // The count is printed even after a failure, showing whatever *piNumURLs holds then, and 0
        // when the pointer is null.
        TraceOut("Status = 0x%08x  Num=%u", static_cast<uint32_t>(status), piNumURLs != nullptr ? *piNumURLs : 0);
    }
    return status;
}

GC_API GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                        void* pBuffer, size_t* piSize) {
    TraceEntry("GCGetPortURLInfo", "hPort=%p, iURLIndex=%u, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hPort,
               iURLIndex, static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer,
               static_cast<void*>(piSize));
    return TraceExit("GCGetPortURLInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IPort> port;
                         if (const GC_ERROR status = ResolvePort(hPort, piSize != nullptr && piType != nullptr, port);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         // iURLIndex is passed on without a range check.
                         return port->GetPortURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_API GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize) {
    TraceEntry("GCReadPort", "hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d", hPort,
               static_cast<unsigned long>(iAddress), pBuffer, SizeForTrace(piSize));
    // The register-access functions run under kFramePortExceptions, whereas the info and URL
    // functions above use kFrameDefault.
    return TraceExit("GCReadPort", RunFrame(kFramePortExceptions, [&]() -> GC_ERROR {
                         boost::shared_ptr<IPort> port;
                         // For a read, both piSize and pBuffer must be non-null.
                         if (const GC_ERROR status = ResolvePort(hPort, piSize != nullptr && pBuffer != nullptr, port);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return port->ReadPort(iAddress, pBuffer, piSize);
                     }));
}

GC_API GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    TraceEntry("GCWritePort", "hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d", hPort,
               static_cast<unsigned long>(iAddress), pBuffer, SizeForTrace(piSize));
    // The same checks as GCReadPort apply, with the const source buffer in place of the
    // destination.
    return TraceExit("GCWritePort", RunFrame(kFramePortExceptions, [&]() -> GC_ERROR {
                         boost::shared_ptr<IPort> port;
                         if (const GC_ERROR status = ResolvePort(hPort, piSize != nullptr && pBuffer != nullptr, port);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return port->WritePort(iAddress, pBuffer, piSize);
                     }));
}

GC_API GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    TraceEntry("GCWritePortStacked", "hPort=%p, pEntries=%p, piNumEntries=%p", hPort, static_cast<void*>(pEntries),
               static_cast<void*>(piNumEntries));
    // The count is left as the consumer gave it, also after a failure.
    return TraceExit("GCWritePortStacked", RunFrame(kFramePortExceptions, [&]() -> GC_ERROR {
                         // The check order decides the code: a null handle or a closed system
                         // gives GC_ERR_INVALID_HANDLE even when pEntries or piNumEntries is null
                         // as well.
                         if (hPort == nullptr || !SystemOpen()) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (piNumEntries == nullptr || pEntries == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         // A handle that IsBufferHandleArg accepts is refused only after the
                         // parameter checks. GCReadPortStacked tests this first.
                         if (IsBufferHandleArg(hPort)) {
                             return GC_ERR_NOT_IMPLEMENTED;
                         }
                         // Both stacked functions look the port up directly instead of going
                         // through ResolvePort.
                         const boost::shared_ptr<IPort> port = LookUpPort(hPort);
                         if (!port) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // The count of written entries is discarded; it is not passed back to the
                         // caller.
                         size_t written = 0;
                         return ForEachEntry(pEntries, *piNumEntries, written, [&](PORT_REGISTER_STACK_ENTRY& entry) {
                             // Size is passed by address, so WritePort may update it in the
                             // caller's entry.
                             return port->WritePort(entry.Address, entry.pBuffer, &entry.Size);
                         });
                     }));
}

GC_API GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    TraceEntry("GCReadPortStacked", "hPort=%p, pEntries=%p, piNumEntries=%p", hPort, static_cast<void*>(pEntries),
               static_cast<void*>(piNumEntries));
    // After the call the count tells how many entries were read: 0 when the call
    // returned before the first entry, also through an exception.
    size_t read = 0;
    const GC_ERROR status = RunFrame(kFramePortExceptions, [&]() -> GC_ERROR {
        // Here the buffer-handle test comes first, so it returns GC_ERR_NOT_IMPLEMENTED even while
        // no system is open.
        if (IsBufferHandleArg(hPort)) {
            return GC_ERR_NOT_IMPLEMENTED;
        }
        if (hPort == nullptr || !SystemOpen()) {
            return GC_ERR_INVALID_HANDLE;
        }
        if (pEntries == nullptr || piNumEntries == nullptr) {
            return GC_ERR_INVALID_PARAMETER;
        }
        const boost::shared_ptr<IPort> port = LookUpPort(hPort);
        if (!port) {
            return GC_ERR_INVALID_HANDLE;
        }
        // `read` is updated in place by ForEachEntry. If the third of four entries throws, `read`
        // is already 2, and that value is written back below.
        return ForEachEntry(pEntries, *piNumEntries, read, [&](PORT_REGISTER_STACK_ENTRY& entry) {
            return port->ReadPort(entry.Address, entry.pBuffer, &entry.Size);
        });
    });
    // The count is written back on every path where the pointer is non-null. With three entries
    // that all succeed, it becomes 3; a handle or parameter failure leaves it at 0.
    if (piNumEntries != nullptr) {
        *piNumEntries = read;
    }
    return TraceExit("GCReadPortStacked", status);
}

}  // extern "C"
