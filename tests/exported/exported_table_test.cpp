// One table over the 57 exported functions: each row is a call with its
// arguments, the status it must return and whether that status must become the
// calling thread's last error. GCGetLastError is read after every call.
#include <cstdint>
#include <cstring>
#include <vector>

#include "exported/ProducerFixture.h"

namespace {

// Out-parameters and argument memory a call may use.
struct Out {
    // Every Out member starts with a defined value, and Check builds a fresh Out for each row, so
    // a row that fills only some out-parameters leaves nothing undefined.
    INFO_DATATYPE type = 0;
    // In-out size for the info, ID, URL and port calls; 64 fits both text (256 bytes) and data (64
    // bytes), so a GCReadPort or GCWritePort row at address 0 moves exactly the 64 bytes of data
    // and no string query writes past text.
    size_t size = 64;
    char text[256] = {};
    uint8_t data[64] = {};
    // Count out-parameter of the GetNum calls; the GCGetLastError rows also pass its address,
    // cast, as the error-code out-parameter.
    uint32_t count = 0;
    // Starts at 1: the stacked port rows use it as the number of entries, matching the single
    // element of entries, and DSGetBufferChunkData gets it as its piNumChunks.
    size_t number = 1;
    // Receives the handle written by the open, get-port and get-parent calls; no row passes it on
    // to another call.
    void* handle = nullptr;
    // Out-parameters for the two pointers that DSRevokeBuffer hands back.
    void* p1 = nullptr;
    void* p2 = nullptr;
    SINGLE_CHUNK_DATA chunks[4] = {};
    // One stacked entry for address 0 that reads or writes 4 bytes through this Out's own data.
    PORT_REGISTER_STACK_ENTRY entries[1] = {{0, data, 4}};
};

using Call = GC_ERROR (*)(GenTLApi&, const Tree&, Out&);

// One table row: which function and variant to run, how to call it, and what it must return and
// leave as the last error.
struct Row {
    const char* function;
    // Label shown with the function name in a failure trace; empty for the ordinary call of a
    // function.
    const char* variant;
    // A captureless lambda from ROW, which converts to this plain function pointer; it gets the
    // producer, the tree and the row's Out.
    Call call;
    GC_ERROR status;
    // True when the returned status must become the calling thread's last error; false when the
    // error recorded before the call must survive it, even when the call itself fails, as in
    // GCGetLastError's own null-argument rows.
    bool recorded;
};

// ROW(function, variant, (arguments), status, recorded): `g` is the producer, `t`
// the tree's handles, `o` the call's out-parameters.
#define ROW(fn, variant, args, status, recorded)             \
    Row {                                                    \
#fn, variant,                                              \
            [](GenTLApi& g, const Tree& t, Out& o) -> GC_ERROR {   \
                (void)t;                                           \
                (void)o;                                           \
                return g.fn args;                                  \
            },                                                     \
            status, recorded \
    }

// Distinct handle values built by HandleOf; the event one serves the row with an unregistered
// event handle, the module one the foreign-handle rows.
void* const kForeign = HandleOf(0x77770);       // a module handle never issued
void* const kForeignEvent = HandleOf(0x77773);  // an event handle never issued
// A pointer with every bit set; the DSGetBufferInfo rows pass it as piType or piSize and expect
// bad-parameter, so the call has to refuse it instead of writing through it.
void* const kAllOnes = HandleOf(~0ULL);
// A queue operation the DSFlushQueue row calls unknown; that row expects not-implemented, not
// bad-parameter, so the export passes the value on to the stream.
const uint64_t kUnknownQueueOperation = 100;

// One ordinary call of every function but GCInitLib and GCCloseLib, with what it
// returns once the library is initialised but no system is open (the tree's
// handles are then stale).
const std::vector<Row>& EveryFunction() {
    // Built once on first use as a function-local static; the lambdas touch t and o only when run,
    // so the same rows serve any tree. On the closed system, TLGetInfo, TLUpdateInterfaceList and
    // TLGetNumInterfaces expect not-initialised, TLOpen with a null phTL expects bad-parameter,
    // GCGetInfo and GCGetLastError succeed, and all other rows expect bad-handle.
    static const std::vector<Row> rows = {
        ROW(GCGetInfo, "", (TL_INFO_VENDOR, &o.type, o.text, &o.size), kOk, false),
        ROW(GCGetLastError, "", (reinterpret_cast<GC_ERROR*>(&o.count), o.text, &o.size), kOk, false),
        ROW(TLOpen, "null phTL", (nullptr), kBadParameter, true),
        ROW(TLClose, "", (t.system), kBadHandle, true),
        ROW(TLGetInfo, "", (t.system, TL_INFO_VENDOR, &o.type, o.text, &o.size), kNotInitialized, true),
        ROW(TLUpdateInterfaceList, "", (t.system, nullptr, 100), kNotInitialized, true),
        ROW(TLGetNumInterfaces, "", (t.system, &o.count), kNotInitialized, true),
        ROW(TLGetInterfaceID, "", (t.system, 0, o.text, &o.size), kBadHandle, true),
        ROW(TLGetInterfaceInfo, "", (t.system, "TestInterface", INTERFACE_INFO_ID, &o.type, o.text, &o.size),
            kBadHandle, true),
        ROW(TLOpenInterface, "", (t.system, "TestInterface", &o.handle), kBadHandle, true),
        ROW(IFClose, "", (t.iface), kBadHandle, true),
        ROW(IFGetInfo, "", (t.iface, INTERFACE_INFO_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(IFUpdateDeviceList, "", (t.iface, nullptr, 100), kBadHandle, true),
        ROW(IFGetNumDevices, "", (t.iface, &o.count), kBadHandle, true),
        ROW(IFGetDeviceID, "", (t.iface, 0, o.text, &o.size), kBadHandle, true),
        ROW(IFGetDeviceInfo, "", (t.iface, "TestDevice", DEVICE_INFO_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(IFOpenDevice, "", (t.iface, "TestDevice", DEVICE_ACCESS_CONTROL, &o.handle), kBadHandle, true),
        ROW(IFGetParentTL, "", (t.iface, &o.handle), kBadHandle, true),
        ROW(DevClose, "", (t.device), kBadHandle, true),
        ROW(DevGetInfo, "", (t.device, DEVICE_INFO_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(DevGetNumDataStreams, "", (t.device, &o.count), kBadHandle, true),
        ROW(DevGetDataStreamID, "", (t.device, 0, o.text, &o.size), kBadHandle, true),
        ROW(DevGetPort, "", (t.device, &o.handle), kBadHandle, true),
        ROW(DevOpenDataStream, "", (t.device, "Stream0", &o.handle), kBadHandle, true),
        ROW(DevGetParentIF, "", (t.device, &o.handle), kBadHandle, true),
        ROW(DSClose, "", (t.stream), kBadHandle, true),
        ROW(DSGetInfo, "", (t.stream, STREAM_INFO_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(DSAllocAndAnnounceBuffer, "", (t.stream, 64, nullptr, &o.handle), kBadHandle, true),
        ROW(DSAnnounceBuffer, "", (t.stream, o.data, 64, nullptr, &o.handle), kBadHandle, true),
        ROW(DSFlushQueue, "", (t.stream, ACQ_QUEUE_ALL_DISCARD), kBadHandle, true),
        ROW(DSGetBufferID, "", (t.stream, 0, &o.handle), kBadHandle, true),
        ROW(DSGetBufferInfo, "", (t.stream, t.buffer, BUFFER_INFO_SIZE, &o.type, o.data, &o.size), kBadHandle, true),
        ROW(DSQueueBuffer, "", (t.stream, t.buffer), kBadHandle, true),
        ROW(DSRevokeBuffer, "", (t.stream, t.buffer, &o.p1, &o.p2), kBadHandle, true),
        ROW(DSStartAcquisition, "", (t.stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), kBadHandle, true),
        ROW(DSStopAcquisition, "", (t.stream, ACQ_STOP_FLAGS_DEFAULT), kBadHandle, true),
        ROW(DSGetBufferChunkData, "", (t.stream, t.buffer, o.chunks, &o.number), kBadHandle, true),
        ROW(DSGetParentDev, "", (t.stream, &o.handle), kBadHandle, true),
        ROW(DSGetNumBufferParts, "", (t.stream, t.buffer, &o.count), kBadHandle, true),
        ROW(DSGetBufferPartInfo, "", (t.stream, t.buffer, 0, BUFFER_PART_INFO_BASE, &o.type, o.data, &o.size),
            kBadHandle, true),
        ROW(GCRegisterEvent, "", (t.stream, EVENT_NEW_BUFFER, &o.handle), kBadHandle, true),
        ROW(GCUnregisterEvent, "", (t.stream, EVENT_NEW_BUFFER), kBadHandle, true),
        ROW(EventGetData, "", (t.event, o.data, &o.size, 0), kBadHandle, true),
        ROW(EventGetInfo, "", (t.event, EVENT_EVENT_TYPE, &o.type, o.data, &o.size), kBadHandle, true),
        ROW(EventFlush, "", (t.event), kBadHandle, true),
        ROW(EventGetDataInfo, "", (t.event, o.data, 16, EVENT_DATA_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(EventKill, "", (t.event), kBadHandle, true),
        ROW(GCGetPortInfo, "", (t.port, PORT_INFO_VENDOR, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(GCGetPortURL, "", (t.system, o.text, &o.size), kBadHandle, true),
        ROW(GCGetNumPortURLs, "", (t.system, &o.count), kBadHandle, true),
        ROW(GCGetPortURLInfo, "", (t.system, 0, URL_INFO_URL, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(GCReadPort, "", (t.port, 0, o.data, &o.size), kBadHandle, true),
        ROW(GCWritePort, "", (t.port, 0, o.data, &o.size), kBadHandle, true),
        ROW(GCReadPortStacked, "", (t.port, o.entries, &o.number), kBadHandle, true),
        ROW(GCWritePortStacked, "", (t.port, o.entries, &o.number), kBadHandle, true),
    };
    // Returned by reference; the first test copies the vector because it appends a GCCloseLib row.
    return rows;
}

// Calls with the whole tree open: null, foreign and wrong-family handles, buffer
// handles where a module is expected, and the order of each function's checks.
const std::vector<Row>& OpenTreeRows() {
    // Rows run in this order on one shared open tree; the rows that expect kOk only query, read,
    // write or flush, and the open calls on modules already open fail with in-use, so the tree's
    // handles stay valid throughout. A variant named "X before Y" fixes the order of a function's
    // checks: with a foreign handle and a null count TLGetNumInterfaces reports bad-handle, while
    // a "checks before look-up" row reports bad-parameter even with kForeign.
    static const std::vector<Row> rows = {
        // Library.
        ROW(GCInitLib, "initialised", (), kInUse, true),
        ROW(GCGetInfo, "", (TL_INFO_VENDOR, &o.type, o.text, &o.size), kOk, false),
        ROW(GCGetInfo, "null piType", (TL_INFO_VENDOR, nullptr, o.text, &o.size), kBadParameter, true),
        ROW(GCGetInfo, "null piSize", (TL_INFO_VENDOR, &o.type, o.text, nullptr), kBadParameter, true),
        ROW(GCGetLastError, "null piErrorCode", (nullptr, o.text, &o.size), kBadParameter, false),
        ROW(GCGetLastError, "null piSize", (reinterpret_cast<GC_ERROR*>(&o.count), o.text, nullptr), kBadParameter,
            false),
        // System.
        ROW(TLOpen, "already open", (&o.handle), kInUse, true),
        ROW(TLOpen, "already open, null phTL", (nullptr), kInUse, true),
        ROW(TLClose, "null", (nullptr), kBadHandle, true),
        ROW(TLClose, "interface handle", (t.iface), kBadHandle, true),
        ROW(TLClose, "buffer handle", (t.buffer), kBadHandle, true),
        ROW(TLGetInfo, "", (t.system, TL_INFO_VENDOR, &o.type, o.text, &o.size), kOk, false),
        ROW(TLGetInfo, "null handle", (nullptr, TL_INFO_VENDOR, &o.type, o.text, &o.size), kBadParameter, true),
        ROW(TLGetInfo, "interface handle", (t.iface, TL_INFO_VENDOR, &o.type, o.text, &o.size), kBadParameter, true),
        ROW(TLGetInfo, "null piType", (t.system, TL_INFO_VENDOR, nullptr, o.text, &o.size), kBadParameter, true),
        ROW(TLGetInfo, "null piSize", (t.system, TL_INFO_VENDOR, &o.type, o.text, nullptr), kBadParameter, true),
        ROW(TLUpdateInterfaceList, "", (t.system, nullptr, 100), kOk, false),
        ROW(TLUpdateInterfaceList, "null handle", (nullptr, nullptr, 100), kBadHandle, true),
        ROW(TLUpdateInterfaceList, "device handle", (t.device, nullptr, 100), kBadHandle, true),
        ROW(TLGetNumInterfaces, "", (t.system, &o.count), kOk, false),
        ROW(TLGetNumInterfaces, "null count", (t.system, nullptr), kBadParameter, true),
        ROW(TLGetNumInterfaces, "foreign handle before null count", (kForeign, nullptr), kBadHandle, true),
        ROW(TLGetInterfaceID, "size query", (t.system, 0, nullptr, &o.size), kOk, false),
        ROW(TLGetInterfaceID, "null piSize", (t.system, 0, o.text, nullptr), kBadParameter, true),
        ROW(TLGetInterfaceID, "index out of range", (t.system, 5, o.text, &o.size), kBadIndex, true),
        ROW(TLGetInterfaceInfo, "", (t.system, "TestInterface", INTERFACE_INFO_ID, &o.type, o.text, &o.size), kOk,
            false),
        ROW(TLGetInterfaceInfo, "null ID before null piType",
            (t.system, nullptr, INTERFACE_INFO_ID, nullptr, o.text, &o.size), kBadId, true),
        ROW(TLGetInterfaceInfo, "null piType", (t.system, "TestInterface", INTERFACE_INFO_ID, nullptr, o.text, &o.size),
            kBadParameter, true),
        ROW(TLGetInterfaceInfo, "unknown ID", (t.system, "nope", INTERFACE_INFO_ID, &o.type, o.text, &o.size), kBadId,
            true),
        ROW(TLOpenInterface, "null ID", (t.system, nullptr, &o.handle), kBadParameter, true),
        ROW(TLOpenInterface, "null phIface", (t.system, "TestInterface", nullptr), kBadParameter, true),
        ROW(TLOpenInterface, "interface handle", (t.iface, "TestInterface", &o.handle), kBadHandle, true),
        ROW(TLOpenInterface, "already open", (t.system, "TestInterface", &o.handle), kInUse, true),
        // Interface.
        ROW(IFClose, "null", (nullptr), kBadHandle, true),
        ROW(IFClose, "system handle", (t.system), kBadHandle, true),
        ROW(IFClose, "device handle", (t.device), kBadHandle, true),
        ROW(IFClose, "buffer handle", (t.buffer), kBadHandle, true),
        ROW(IFGetInfo, "", (t.iface, INTERFACE_INFO_ID, &o.type, o.text, &o.size), kOk, false),
        ROW(IFGetInfo, "null handle before null piType", (nullptr, INTERFACE_INFO_ID, nullptr, o.text, &o.size),
            kBadHandle, true),
        ROW(IFGetInfo, "null piSize", (t.iface, INTERFACE_INFO_ID, &o.type, o.text, nullptr), kBadParameter, true),
        ROW(IFGetInfo, "stream handle", (t.stream, INTERFACE_INFO_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(IFUpdateDeviceList, "", (t.iface, nullptr, 100), kOk, false),
        ROW(IFUpdateDeviceList, "port handle", (t.port, nullptr, 100), kBadHandle, true),
        ROW(IFGetNumDevices, "", (t.iface, &o.count), kOk, false),
        ROW(IFGetNumDevices, "null count", (t.iface, nullptr), kBadParameter, true),
        ROW(IFGetDeviceID, "size query", (t.iface, 0, nullptr, &o.size), kOk, false),
        ROW(IFGetDeviceID, "null piSize", (t.iface, 0, o.text, nullptr), kBadParameter, true),
        ROW(IFGetDeviceID, "index out of range", (t.iface, 9, o.text, &o.size), kBadIndex, true),
        ROW(IFGetDeviceInfo, "", (t.iface, "TestDevice", DEVICE_INFO_ID, &o.type, o.text, &o.size), kOk, false),
        ROW(IFGetDeviceInfo, "null ID", (t.iface, nullptr, DEVICE_INFO_ID, &o.type, o.text, &o.size), kBadParameter,
            true),
        ROW(IFGetDeviceInfo, "unknown ID", (t.iface, "nope", DEVICE_INFO_ID, &o.type, o.text, &o.size), kBadId, true),
        ROW(IFGetDeviceInfo, "null piType", (t.iface, "TestDevice", DEVICE_INFO_ID, nullptr, o.text, &o.size),
            kBadParameter, true),
        ROW(IFOpenDevice, "null ID", (t.iface, nullptr, DEVICE_ACCESS_CONTROL, &o.handle), kBadParameter, true),
        ROW(IFOpenDevice, "null phDevice", (t.iface, "TestDevice", DEVICE_ACCESS_CONTROL, nullptr), kBadParameter,
            true),
        ROW(IFOpenDevice, "unknown ID", (t.iface, "nope", DEVICE_ACCESS_CONTROL, &o.handle), kBadId, true),
        ROW(IFOpenDevice, "already open", (t.iface, "TestDevice", DEVICE_ACCESS_CONTROL, &o.handle), kInUse, true),
        ROW(IFGetParentTL, "", (t.iface, &o.handle), kOk, false),
        ROW(IFGetParentTL, "null phSystem", (t.iface, nullptr), kBadParameter, true),
        ROW(IFGetParentTL, "device handle", (t.device, &o.handle), kBadHandle, true),
        // Device.
        ROW(DevClose, "null", (nullptr), kBadHandle, true),
        ROW(DevClose, "interface handle", (t.iface), kBadHandle, true),
        ROW(DevClose, "port handle", (t.port), kBadHandle, true),
        ROW(DevClose, "stream handle", (t.stream), kBadHandle, true),
        ROW(DevClose, "buffer handle", (t.buffer), kBadHandle, true),
        ROW(DevGetInfo, "", (t.device, DEVICE_INFO_ID, &o.type, o.text, &o.size), kOk, false),
        ROW(DevGetInfo, "null piType", (t.device, DEVICE_INFO_ID, nullptr, o.text, &o.size), kBadParameter, true),
        ROW(DevGetInfo, "port handle", (t.port, DEVICE_INFO_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(DevGetNumDataStreams, "", (t.device, &o.count), kOk, false),
        ROW(DevGetNumDataStreams, "null count", (t.device, nullptr), kBadParameter, true),
        ROW(DevGetDataStreamID, "size query", (t.device, 0, nullptr, &o.size), kOk, false),
        ROW(DevGetDataStreamID, "null piSize", (t.device, 0, o.text, nullptr), kBadParameter, true),
        ROW(DevGetDataStreamID, "index out of range", (t.device, 1, o.text, &o.size), kBadIndex, true),
        ROW(DevGetPort, "", (t.device, &o.handle), kOk, false),
        ROW(DevGetPort, "null phRemoteDevice", (t.device, nullptr), kBadParameter, true),
        ROW(DevGetPort, "interface handle", (t.iface, &o.handle), kBadHandle, true),
        ROW(DevOpenDataStream, "null ID", (t.device, nullptr, &o.handle), kBadParameter, true),
        ROW(DevOpenDataStream, "null phDataStream", (t.device, "Stream0", nullptr), kBadParameter, true),
        ROW(DevOpenDataStream, "unknown ID", (t.device, "nope", &o.handle), kBadParameter, true),
        ROW(DevOpenDataStream, "already open", (t.device, "Stream0", &o.handle), kInUse, true),
        ROW(DevGetParentIF, "", (t.device, &o.handle), kOk, false),
        ROW(DevGetParentIF, "null phIface", (t.device, nullptr), kBadParameter, true),
        ROW(DevGetParentIF, "foreign handle", (kForeign, &o.handle), kBadHandle, true),
        // Data stream.
        ROW(DSClose, "null", (nullptr), kBadHandle, true),
        ROW(DSClose, "device handle", (t.device), kBadHandle, true),
        ROW(DSClose, "event handle", (t.event), kBadHandle, true),
        ROW(DSClose, "buffer handle", (t.buffer), kBadHandle, true),
        ROW(DSGetInfo, "", (t.stream, STREAM_INFO_ID, &o.type, o.text, &o.size), kOk, false),
        ROW(DSGetInfo, "null piType", (t.stream, STREAM_INFO_ID, nullptr, o.text, &o.size), kBadParameter, true),
        ROW(DSGetInfo, "null piSize", (t.stream, STREAM_INFO_ID, &o.type, o.text, nullptr), kBadParameter, true),
        ROW(DSGetInfo, "interface handle", (t.iface, STREAM_INFO_ID, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(DSAllocAndAnnounceBuffer, "size 0", (t.stream, 0, nullptr, &o.handle), kBadParameter, true),
        ROW(DSAllocAndAnnounceBuffer, "null phBuffer", (t.stream, 64, nullptr, nullptr), kBadParameter, true),
        ROW(DSAllocAndAnnounceBuffer, "checks before look-up", (kForeign, 0, nullptr, nullptr), kBadParameter, true),
        ROW(DSAnnounceBuffer, "null pBuffer", (t.stream, nullptr, 64, nullptr, &o.handle), kBadParameter, true),
        ROW(DSAnnounceBuffer, "size 0", (t.stream, o.data, 0, nullptr, &o.handle), kBadParameter, true),
        ROW(DSAnnounceBuffer, "checks before look-up", (kForeign, o.data, 0, nullptr, nullptr), kBadParameter, true),
        ROW(DSAnnounceBuffer, "device handle", (t.device, o.data, 64, nullptr, &o.handle), kBadHandle, true),
        ROW(DSFlushQueue, "unknown operation reaches the stream",
            (t.stream, static_cast<ACQ_QUEUE_TYPE>(kUnknownQueueOperation)), kNotImplemented, true),
        ROW(DSFlushQueue, "device handle", (t.device, ACQ_QUEUE_ALL_DISCARD), kBadHandle, true),
        ROW(DSGetBufferID, "", (t.stream, 0, &o.handle), kOk, false),
        ROW(DSGetBufferID, "null phBuffer", (t.stream, 0, nullptr), kBadParameter, true),
        ROW(DSGetBufferInfo, "", (t.stream, t.buffer, BUFFER_INFO_SIZE, &o.type, o.data, &o.size), kOk, false),
        ROW(DSGetBufferInfo, "null piType", (t.stream, t.buffer, BUFFER_INFO_SIZE, nullptr, o.data, &o.size),
            kBadParameter, true),
        ROW(DSGetBufferInfo, "all-ones piType",
            (t.stream, t.buffer, BUFFER_INFO_SIZE, static_cast<INFO_DATATYPE*>(kAllOnes), o.data, &o.size),
            kBadParameter, true),
        ROW(DSGetBufferInfo, "all-ones piSize",
            (t.stream, t.buffer, BUFFER_INFO_SIZE, &o.type, o.data, static_cast<size_t*>(kAllOnes)), kBadParameter,
            true),
        ROW(DSQueueBuffer, "null buffer", (t.stream, nullptr), kBadHandle, true),
        ROW(DSQueueBuffer, "device handle", (t.device, t.buffer), kBadHandle, true),
        ROW(DSRevokeBuffer, "null buffer", (t.stream, nullptr, &o.p1, &o.p2), kBadParameter, true),
        ROW(DSRevokeBuffer, "buffer handle as stream", (t.buffer, t.buffer, &o.p1, &o.p2), kBadHandle, true),
        ROW(DSStartAcquisition, "flags reach the stream", (t.stream, static_cast<ACQ_START_FLAGS>(0x77), 1),
            kNotImplemented, true),
        ROW(DSStartAcquisition, "device handle", (t.device, ACQ_START_FLAGS_DEFAULT, 1), kBadHandle, true),
        ROW(DSStopAcquisition, "device handle", (t.device, ACQ_STOP_FLAGS_DEFAULT), kBadHandle, true),
        ROW(DSGetBufferChunkData, "no chunks", (t.stream, t.buffer, o.chunks, &o.number), kNoData, true),
        ROW(DSGetBufferChunkData, "null piNumChunks", (t.stream, t.buffer, o.chunks, nullptr), kBadParameter, true),
        ROW(DSGetParentDev, "", (t.stream, &o.handle), kOk, false),
        ROW(DSGetParentDev, "null phDevice", (t.stream, nullptr), kBadParameter, true),
        ROW(DSGetParentDev, "device handle", (t.device, &o.handle), kBadHandle, true),
        ROW(DSGetNumBufferParts, "null piNumParts", (t.stream, t.buffer, nullptr), kBadParameter, true),
        ROW(DSGetNumBufferParts, "event handle", (t.event, t.buffer, &o.count), kBadHandle, true),
        ROW(DSGetBufferPartInfo, "null piType",
            (t.stream, t.buffer, 0, BUFFER_PART_INFO_BASE, nullptr, o.data, &o.size), kBadParameter, true),
        ROW(DSGetBufferPartInfo, "null piSize",
            (t.stream, t.buffer, 0, BUFFER_PART_INFO_BASE, &o.type, o.data, nullptr), kBadParameter, true),
        // Events.
        ROW(GCRegisterEvent, "null source", (nullptr, EVENT_NEW_BUFFER, &o.handle), kBadHandle, true),
        ROW(GCRegisterEvent, "null phEvent before buffer handle", (t.buffer, EVENT_NEW_BUFFER, nullptr), kBadParameter,
            true),
        ROW(GCRegisterEvent, "buffer handle", (t.buffer, EVENT_NEW_BUFFER, &o.handle), kNotImplemented, true),
        ROW(GCRegisterEvent, "system offers no events", (t.system, EVENT_NEW_BUFFER, &o.handle), kNotImplemented, true),
        ROW(GCRegisterEvent, "interface offers no events", (t.iface, EVENT_NEW_BUFFER, &o.handle), kNotImplemented,
            true),
        ROW(GCRegisterEvent, "remote port is no event source", (t.port, EVENT_NEW_BUFFER, &o.handle), kBadHandle, true),
        ROW(GCRegisterEvent, "event handle", (t.event, EVENT_NEW_BUFFER, &o.handle), kBadHandle, true),
        ROW(GCUnregisterEvent, "null source", (nullptr, EVENT_NEW_BUFFER), kBadHandle, true),
        ROW(GCUnregisterEvent, "buffer handle", (t.buffer, EVENT_NEW_BUFFER), kNotImplemented, true),
        ROW(GCUnregisterEvent, "port handle", (t.port, EVENT_NEW_BUFFER), kBadHandle, true),
        ROW(GCUnregisterEvent, "system offers no events", (t.system, EVENT_NEW_BUFFER), kNotImplemented, true),
        ROW(EventGetData, "nothing pending", (t.event, o.data, &o.size, 0), kTimeout, true),
        ROW(EventGetData, "null event", (nullptr, o.data, &o.size, 0), kBadHandle, true),
        ROW(EventGetData, "null piSize before look-up", (t.stream, o.data, nullptr, 0), kBadParameter, true),
        ROW(EventGetData, "module handle", (t.stream, o.data, &o.size, 0), kBadHandle, true),
        ROW(EventGetData, "unregistered event handle", (kForeignEvent, o.data, &o.size, 0), kBadHandle, true),
        ROW(EventGetInfo, "", (t.event, EVENT_EVENT_TYPE, &o.type, o.data, &o.size), kOk, false),
        ROW(EventGetInfo, "null piSize", (t.event, EVENT_EVENT_TYPE, &o.type, o.data, nullptr), kBadParameter, true),
        ROW(EventGetInfo, "null piType", (t.event, EVENT_EVENT_TYPE, nullptr, o.data, &o.size), kBadParameter, true),
        ROW(EventGetInfo, "stream handle", (t.stream, EVENT_EVENT_TYPE, &o.type, o.data, &o.size), kBadHandle, true),
        ROW(EventFlush, "", (t.event), kOk, false),
        ROW(EventFlush, "null", (nullptr), kBadHandle, true),
        ROW(EventFlush, "stream handle", (t.stream), kBadHandle, true),
        ROW(EventGetDataInfo, "null piOutSize", (t.event, o.data, 16, EVENT_DATA_ID, &o.type, o.text, nullptr),
            kBadParameter, true),
        ROW(EventGetDataInfo, "null pInBuffer", (t.event, nullptr, 16, EVENT_DATA_ID, &o.type, o.text, &o.size),
            kBadParameter, true),
        ROW(EventGetDataInfo, "zero iInSize", (t.event, o.data, 0, EVENT_DATA_ID, &o.type, o.text, &o.size),
            kBadParameter, true),
        ROW(EventGetDataInfo, "null piType", (t.event, o.data, 16, EVENT_DATA_ID, nullptr, o.text, &o.size),
            kBadParameter, true),
        ROW(EventGetDataInfo, "checks before look-up", (t.stream, nullptr, 16, EVENT_DATA_ID, &o.type, o.text, &o.size),
            kBadParameter, true),
        ROW(EventKill, "null", (nullptr), kBadHandle, true),
        ROW(EventKill, "stream handle", (t.stream), kBadHandle, true),
        // Ports.
        ROW(GCGetPortInfo, "remote port", (t.port, PORT_INFO_VENDOR, &o.type, o.text, &o.size), kOk, false),
        ROW(GCGetPortInfo, "module as port", (t.system, PORT_INFO_VENDOR, &o.type, o.text, &o.size), kOk, false),
        ROW(GCGetPortInfo, "null port", (nullptr, PORT_INFO_VENDOR, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(GCGetPortInfo, "null piSize", (t.port, PORT_INFO_VENDOR, &o.type, o.text, nullptr), kBadParameter, true),
        ROW(GCGetPortInfo, "null piType", (t.port, PORT_INFO_VENDOR, nullptr, o.text, &o.size), kBadParameter, true),
        ROW(GCGetPortInfo, "buffer handle", (t.buffer, PORT_INFO_VENDOR, &o.type, o.text, &o.size), kNotImplemented,
            true),
        ROW(GCGetPortInfo, "event handle", (t.event, PORT_INFO_VENDOR, &o.type, o.text, &o.size), kBadHandle, true),
        ROW(GCGetPortURL, "size query", (t.system, nullptr, &o.size), kOk, false),
        ROW(GCGetPortURL, "null piSize", (t.system, o.text, nullptr), kBadParameter, true),
        ROW(GCGetPortURL, "buffer handle", (t.buffer, o.text, &o.size), kNotImplemented, true),
        ROW(GCGetNumPortURLs, "", (t.stream, &o.count), kOk, false),
        ROW(GCGetNumPortURLs, "null piNumURLs", (t.stream, nullptr), kBadParameter, true),
        ROW(GCGetNumPortURLs, "foreign handle", (kForeign, &o.count), kBadHandle, true),
        ROW(GCGetPortURLInfo, "", (t.device, 0, URL_INFO_URL, &o.type, o.text, &o.size), kOk, false),
        ROW(GCGetPortURLInfo, "null piSize", (t.device, 0, URL_INFO_URL, &o.type, o.text, nullptr), kBadParameter,
            true),
        ROW(GCGetPortURLInfo, "null piType", (t.device, 0, URL_INFO_URL, nullptr, o.text, &o.size), kBadParameter,
            true),
        ROW(GCGetPortURLInfo, "buffer handle", (t.buffer, 0, URL_INFO_URL, &o.type, o.text, &o.size), kNotImplemented,
            true),
        ROW(GCReadPort, "", (t.port, 0, o.data, &o.size), kOk, false),
        ROW(GCReadPort, "null port", (nullptr, 0, o.data, &o.size), kBadHandle, true),
        ROW(GCReadPort, "null piSize", (t.port, 0, o.data, nullptr), kBadParameter, true),
        ROW(GCReadPort, "null pBuffer", (t.port, 0, nullptr, &o.size), kBadParameter, true),
        ROW(GCReadPort, "buffer handle", (t.buffer, 0, o.data, &o.size), kNotImplemented, true),
        ROW(GCReadPort, "event handle", (t.event, 0, o.data, &o.size), kBadHandle, true),
        ROW(GCReadPort, "status of the port", (t.port, testproducer::kReturnAccessDenied, o.data, &o.size), kDenied,
            true),
        ROW(GCReadPort, "beyond the port's memory", (t.port, testproducer::kMemorySize, o.data, &o.size), kBadAddress,
            true),
        ROW(GCWritePort, "", (t.port, 0, o.data, &o.size), kOk, false),
        ROW(GCWritePort, "null port", (nullptr, 0, o.data, &o.size), kBadHandle, true),
        ROW(GCWritePort, "null piSize", (t.port, 0, o.data, nullptr), kBadParameter, true),
        ROW(GCWritePort, "null pBuffer", (t.port, 0, nullptr, &o.size), kBadParameter, true),
        ROW(GCWritePort, "buffer handle", (t.buffer, 0, o.data, &o.size), kNotImplemented, true),
        ROW(GCWritePort, "system's read-only register", (t.system, 0x4, o.data, &o.size), kDenied, true),
        ROW(GCReadPortStacked, "", (t.port, o.entries, &o.number), kOk, false),
        ROW(GCReadPortStacked, "buffer handle before null port checks", (t.buffer, nullptr, nullptr), kNotImplemented,
            true),
        ROW(GCReadPortStacked, "null port", (nullptr, o.entries, &o.number), kBadHandle, true),
        ROW(GCReadPortStacked, "null pEntries", (t.port, nullptr, &o.number), kBadParameter, true),
        ROW(GCReadPortStacked, "null piNumEntries", (t.port, o.entries, nullptr), kBadParameter, true),
        ROW(GCWritePortStacked, "", (t.port, o.entries, &o.number), kOk, false),
        ROW(GCWritePortStacked, "null port", (nullptr, o.entries, &o.number), kBadHandle, true),
        ROW(GCWritePortStacked, "null piNumEntries", (t.port, o.entries, nullptr), kBadParameter, true),
        ROW(GCWritePortStacked, "null pEntries before buffer handle", (t.buffer, nullptr, &o.number), kBadParameter,
            true),
        ROW(GCWritePortStacked, "buffer handle", (t.buffer, o.entries, &o.number), kNotImplemented, true),
    };
    // Returned by reference; CallsOnTheOpenTree only iterates, so the vector is never copied.
    return rows;
}

// Fixture for the table tests: the producer g from ProducerTest plus Check, which runs one row and
// compares both its status and the thread's last error afterwards.
class ExportedTable : public ProducerTest {
protected:
    // Runs a row after recording a known last error (GCInitLib's in-use code) and
    // checks the status and what GCGetLastError then reports.
    void Check(const Row& row, const Tree& t) {
        // Names the row in any failure, e.g. "TLClose null", because a single test runs every row
        // in a loop.
        SCOPED_TRACE(std::string(row.function) + " " + row.variant);
        // GCInitLib on the initialised library fails with in-use and records it, so every row
        // starts from the same known last error; a fatal failure here returns from Check only, and
        // the loop goes on with the next row.
        ASSERT_EQ(g.GCInitLib(), kInUse);  // known last error
        // A fresh Out per row, so size and number start from 64 and 1 again and nothing one row
        // wrote reaches the next.
        Out out;
        EXPECT_EQ(row.call(g, t, out), row.status);
        // ReadLastError goes through GCGetLastError, which only reads the record and never
        // replaces it.
        const LastError last = ReadLastError(g);
        // Example: the plain GCGetInfo row returns kOk with recorded false, so the in-use code set
        // above must still be there, showing that a successful call leaves the last error alone;
        // the GCGetLastError null-piSize row fails with bad-parameter and must also leave in-use.
        EXPECT_EQ(last.code, row.recorded ? row.status : kInUse);
    }
};

// Each function with the library uninitialised; after re-initialising, the thread must read kOk
// and "No Error", not the not-initialised status that the call returned.
TEST_F(ExportedTable, EveryFunctionBeforeGCInitLibReturnsNotInitializedAndRecordsNothing) {
    Tree t;
    // The tree is opened while the library is initialised; closing the library below makes its
    // handles stale, so the rows' own statuses are ignored and every call must stop at the
    // not-initialised check.
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    // A copy, so the GCCloseLib row can be appended without touching the shared static list.
    std::vector<Row> rows = EveryFunction();
    // GCCloseLib itself is covered too: called on the already closed library it must answer
    // not-initialised like the rest.
    rows.push_back(ROW(GCCloseLib, "", (), kNotInitialized, false));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        // Closes the library that the fixture or the previous iteration left initialised; its
        // status is not checked.
        g.GCCloseLib();  // uninitialised, the thread's record dropped
        Out out;
        EXPECT_EQ(row.call(g, t, out), kNotInitialized);
        // Re-initialises, both for the last-error read below and for the next iteration's close;
        // GCInitLib must succeed here because the library was closed.
        ASSERT_EQ(g.GCInitLib(), kOk);
        const LastError last = ReadLastError(g);
        EXPECT_EQ(last.code, kOk);
        EXPECT_EQ(last.text, "No Error");
    }
}

// After TLClose on the system the tree's handles are stale; each row must return the status
// EveryFunction lists, and Check checks its recorded flag, true for all rows but the GCGetInfo and
// GCGetLastError ones.
TEST_F(ExportedTable, EveryFunctionAfterTLClose) {
    Tree t;
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    // Closing the system must succeed while the library stays initialised, so the rows reach the
    // handle checks and not the library's not-initialised check.
    ASSERT_EQ(g.TLClose(t.system), kOk);
    // Check records in-use before each row, so a row that records nothing leaves in-use behind as
    // its last error.
    for (const Row& row : EveryFunction()) {
        Check(row, t);
    }
}

// Every row of OpenTreeRows, in table order, against one tree whose modules, buffer and event stay
// open for the whole loop.
TEST_F(ExportedTable, CallsOnTheOpenTree) {
    Tree t;
    // OpenTree fills t with the handles the rows use: system, interface, device, port, stream,
    // buffer and event.
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    for (const Row& row : OpenTreeRows()) {
        Check(row, t);
    }
}

}  // namespace
