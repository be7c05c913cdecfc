// A GenTL producer as a consumer sees it: a .cti file opened with dlopen and its
// 57 functions resolved by name.
#pragma once

#include <dlfcn.h>

#include <string>

#include "gentl/GenTL.h"

// X(name) for every exported GenTL function.
#define GENTL_FUNCTIONS(X)                                                                                           \
    X(GCInitLib)                                                                                                     \
    X(GCCloseLib)                                                                                                    \
    X(GCGetInfo)                                                                                                     \
    X(GCGetLastError)                                                                                                \
    X(TLOpen) X(TLClose) X(TLGetInfo) X(TLUpdateInterfaceList) X(TLGetNumInterfaces) X(TLGetInterfaceID)             \
        X(TLGetInterfaceInfo) X(TLOpenInterface) X(IFClose) X(IFGetInfo) X(IFUpdateDeviceList) X(IFGetNumDevices)    \
            X(IFGetDeviceID) X(IFGetDeviceInfo) X(IFOpenDevice) X(IFGetParentTL) X(DevClose) X(DevGetInfo)           \
                X(DevGetNumDataStreams) X(DevGetDataStreamID) X(DevGetPort) X(DevOpenDataStream) X(DevGetParentIF)   \
                    X(DSClose) X(DSGetInfo) X(DSAllocAndAnnounceBuffer) X(DSAnnounceBuffer) X(DSFlushQueue)          \
                        X(DSGetBufferID) X(DSGetBufferInfo) X(DSQueueBuffer) X(DSRevokeBuffer) X(DSStartAcquisition) \
                            X(DSStopAcquisition) X(DSGetBufferChunkData) X(DSGetParentDev) X(DSGetNumBufferParts)    \
                                X(DSGetBufferPartInfo) X(GCRegisterEvent) X(GCUnregisterEvent) X(EventGetData)       \
                                    X(EventGetInfo) X(EventFlush) X(EventGetDataInfo) X(EventKill) X(GCGetPortInfo)  \
                                        X(GCGetPortURL) X(GCGetNumPortURLs) X(GCGetPortURLInfo) X(GCReadPort)        \
                                            X(GCWritePort) X(GCReadPortStacked) X(GCWritePortStacked)

constexpr int kGenTLLoadFlags = RTLD_NOW | RTLD_LOCAL;

struct GenTLApi {
#define GENTL_MEMBER(name) P##name name = nullptr;
    GENTL_FUNCTIONS(GENTL_MEMBER)
#undef GENTL_MEMBER
    void* library = nullptr;
};

// Loads the file as a consumer loads a producer (dlopen with `flags`, by default
// RTLD_NOW | RTLD_LOCAL) and resolves every function; returns false (with the
// loader's message in `error`) when anything is missing. Nothing here closes
// the library: it stays loaded unless the caller closes `api.library`.
bool LoadGenTL(const std::string& path, GenTLApi& api, std::string& error, int flags = kGenTLLoadFlags);

// The test producer built beside the tests, loaded once per process.
GenTLApi& TestProducer();

// The calling thread's last error as GCGetLastError reports it.
struct LastError {
    GC_ERROR code;
    std::string text;
};
LastError ReadLastError(GenTLApi& api);

// Handle values as the C interface passes them.
inline void* HandleOf(uint64_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}
inline uint64_t ValueOf(const void* handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}
