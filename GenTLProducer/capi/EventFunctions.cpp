// GCRegisterEvent, GCUnregisterEvent and the Event functions on event objects.
// No lock of the call is held while an event object waits.
#include "capi/ExportedFrame.h"
#include "capi/HandleRegistry.h"
#include "framework/IEvent.h"
#include "framework/IEventSource.h"
#include "gentl/GenTL.h"

namespace {

// The checks that GCRegisterEvent and GCUnregisterEvent begin with, in this order:
// no open system or a null handle gives GC_ERR_INVALID_HANDLE, `argsGiven` false
// GC_ERR_INVALID_PARAMETER, a buffer handle GC_ERR_NOT_IMPLEMENTED, a handle that
// names no event source GC_ERR_INVALID_HANDLE. On success `source` holds the source.
GC_ERROR ResolveEventSource(EVENTSRC_HANDLE handle, bool argsGiven, boost::shared_ptr<IEventSource>& source) {
    if (handle == nullptr || !SystemOpen()) {
        return GC_ERR_INVALID_HANDLE;
    }
    if (!argsGiven) {
        return GC_ERR_INVALID_PARAMETER;
    }
    // The buffer-handle test comes after the argument test. So a buffer handle with a null phEvent
    // gives GC_ERR_INVALID_PARAMETER rather than GC_ERR_NOT_IMPLEMENTED.
    if (IsBufferHandleArg(handle)) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // Event sources are looked up by the handle's value in their own registry call. An empty
    // result becomes GC_ERR_INVALID_HANDLE.
    source = CHandleRegistry::Instance().GetEventSource(HandleValue(handle));
    return source ? GC_ERR_SUCCESS : GC_ERR_INVALID_HANDLE;
}

}  // namespace

extern "C" {

// Registration needs only the out pointer to be non-null. Which EVENT_TYPE values are accepted is
// left to the source, which receives iEventID and phEvent as given.
GC_API GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    TraceEntry("GCRegisterEvent", "hEventSrc=%p, iEventID=%d, phEvent=%p", hEventSrc, static_cast<int32_t>(iEventID),
               static_cast<void*>(phEvent));
    return TraceExit("GCRegisterEvent", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IEventSource> source;
                         if (const GC_ERROR status = ResolveEventSource(hEventSrc, phEvent != nullptr, source);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return source->RegisterEvent(iEventID, phEvent);
                     }));
}

// There is no out pointer to check, so argsGiven is true. Only a null, buffer or unknown handle,
// or a closed system, can fail the resolve.
GC_API GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID) {
    TraceEntry("GCUnregisterEvent", "hEventSrc=%p, iEventID=%d", hEventSrc, static_cast<int32_t>(iEventID));
    return TraceExit("GCUnregisterEvent", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IEventSource> source;
                         if (const GC_ERROR status = ResolveEventSource(hEventSrc, true, source);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return source->UnregisterEvent(iEventID);
                     }));
}

// ResolveEvent applies no buffer-handle test, unlike the event-source resolve. Only piSize must be
// non-null, so a null pBuffer and any iTimeout reach GetData unchanged.
GC_API EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    TraceEntry("EventGetData", "hEvent=%p, pBuffer=%p, piSize=%p, iTimeout=%lu", hEvent, pBuffer,
               static_cast<void*>(piSize), static_cast<unsigned long>(iTimeout));
    return TraceExit("EventGetData", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IEvent> event;
                         if (const GC_ERROR status = ResolveEvent(hEvent, piSize != nullptr, event);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return event->GetData(pBuffer, piSize, iTimeout);
                     }));
}

// Both piType and piSize must be non-null. pBuffer may be null and is passed on as given.
GC_API EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                    size_t* piSize) {
    TraceEntry("EventGetInfo", "hEvent=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hEvent,
               static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit(
        "EventGetInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IEvent> event;
            if (const GC_ERROR status = ResolveEvent(hEvent, piSize != nullptr && piType != nullptr, event);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            return event->GetInfo(iInfoCmd, piType, pBuffer, piSize);
        }));
}

// Flushing takes nothing beyond the handle, so argsGiven is true. A closed system or a null or
// unknown handle gives GC_ERR_INVALID_HANDLE.
GC_API EventFlush(EVENT_HANDLE hEvent) {
    TraceEntry("EventFlush", "hEvent=%p", hEvent);
    return TraceExit("EventFlush", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IEvent> event;
                         if (const GC_ERROR status = ResolveEvent(hEvent, true, event); status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return event->Flush();
                     }));
}

// The input must be a non-null buffer with a non-zero size, and piType and piOutSize must be
// non-null. For example, a valid pInBuffer with iInSize 0 gives GC_ERR_INVALID_PARAMETER.
// pOutBuffer may be null.
GC_API EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                        INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    TraceEntry("EventGetDataInfo",
               "hEvent=%p, pInBuffer=%p, iInSize=%lu, iInfoCmd=%d, piType=%p, pOutBuffer=%p, piOutSize=%p", hEvent,
               pInBuffer, static_cast<unsigned long>(iInSize), static_cast<int32_t>(iInfoCmd),
               static_cast<void*>(piType), pOutBuffer, static_cast<void*>(piOutSize));
    return TraceExit(
        "EventGetDataInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IEvent> event;
            if (const GC_ERROR status = ResolveEvent(
                    hEvent, piOutSize != nullptr && pInBuffer != nullptr && iInSize != 0 && piType != nullptr, event);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            return event->GetDataInfo(pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
        }));
}

// Like EventFlush, only the handle is checked before the event is told to stop.
GC_API EventKill(EVENT_HANDLE hEvent) {
    TraceEntry("EventKill", "hEvent=%p", hEvent);
    return TraceExit("EventKill", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IEvent> event;
                         if (const GC_ERROR status = ResolveEvent(hEvent, true, event); status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return event->Kill();
                     }));
}

}  // extern "C"
