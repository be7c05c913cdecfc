// GCRegisterEvent, GCUnregisterEvent and the Event functions on event objects.
// No lock of the call is held while an event object waits.
#include "capi/ExportedFrame.h"
#include "capi/HandleRegistry.h"
#include "framework/IEvent.h"
#include "framework/IEventSource.h"
#include "gentl/GenTL.h"

namespace {

// The frame-step-3 checks that every event function begins with.
bool EventArgsValid(const void* handle) {
    return handle != nullptr && SystemOpen();
}

boost::shared_ptr<IEventSource> LookUpEventSource(EVENTSRC_HANDLE handle) {
    return CHandleRegistry::Instance().GetEventSource(HandleValue(handle));
}

boost::shared_ptr<IEvent> LookUpEvent(EVENT_HANDLE handle) {
    return CHandleRegistry::Instance().GetEvent(HandleValue(handle));
}

}  // namespace

extern "C" {

GC_API GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    TraceEntry("GCRegisterEvent", "hEventSrc=%p, iEventID=%d, phEvent=%p", hEventSrc, static_cast<int32_t>(iEventID),
               static_cast<void*>(phEvent));
    return TraceExit("GCRegisterEvent", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!EventArgsValid(hEventSrc)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (phEvent == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         if (IsBufferHandleArg(hEventSrc)) {
                             return GC_ERR_NOT_IMPLEMENTED;
                         }
                         const boost::shared_ptr<IEventSource> source = LookUpEventSource(hEventSrc);
                         if (!source) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return source->RegisterEvent(iEventID, phEvent);
                     }));
}

GC_API GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID) {
    TraceEntry("GCUnregisterEvent", "hEventSrc=%p, iEventID=%d", hEventSrc, static_cast<int32_t>(iEventID));
    return TraceExit("GCUnregisterEvent", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!EventArgsValid(hEventSrc)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (IsBufferHandleArg(hEventSrc)) {
                             return GC_ERR_NOT_IMPLEMENTED;
                         }
                         const boost::shared_ptr<IEventSource> source = LookUpEventSource(hEventSrc);
                         if (!source) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return source->UnregisterEvent(iEventID);
                     }));
}

GC_API EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    TraceEntry("EventGetData", "hEvent=%p, pBuffer=%p, piSize=%p, iTimeout=%lu", hEvent, pBuffer,
               static_cast<void*>(piSize), static_cast<unsigned long>(iTimeout));
    return TraceExit("EventGetData", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!EventArgsValid(hEvent)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (piSize == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<IEvent> event = LookUpEvent(hEvent);
                         if (!event) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return event->GetData(pBuffer, piSize, iTimeout);
                     }));
}

GC_API EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                    size_t* piSize) {
    TraceEntry("EventGetInfo", "hEvent=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hEvent,
               static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit("EventGetInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!EventArgsValid(hEvent)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (piSize == nullptr || piType == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<IEvent> event = LookUpEvent(hEvent);
                         if (!event) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return event->GetInfo(iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_API EventFlush(EVENT_HANDLE hEvent) {
    TraceEntry("EventFlush", "hEvent=%p", hEvent);
    return TraceExit("EventFlush", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!EventArgsValid(hEvent)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         const boost::shared_ptr<IEvent> event = LookUpEvent(hEvent);
                         if (!event) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return event->Flush();
                     }));
}

GC_API EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                        INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    TraceEntry("EventGetDataInfo",
               "hEvent=%p, pInBuffer=%p, iInSize=%lu, iInfoCmd=%d, piType=%p, pOutBuffer=%p, piOutSize=%p", hEvent,
               pInBuffer, static_cast<unsigned long>(iInSize), static_cast<int32_t>(iInfoCmd),
               static_cast<void*>(piType), pOutBuffer, static_cast<void*>(piOutSize));
    return TraceExit("EventGetDataInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!EventArgsValid(hEvent)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         if (piOutSize == nullptr || pInBuffer == nullptr || iInSize == 0 || piType == nullptr) {
                             return GC_ERR_INVALID_PARAMETER;
                         }
                         const boost::shared_ptr<IEvent> event = LookUpEvent(hEvent);
                         if (!event) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return event->GetDataInfo(pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
                     }));
}

GC_API EventKill(EVENT_HANDLE hEvent) {
    TraceEntry("EventKill", "hEvent=%p", hEvent);
    return TraceExit("EventKill", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         if (!EventArgsValid(hEvent)) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         const boost::shared_ptr<IEvent> event = LookUpEvent(hEvent);
                         if (!event) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return event->Kill();
                     }));
}

}  // extern "C"
