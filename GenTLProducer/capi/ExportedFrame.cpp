/*
 * Supplies the frame shared by the exported GenTL calls. RunFrame refuses to run before the
 * library is ready, runs the call's body, traces its status, records negative statuses as the last
 * error, and turns any escaping exception into a status. The Resolve helpers turn a C handle into
 * a registered module, event or port through a fixed order of checks. Library state lives in one
 * function-local static whose system info pointer is swapped atomically alongside an initialised
 * flag. Trace lines are gated per category by levels compared with fixed thresholds.
 */
#include "capi/ExportedFrame.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <boost/pointer_cast.hpp>

#include "capi/HandleRegistry.h"
#include "capi/LastError.h"
#include "framework/IDevice.h"
#include "framework/IInterface.h"
#include "framework/IStream.h"
#include "framework/ISystem.h"
#include "framework/RegisterMap.h"
#include "framework/Trace.h"

namespace {

// Trace thresholds: a line is written when the level exceeds the number given here.
constexpr uint32_t kEntryAbove = 3;
constexpr uint32_t kExitAbove = 4;
constexpr uint32_t kErrorTextAbove = 1;
constexpr uint32_t kSuccessTextAbove = 4;

// Turns "level exceeds N" into the least level admitted, N + 1. For example, entries (kEntryAbove
// 3) ask TraceEnabled for level 4.
bool Admits(uint32_t category, uint32_t above) {
    return TraceEnabled(category, above + 1);
}

constexpr const char* kUnknownException = "Unknown exception.";

// Traces `traced` and records the status that ends the call with the failure's
// own text (null: none, the status's text stands), so that the consumer learns
// from GCGetLastError why the call failed, not only that it did.
GC_ERROR FailWith(GC_ERROR status, const char* traced, const char* recorded) {
    TraceErrorText(traced);
    return SetLastError(status, recorded);
}

// A failure that the register-access table reports as `portStatus`; everything
// else reports it as GC_ERR_ERROR.
GC_ERROR FailByTable(unsigned options, GC_ERROR portStatus, const char* text) {
    // With kFramePortExceptions set, a std::out_of_range gives GC_ERR_INVALID_ADDRESS. Without
    // that option the same exception gives GC_ERR_ERROR. The text is traced and recorded either
    // way.
    return FailWith((options & kFramePortExceptions) != 0 ? portStatus : GC_ERR_ERROR, text, text);
}

// Frame step 7 and the register-access table; called inside a catch block.
GC_ERROR TranslateCurrentException(unsigned options) {
    // Rethrowing the exception in flight lets one function sort it by type. Called with no active
    // exception, a bare throw would call std::terminate.
    try {
        throw;
    } catch (const std::invalid_argument& e) {
        return FailByTable(options, GC_ERR_INVALID_ADDRESS, e.what());
    } catch (const std::out_of_range& e) {
        return FailByTable(options, GC_ERR_INVALID_ADDRESS, e.what());
    } catch (const CRegisterMap::access_error& e) {
        return FailByTable(options, GC_ERR_ACCESS_DENIED, e.what());
    } catch (const std::exception& e) {
        // The register-access functions trace every other exception without its
        // text; the consumer still reads the text as the last error.
        return FailWith(GC_ERR_ERROR, (options & kFramePortExceptions) != 0 ? kUnknownException : e.what(), e.what());
    } catch (...) {
        // A non-standard exception carries no text, so null is recorded and the status's own text
        // stands.
        return FailWith(GC_ERR_ERROR, kUnknownException, nullptr);
    }
}

}  // namespace

LibraryState& Library() {
    // The static is initialised once, on the first call, even when several threads make that call.
    static LibraryState state;
    return state;
}

boost::shared_ptr<IEnumerationInfo> SystemInfo() {
    return boost::atomic_load(&Library().systemInfo);
}

void SetSystemInfo(const boost::shared_ptr<IEnumerationInfo>& info) {
    LibraryState& library = Library();
    // The pointer is stored before initialised is set with release, and clearing does the reverse.
    // A reader that sees initialised true with acquire therefore also sees the stored pointer.
    if (info) {
        boost::atomic_store(&library.systemInfo, info);
        library.initialised.store(true, std::memory_order_release);
    } else {
        library.initialised.store(false, std::memory_order_release);
        boost::atomic_store(&library.systemInfo, info);
    }
}

bool EntryTraced() {
    return Admits(kTraceEntryExit, kEntryAbove);
}

bool ExitTraced() {
    return Admits(kTraceEntryExit, kExitAbove);
}

void TraceEntry(const char* name, const char* format, ...) {
    if (!EntryTraced()) {
        return;
    }
    TraceOut("--> Entry to %s:", name);
    // Formatted arguments are cut to 511 characters plus the terminator; vsnprintf writes no
    // further than the array.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    TraceText(line);
}

// The status is returned unchanged, so this call can wrap the frame's result in the exported
// function's return expression.
GC_ERROR TraceExit(const char* name, GC_ERROR status) {
    if (ExitTraced()) {
        TraceOut("<-- Exit from %s:", name);
        TraceOut("Status = 0x%08x", static_cast<uint32_t>(status));
    }
    return status;
}

// Success text needs a level above 4, error text only above 1. So failures show from level 2,
// while success shows only from level 5.
void TraceStatusText(GC_ERROR status) {
    if (status == GC_ERR_SUCCESS) {
        if (Admits(kTraceInfo, kSuccessTextAbove)) {
            TraceText(GetErrorText(status));
        }
        return;
    }
    TraceErrorText(GetErrorText(status));
}

void TraceErrorText(const char* text) {
    if (Admits(kTraceInfo, kErrorTextAbove)) {
        TraceText(text);
    }
}

GC_ERROR RunFrame(unsigned options, FrameBody body) {
    // No body runs before the library is ready. This status is traced but not stored as the last
    // error.
    if (!LibraryReady()) {
        TraceStatusText(GC_ERR_NOT_INITIALIZED);
        return GC_ERR_NOT_INITIALIZED;
    }
    try {
        const GC_ERROR status = body();
        // kFrameQuietSuccess silences only the success text; a failing status is traced in any
        // case.
        if (status != GC_ERR_SUCCESS || (options & kFrameQuietSuccess) == 0) {
            TraceStatusText(status);
        }
        // Only negative statuses are recorded; GC_ERR_SUCCESS is 0, and GenTL error codes are
        // negative.
        if (status < 0) {
            SetLastErrorCode(status);
        }
        return status;
    } catch (...) {
        return TranslateCurrentException(options);
    }
}

// The dynamic cast yields an empty pointer when the registered module is not a T. So a stream
// handle passed where a device is wanted looks like an unknown handle.
template <class T>
boost::shared_ptr<T> LookUpModule(const void* handle) {
    return boost::dynamic_pointer_cast<T>(CHandleRegistry::Instance().GetModule(HandleValue(handle)));
}

// The template is defined only in this file, so each module type looked up elsewhere must be
// instantiated here.
template boost::shared_ptr<ISystem> LookUpModule<ISystem>(const void*);
template boost::shared_ptr<IInterface> LookUpModule<IInterface>(const void*);
template boost::shared_ptr<IDevice> LookUpModule<IDevice>(const void*);
template boost::shared_ptr<IStream> LookUpModule<IStream>(const void*);

boost::shared_ptr<IPort> LookUpPort(const void* handle) {
    return CHandleRegistry::Instance().GetPort(HandleValue(handle));
}

namespace {

// The checks of ResolveModule and ResolveEvent, with the look-up of the handle's family.
template <class T>
GC_ERROR Resolve(const void* handle, bool argsGiven, boost::shared_ptr<T>& object,
                 boost::shared_ptr<T> (*lookUp)(const void*)) {
    // The open-system test comes before the argument test. So with the system closed, a valid
    // handle and a null out pointer give GC_ERR_INVALID_HANDLE.
    if (!SystemOpen() || handle == nullptr) {
        return GC_ERR_INVALID_HANDLE;
    }
    if (!argsGiven) {
        return GC_ERR_INVALID_PARAMETER;
    }
    object = lookUp(handle);
    return object ? GC_ERR_SUCCESS : GC_ERR_INVALID_HANDLE;
}

boost::shared_ptr<IEvent> LookUpEvent(const void* handle) {
    return CHandleRegistry::Instance().GetEvent(HandleValue(handle));
}

}  // namespace

// Modules and events share Resolve's checks and differ only in the look-up function passed to it.
template <class T>
GC_ERROR ResolveModule(const void* handle, bool argsGiven, boost::shared_ptr<T>& module) {
    return Resolve(handle, argsGiven, module, &LookUpModule<T>);
}

template GC_ERROR ResolveModule<IInterface>(const void*, bool, boost::shared_ptr<IInterface>&);
template GC_ERROR ResolveModule<IDevice>(const void*, bool, boost::shared_ptr<IDevice>&);
template GC_ERROR ResolveModule<IStream>(const void*, bool, boost::shared_ptr<IStream>&);

GC_ERROR ResolveEvent(const void* handle, bool argsGiven, boost::shared_ptr<IEvent>& event) {
    return Resolve(handle, argsGiven, event, &LookUpEvent);
}

// The checks run in a different order from Resolve: null handle, then arguments, then open system,
// then buffer handle. With a closed system, a valid handle and a null out pointer give
// GC_ERR_INVALID_PARAMETER here.
GC_ERROR ResolvePort(const void* handle, bool argsGiven, boost::shared_ptr<IPort>& port) {
    if (handle == nullptr) {
        return GC_ERR_INVALID_HANDLE;
    }
    if (!argsGiven) {
        return GC_ERR_INVALID_PARAMETER;
    }
    if (!SystemOpen()) {
        return GC_ERR_INVALID_HANDLE;
    }
    // Buffer handles are recognised before the port look-up and reported as not implemented rather
    // than invalid.
    if (IsBufferHandleArg(handle)) {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    port = LookUpPort(handle);
    return port ? GC_ERR_SUCCESS : GC_ERR_INVALID_HANDLE;
}
