// The frame that every exported GenTL function runs in: entry trace, the
// initialisation check, the function's own checks, look-up and operation, the
// recording of a failure as the calling thread's last error, the translation of
// exceptions into status codes, and the exit trace.
//
//     GC_API DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
//         TraceEntry("DevGetPort", "hDevice=%p, phRemoteDevice=%p", hDevice, phRemoteDevice);
//         return TraceExit("DevGetPort", RunFrame(kFrameDefault, [&]() -> GC_ERROR { ... }));
//     }
//
// The body returns a status and does not record anything itself: RunFrame traces
// the text of every nonzero status, records every negative one (-10001 keeps the
// record that the module made) and turns exceptions into GC_ERR_ERROR, or, for the
// register-access port functions, into the codes of their own table; an
// exception's text is recorded with its status as the last error.
#pragma once

#include <atomic>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "capi/HandleRegistry.h"
#include "framework/EnumerationInfo.h"
#include "framework/IEvent.h"
#include "framework/IPort.h"
#include "gentl/GenTL.h"

// Library-wide state, changed by GCInitLib, GCCloseLib, TLOpen and TLClose and
// read by every exported call. Each field is read and written atomically, so that
// a call made while a consumer closes the system or the library sees the state
// before or after the change, never a torn value; the frame's checks read only
// the lock-free flag and handle.
struct LibraryState {
    std::atomic<bool> initialised{false};  // set after systemInfo, cleared before it
    // The producer's record, set while initialised; use SystemInfo and SetSystemInfo.
    boost::shared_ptr<IEnumerationInfo> systemInfo;
    std::atomic<uint64_t> openSystem{0};  // handle of the open system module, 0 when none
    bool lastErrorSeeded = false;         // GCInitLib only: set by the process's first success
};
LibraryState& Library();

// True while GCInitLib has run and GCCloseLib has not.
inline bool LibraryReady() {
    return Library().initialised.load(std::memory_order_acquire);
}
// The system information root; empty while the library is not initialised.
boost::shared_ptr<IEnumerationInfo> SystemInfo();
// Stores the root (empty to drop it) and sets the initialised flag to match.
void SetSystemInfo(const boost::shared_ptr<IEnumerationInfo>& info);
// Handle of the open system module, 0 when none.
inline uint64_t OpenSystemHandle() {
    return Library().openSystem.load();
}
// True while a system module is open.
inline bool SystemOpen() {
    return OpenSystemHandle() != 0;
}

// Handles are pointers in the C interface and 64-bit numbers in the registry.
inline uint64_t HandleValue(const void* handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}
inline void* HandlePointer(uint64_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}
// A buffer handle (kind 6) where a module, port or event source is expected.
inline bool IsBufferHandleArg(const void* handle) {
    return IsBufferHandle(HandleValue(handle));
}

// Whether the entry lines and the exit lines of the exported functions are written
// (the trace settings are read once at load).
bool EntryTraced();
bool ExitTraced();
// "--> Entry to %s:" and the parameter line when the entry trace is enabled.
void TraceEntry(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "<-- Exit from %s:" and "Status = 0x%08x" when the exit trace is enabled; returns the status.
GC_ERROR TraceExit(const char* name, GC_ERROR status);
// The status text line: nonzero statuses above level 1, "No Error" above level 4.
void TraceStatusText(GC_ERROR status);
// A caught exception's text (or any message) above level 1.
void TraceErrorText(const char* text);

// Frame options.
enum FrameOptions : unsigned {
    kFrameDefault = 0,
    kFramePortExceptions = 1,  // the register-access table in place of GC_ERR_ERROR for all
    kFrameQuietSuccess = 2,    // no "No Error" line for status 0
};

// A non-owning reference to the frame's body.
class FrameBody {
public:
    template <class F>
    FrameBody(F& body) : object_(&body), call_([](void* o) { return (*static_cast<F*>(o))(); }) {}
    GC_ERROR operator()() const { return call_(object_); }

private:
    void* object_;
    GC_ERROR (*call_)(void*);
};

// Frame steps 2 to 7: not initialised gives GC_ERR_NOT_INITIALIZED, traced but not
// recorded; otherwise the body runs and its status is traced and recorded.
GC_ERROR RunFrame(unsigned options, FrameBody body);
template <class F>
GC_ERROR RunFrame(unsigned options, F&& body) {
    return RunFrame(options, FrameBody(body));
}

// Frame step 4: the module of a handle as the family's interface, empty when the
// handle is unknown, of another kind or names a module of another family.
template <class T>
boost::shared_ptr<T> LookUpModule(const void* handle);

// Frame step 4 for port handles: the port of a stand-alone port or module handle,
// empty when the handle is unknown or of another kind.
boost::shared_ptr<IPort> LookUpPort(const void* handle);

// Frame steps 3 and 4 that the IF, Dev and DS functions begin with, in this order: no open
// system or a null handle gives GC_ERR_INVALID_HANDLE, `argsGiven` false
// GC_ERR_INVALID_PARAMETER, a handle that names no module of the family
// GC_ERR_INVALID_HANDLE. On success `module` holds the module.
template <class T>
GC_ERROR ResolveModule(const void* handle, bool argsGiven, boost::shared_ptr<T>& module);

// The same checks in the same order for the Event functions on event handles.
GC_ERROR ResolveEvent(const void* handle, bool argsGiven, boost::shared_ptr<IEvent>& event);

// Frame steps 3 and 4 of GCGetPortInfo, GCGetPortURL, GCGetNumPortURLs,
// GCGetPortURLInfo, GCReadPort and GCWritePort, in this order: a null handle gives
// GC_ERR_INVALID_HANDLE, `argsGiven` false GC_ERR_INVALID_PARAMETER, no open system
// GC_ERR_INVALID_HANDLE, a buffer handle GC_ERR_NOT_IMPLEMENTED, a handle that
// names no port GC_ERR_INVALID_HANDLE. On success `port` holds the port.
GC_ERROR ResolvePort(const void* handle, bool argsGiven, boost::shared_ptr<IPort>& port);
