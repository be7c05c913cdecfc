// Driving the module tree through the exported functions: arguments reach the
// module operations in their order, close and info go through the parent, and
// handles die with their modules.
#include <cstring>
#include <string>

#include "exported/ProducerFixture.h"

namespace {

using namespace testproducer;

// Each test opens its own tree of handles into `t` through OpenTree or OpenDevice.
class ModuleTree : public ProducerTest {
protected:
    Tree t;
};

TEST_F(ModuleTree, IdsInfoAndParents) {
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    char text[128];
    size_t size = sizeof text;
    ASSERT_EQ(g.TLGetInterfaceID(t.system, 0, text, &size), kOk);
    EXPECT_STREQ(text, kInterfaceId);
    // The returned size counts the terminating NUL, for example 10 for a 9-character ID.
    EXPECT_EQ(size, strlen(kInterfaceId) + 1);
    // Every call overwrites `size`, so it is reset to the full buffer before each call.
    size = sizeof text;
    ASSERT_EQ(g.IFGetDeviceID(t.iface, 0, text, &size), kOk);
    EXPECT_STREQ(text, kDeviceId);
    size = sizeof text;
    ASSERT_EQ(g.DevGetDataStreamID(t.device, 0, text, &size), kOk);
    EXPECT_STREQ(text, kStreamId);

    // Info of an interface and a device is answered by the parent with the child's ID.
    INFO_DATATYPE type = 0;
    size = sizeof text;
    ASSERT_EQ(g.IFGetInfo(t.iface, INTERFACE_INFO_ID, &type, text, &size), kOk);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_STREQ(text, kInterfaceId);
    size = sizeof text;
    ASSERT_EQ(g.DevGetInfo(t.device, DEVICE_INFO_ID, &type, text, &size), kOk);
    EXPECT_STREQ(text, kDeviceId);
    size = sizeof text;
    ASSERT_EQ(g.DSGetInfo(t.stream, STREAM_INFO_ID, &type, text, &size), kOk);
    EXPECT_STREQ(text, kStreamId);

    char vendor[64];
    size_t vendorSize = sizeof vendor;
    // The library-level vendor is fetched first, so the system's answer can be compared with it.
    ASSERT_EQ(g.GCGetInfo(TL_INFO_VENDOR, &type, vendor, &vendorSize), kOk);
    size = sizeof text;
    ASSERT_EQ(g.TLGetInfo(t.system, TL_INFO_VENDOR, &type, text, &size), kOk);
    EXPECT_STREQ(text, vendor);

    // Each parent query must return the handle that opened the child, going up one level per call.
    void* parent = nullptr;
    ASSERT_EQ(g.IFGetParentTL(t.iface, &parent), kOk);
    EXPECT_EQ(parent, t.system);
    ASSERT_EQ(g.DevGetParentIF(t.device, &parent), kOk);
    EXPECT_EQ(parent, t.iface);
    ASSERT_EQ(g.DSGetParentDev(t.stream, &parent), kOk);
    EXPECT_EQ(parent, t.device);

    // Only the low four bits of each handle value are compared, against a fixed value per handle
    // kind.
    EXPECT_EQ(ValueOf(t.port) & 0xF, 1u);
    EXPECT_EQ(ValueOf(t.buffer) & 0xF, 6u);
    EXPECT_EQ(ValueOf(t.event) & 0xF, 3u);
}

TEST_F(ModuleTree, PortArgumentsReachThePort) {
    ASSERT_NO_FATAL_FAILURE(OpenDevice(t));
    const uint8_t written[6] = {1, 2, 3, 4, 5, 6};
    size_t size = sizeof written;
    // Writes six bytes at 0x21, then reads them back from the same address through the same port.
    ASSERT_EQ(g.GCWritePort(t.port, 0x21, written, &size), kOk);
    // The read buffer is zeroed and larger than the request; only the six requested bytes are
    // compared, and `size` must report six.
    uint8_t read[8] = {};
    size = 6;
    ASSERT_EQ(g.GCReadPort(t.port, 0x21, read, &size), kOk);
    EXPECT_EQ(0, memcmp(read, written, sizeof written));
    EXPECT_EQ(size, 6u);

    char url[256];
    size = sizeof url;
    ASSERT_EQ(g.GCGetPortURL(t.system, url, &size), kOk);
    // rfind with start position 0 is a starts-with test: the URL must begin with this prefix, and
    // any text after it is ignored.
    EXPECT_EQ(std::string(url).rfind("local:///GenTLSystem.xml;944;", 0), 0u) << url;
    INFO_DATATYPE type = 0;
    size = sizeof url;
    ASSERT_EQ(g.GCGetPortURLInfo(t.device, 0, URL_INFO_URL, &type, url, &size), kOk);
    EXPECT_EQ(std::string(url).rfind("local:///GenTLDevice.xml;1000;", 0), 0u) << url;
    // Starts at 9, so a written 0 shows the remote port reports no URLs.
    uint32_t count = 9;
    ASSERT_EQ(g.GCGetNumPortURLs(t.port, &count), kOk);
    EXPECT_EQ(count, 0u);
    size = sizeof url;
    ASSERT_EQ(g.GCGetPortInfo(t.port, PORT_INFO_ID, &type, url, &size), kOk);
    EXPECT_STREQ(url, "TestRemotePort");
}

TEST_F(ModuleTree, BufferArgumentsReachTheStream) {
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    uint8_t memory[128];
    int privateData = 0;
    void* buffer = nullptr;
    // The memory and the private pointer given here must come back unchanged through buffer info
    // and through revoke.
    ASSERT_EQ(g.DSAnnounceBuffer(t.stream, memory, sizeof memory, &privateData, &buffer), kOk);
    void* base = nullptr;
    INFO_DATATYPE type = 0;
    size_t size = sizeof base;
    ASSERT_EQ(g.DSGetBufferInfo(t.stream, buffer, BUFFER_INFO_BASE, &type, &base, &size), kOk);
    EXPECT_EQ(base, memory);
    void* id = nullptr;
    // Index 1 must yield the handle returned by the announce above.
    ASSERT_EQ(g.DSGetBufferID(t.stream, 1, &id), kOk);
    EXPECT_EQ(id, buffer);

    void* revokedMemory = nullptr;
    void* revokedPrivate = nullptr;
    // Revoke hands back both pointers given at announce time, so the caller can free its own
    // memory.
    ASSERT_EQ(g.DSRevokeBuffer(t.stream, buffer, &revokedMemory, &revokedPrivate), kOk);
    EXPECT_EQ(revokedMemory, memory);
    EXPECT_EQ(revokedPrivate, &privateData);
}

TEST_F(ModuleTree, HandlesDieWithTheirModules) {
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    // A second close of the same handle fails as a bad handle, and so does any call on a child of
    // a closed module.
    ASSERT_EQ(g.DSClose(t.stream), kOk);
    EXPECT_EQ(g.DSClose(t.stream), kBadHandle);
    EXPECT_EQ(g.EventFlush(t.event), kBadHandle);  // the stream's event went with it

    void* stream = nullptr;
    ASSERT_EQ(g.DevOpenDataStream(t.device, kStreamId, &stream), kOk);
    // The reopened stream gets a new handle value, so a stale handle cannot reach the new stream.
    EXPECT_NE(stream, t.stream);
    ASSERT_EQ(g.DevClose(t.device), kOk);
    EXPECT_EQ(g.DevClose(t.device), kBadHandle);
    EXPECT_EQ(g.DSClose(stream), kBadHandle);  // closed with its device
    uint8_t data[4];
    size_t size = sizeof data;
    // The port belongs to the closed device, so reading it fails too.
    EXPECT_EQ(g.GCReadPort(t.port, 0, data, &size), kBadHandle);

    ASSERT_EQ(g.IFClose(t.iface), kOk);
    EXPECT_EQ(g.IFClose(t.iface), kBadHandle);
    uint32_t count = 0;
    EXPECT_EQ(g.IFGetNumDevices(t.iface, &count), kBadHandle);

    ASSERT_EQ(g.TLClose(t.system), kOk);
    void* system = nullptr;
    ASSERT_EQ(g.TLOpen(&system), kOk);
    // Reopening the system gives a new handle, and the old one stays invalid.
    EXPECT_NE(system, t.system);
    EXPECT_EQ(g.TLClose(t.system), kBadHandle);
}

TEST_F(ModuleTree, DeviceClosedBeforeItsStream) {
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    // Closing the device first takes its stream with it. The later stream close must fail, and
    // that failure must be the last error recorded.
    ASSERT_EQ(g.DevClose(t.device), kOk);
    EXPECT_EQ(g.DSClose(t.stream), kBadHandle);
    EXPECT_EQ(ReadLastError(g).code, kBadHandle);
}

TEST_F(ModuleTree, CloseLibAndInitLibAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    // After closing and reinitialising the library, handles from the earlier tree must be
    // rejected.
    ASSERT_EQ(g.GCCloseLib(), kOk);  // closes the whole tree
    ASSERT_EQ(g.GCInitLib(), kOk);
    void* system = nullptr;
    ASSERT_EQ(g.TLOpen(&system), kOk);
    EXPECT_NE(system, t.system);
    for (void* old : {t.iface, t.device, t.stream}) {
        uint32_t count = 0;
        EXPECT_EQ(g.GCGetNumPortURLs(old, &count), kBadHandle);
    }
}

TEST_F(ModuleTree, SecondTLOpenLeavesTheFirstSystemOpen) {
    // A null output pointer is rejected before any system exists, so a later call on any handle
    // still reports not initialized.
    EXPECT_EQ(g.TLOpen(nullptr), kBadParameter);
    EXPECT_EQ(g.TLGetNumInterfaces(HandleOf(0x10), nullptr), kNotInitialized);  // no system was created
    ASSERT_EQ(g.TLOpen(&t.system), kOk);
    void* second = nullptr;
    // A second open while one system is open fails as in use and leaves the output pointer null.
    EXPECT_EQ(g.TLOpen(&second), kInUse);
    EXPECT_EQ(second, nullptr);
    uint32_t count = 0;
    EXPECT_EQ(g.TLGetNumInterfaces(t.system, &count), kOk);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(g.TLClose(t.system), kOk);
    // After the close, the count query again reports not initialized, while the interface ID query
    // on the old handle reports a bad handle.
    EXPECT_EQ(g.TLGetNumInterfaces(t.system, &count), kNotInitialized);
    EXPECT_EQ(g.TLGetInterfaceID(t.system, 0, nullptr, reinterpret_cast<size_t*>(&count)), kBadHandle);
}

}  // namespace
