// The DS functions: one stream operation each; DSClose goes through the parent
// device. Buffer handles are passed to the stream, which resolves its own.
#include <cstdint>
#include <string>

#include "capi/ExportedFrame.h"
#include "framework/IDevice.h"
#include "framework/IStream.h"
#include "gentl/GenTL.h"

namespace {

// DSGetBufferInfo also refuses a pointer with all bits set.
bool UsablePointer(const void* pointer) {
    // A pointer with every bit set, UINTPTR_MAX, is treated like null.
    return pointer != nullptr && reinterpret_cast<uintptr_t>(pointer) != UINTPTR_MAX;
}

const char* QueueOperationName(ACQ_QUEUE_TYPE operation) {
    static const char* const kNames[] = {"ACQ_QUEUE_INPUT_TO_OUTPUT", "ACQ_QUEUE_OUTPUT_DISCARD",
                                         "ACQ_QUEUE_ALL_TO_INPUT", "ACQ_QUEUE_UNQUEUED_TO_INPUT",
                                         "ACQ_QUEUE_ALL_DISCARD"};
    const auto value = static_cast<int32_t>(operation);
    // Only values 0 to 4 index the table. For example, 2 prints "ACQ_QUEUE_ALL_TO_INPUT", and
    // negative or larger values print "<...>".
    return value >= 0 && value < 5 ? kNames[value] : "<...>";
}

}  // namespace

extern "C" {

GC_API DSClose(DS_HANDLE hDataStream) {
    TraceEntry("DSClose", "hDataStream=%p", hDataStream);
    return TraceExit(
        "DSClose", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IStream> stream;
            // DSClose takes no pointer parameters, so the flag is simply true.
            if (const GC_ERROR status = ResolveModule(hDataStream, true, stream); status != GC_ERR_SUCCESS) {
                return status;
            }
            // The parent device is found through the handle the stream stores. If no device is
            // registered under it, the call fails with GC_ERR_INVALID_HANDLE even though the
            // stream itself resolved.
            const boost::shared_ptr<IDevice> device = LookUpModule<IDevice>(HandlePointer(stream->GetParentHandle()));
            if (!device) {
                return GC_ERR_INVALID_HANDLE;
            }
            // The stream closes through its parent by its ID string. That string lives at least
            // until the end of this statement, so CloseDataStream must copy it if it keeps it.
            return device->CloseDataStream(stream->GetID().c_str());
        }));
}

GC_API DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                 size_t* piSize) {
    TraceEntry("DSGetInfo", "hDataStream=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream,
               static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    return TraceExit(
        "DSGetInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IStream> stream;
            // piType and piSize must be non-null; pBuffer is passed on unchecked.
            if (const GC_ERROR status = ResolveModule(hDataStream, piType != nullptr && piSize != nullptr, stream);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            return stream->GetInfo(iInfoCmd, piType, pBuffer, piSize);
        }));
}

GC_API DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    TraceEntry("DSAllocAndAnnounceBuffer", "hDataStream=%p, iSize=%lu, pPrivate=%p, phBuffer=%p", hDataStream,
               static_cast<unsigned long>(iSize), pPrivate, static_cast<void*>(phBuffer));
    return TraceExit(
        "DSAllocAndAnnounceBuffer", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IStream> stream;
            // A zero iSize fails through the same flag as a null phBuffer. pPrivate is passed on
            // unchecked.
            if (const GC_ERROR status = ResolveModule(hDataStream, phBuffer != nullptr && iSize != 0, stream);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            return stream->AllocAndAnnounceBuffer(iSize, pPrivate, phBuffer);
        }));
}

GC_API DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    TraceEntry("DSAnnounceBuffer", "hDataStream=%p, pBuffer=%p, iSize=%llu, pPrivate=%p, phBuffer=%p", hDataStream,
               pBuffer, static_cast<unsigned long long>(iSize), pPrivate, static_cast<void*>(phBuffer));
    return TraceExit("DSAnnounceBuffer", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         if (const GC_ERROR status = ResolveModule(
                                 hDataStream, phBuffer != nullptr && iSize != 0 && pBuffer != nullptr, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return stream->AnnounceBuffer(pBuffer, iSize, pPrivate, phBuffer);
                     }));
}

GC_API DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation) {
    // The trace prints both the number and the name, so an out-of-range operation shows as, for
    // example, "7:<...>".
    TraceEntry("DSFlushQueue", "hDataStream=%p, iOperation=%d:%s", hDataStream, static_cast<int32_t>(iOperation),
               QueueOperationName(iOperation));
    return TraceExit("DSFlushQueue", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         if (const GC_ERROR status = ResolveModule(hDataStream, true, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         // iOperation reaches the stream without a range check here.
                         return stream->FlushQueue(iOperation);
                     }));
}

GC_API DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    // The index is traced as signed, so 0x80000000 prints as -2147483648.
    TraceEntry("DSGetBufferID", "hDataStream=%p, iIndex=%d, phBuffer=%p", hDataStream, static_cast<int32_t>(iIndex),
               static_cast<void*>(phBuffer));
    return TraceExit("DSGetBufferID", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         if (const GC_ERROR status = ResolveModule(hDataStream, phBuffer != nullptr, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return stream->GetBufferID(iIndex, phBuffer);
                     }));
}

GC_API DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                       void* pBuffer, size_t* piSize) {
    TraceEntry("DSGetBufferInfo", "hDataStream=%p, hBuffer=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p",
               hDataStream, hBuffer, static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType), pBuffer,
               static_cast<void*>(piSize));
    return TraceExit("DSGetBufferInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         if (const GC_ERROR status =
                                 ResolveModule(hDataStream, UsablePointer(piType) && UsablePointer(piSize), stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return stream->GetBufferInfo(hBuffer, iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_API DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    TraceEntry("DSQueueBuffer", "hDataStream=%p, hBuffer=%p", hDataStream, hBuffer);
    return TraceExit("DSQueueBuffer", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         // Unlike the other DS functions, a null buffer handle fails with the
                         // stream handle's code.
                         if (!SystemOpen() || hDataStream == nullptr || hBuffer == nullptr) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         // A handle with no stream registered behind it fails with
                         // GC_ERR_INVALID_HANDLE.
                         const boost::shared_ptr<IStream> stream = LookUpModule<IStream>(hDataStream);
                         if (!stream) {
                             return GC_ERR_INVALID_HANDLE;
                         }
                         return stream->QueueBuffer(hBuffer);
                     }));
}

GC_API DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate) {
    TraceEntry("DSRevokeBuffer", "hDataStream=%p, hBuffer=%p", hDataStream, hBuffer);
    return TraceExit("DSRevokeBuffer", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         // Only hBuffer feeds the flag. The out-pointers pBuffer and pPrivate are
                         // passed on as given, even when null.
                         if (const GC_ERROR status = ResolveModule(hDataStream, hBuffer != nullptr, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return stream->RevokeBuffer(hBuffer, pBuffer, pPrivate);
                     }));
}

GC_API DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) {
    TraceEntry("DSStartAcquisition", "hDataStream=%p, iStartFlags%d, iNumToAcquire=%lu", hDataStream,
               static_cast<int32_t>(iStartFlags), static_cast<unsigned long>(iNumToAcquire));
    return TraceExit("DSStartAcquisition", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         // Neither the start flags nor iNumToAcquire is checked here.
                         if (const GC_ERROR status = ResolveModule(hDataStream, true, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return stream->StartAcquisition(iStartFlags, iNumToAcquire);
                     }));
}

GC_API DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags) {
    TraceEntry("DSStopAcquisition", "hDataStream=%p, iStopFlags=%d", hDataStream, static_cast<int32_t>(iStopFlags));
    return TraceExit("DSStopAcquisition", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         // iStopFlags is passed on without a check here.
                         if (const GC_ERROR status = ResolveModule(hDataStream, true, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return stream->StopAcquisition(iStopFlags);
                     }));
}

GC_API DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData,
                            size_t* piNumChunks) {
    TraceEntry("DSGetBufferChunkData", "hDataStream=%p, hBuffer=%p, pChunkData=%p, piNumChunks=%p", hDataStream,
               hBuffer, static_cast<void*>(pChunkData), static_cast<void*>(piNumChunks));
    return TraceExit("DSGetBufferChunkData", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         // pChunkData is not checked, so a null pointer reaches the stream.
                         if (const GC_ERROR status = ResolveModule(hDataStream, piNumChunks != nullptr, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         const GC_ERROR status = stream->GetBufferChunkData(hBuffer, pChunkData, piNumChunks);
                         // Success with zero chunks is turned into GC_ERR_NO_DATA. The dereference
                         // happens only after ResolveModule succeeded with a flag that is false
                         // for a null piNumChunks.
                         if (status == GC_ERR_SUCCESS && *piNumChunks == 0) {
                             return GC_ERR_NO_DATA;
                         }
                         return status;
                     }));
}

GC_API DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice) {
    TraceEntry("DSGetParentDev", "hDataStream=%p, phDevice=%p", hDataStream, static_cast<void*>(phDevice));
    return TraceExit("DSGetParentDev", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         if (const GC_ERROR status = ResolveModule(hDataStream, phDevice != nullptr, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         *phDevice = HandlePointer(stream->GetParentHandle());
                         return GC_ERR_SUCCESS;
                     }));
}

GC_API DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t* piNumParts) {
    TraceEntry("DSGetNumBufferParts", "hDataStream=%p, hBuffer=%p, piNumParts=%p", hDataStream, hBuffer,
               static_cast<void*>(piNumParts));
    return TraceExit("DSGetNumBufferParts", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
                         boost::shared_ptr<IStream> stream;
                         // Only piNumParts is checked; hBuffer is left to the stream.
                         if (const GC_ERROR status = ResolveModule(hDataStream, piNumParts != nullptr, stream);
                             status != GC_ERR_SUCCESS) {
                             return status;
                         }
                         return stream->GetNumBufferParts(hBuffer, piNumParts);
                     }));
}

GC_API DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                           BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    TraceEntry("DSGetBufferPartInfo",
               "hDataStream=%p, hBuffer=%p, iPartIndex=%d, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream,
               hBuffer, static_cast<int32_t>(iPartIndex), static_cast<int32_t>(iInfoCmd), static_cast<void*>(piType),
               pBuffer, static_cast<void*>(piSize));
    return TraceExit(
        "DSGetBufferPartInfo", RunFrame(kFrameDefault, [&]() -> GC_ERROR {
            boost::shared_ptr<IStream> stream;
            // iPartIndex and hBuffer are not checked here, and pBuffer may be null.
            if (const GC_ERROR status = ResolveModule(hDataStream, piType != nullptr && piSize != nullptr, stream);
                status != GC_ERR_SUCCESS) {
                return status;
            }
            return stream->GetBufferPartInfo(hBuffer, iPartIndex, iInfoCmd, piType, pBuffer, piSize);
        }));
}

}  // extern "C"
