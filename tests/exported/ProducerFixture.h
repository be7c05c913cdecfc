// A test producer session: the library initialised for each test and closed
// after it, with helpers that open the whole module tree.
#pragma once

#include <gtest/gtest.h>

#include "exported/GenTLApi.h"
#include "exported/TestProducerControls.h"
#include "gentl/GenTLPrivate.h"

// Status codes by short names.
constexpr GC_ERROR kOk = GC_ERR_SUCCESS;
constexpr GC_ERROR kError = GC_ERR_ERROR;
constexpr GC_ERROR kNotInitialized = GC_ERR_NOT_INITIALIZED;
constexpr GC_ERROR kNotImplemented = GC_ERR_NOT_IMPLEMENTED;
constexpr GC_ERROR kInUse = GC_ERR_RESOURCE_IN_USE;
constexpr GC_ERROR kDenied = GC_ERR_ACCESS_DENIED;
constexpr GC_ERROR kBadHandle = GC_ERR_INVALID_HANDLE;
constexpr GC_ERROR kBadId = GC_ERR_INVALID_ID;
constexpr GC_ERROR kNoData = GC_ERR_NO_DATA;
constexpr GC_ERROR kBadParameter = GC_ERR_INVALID_PARAMETER;
constexpr GC_ERROR kTimeout = GC_ERR_TIMEOUT;
constexpr GC_ERROR kAbort = GC_ERR_ABORT;
constexpr GC_ERROR kBadAddress = GC_ERR_INVALID_ADDRESS;
constexpr GC_ERROR kBadIndex = GC_ERR_INVALID_INDEX;
constexpr GC_ERROR kOwnRecord = GC_ERR_XOLM_LAST_ERROR_RECORDED;

// The handles of an opened module tree.
struct Tree {
    void* system = nullptr;
    void* iface = nullptr;
    void* device = nullptr;
    void* port = nullptr;  // the device's remote-device port (kind 1)
    void* stream = nullptr;
    void* buffer = nullptr;  // one buffer announced on the stream (kind 6)
    void* event = nullptr;   // the stream's new-buffer event (kind 3)
};

class ProducerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.GCCloseLib();  // whatever an earlier test left open
        ASSERT_EQ(g.GCInitLib(), kOk);
    }
    void TearDown() override { g.GCCloseLib(); }

    // TLOpen down to the device's remote port.
    void OpenDevice(Tree& t) {
        ASSERT_EQ(g.TLOpen(&t.system), kOk);
        ASSERT_EQ(g.TLOpenInterface(t.system, testproducer::kInterfaceId, &t.iface), kOk);
        ASSERT_EQ(g.IFUpdateDeviceList(t.iface, nullptr, 100), kOk);
        ASSERT_EQ(g.IFOpenDevice(t.iface, testproducer::kDeviceId, DEVICE_ACCESS_CONTROL, &t.device), kOk);
        ASSERT_EQ(g.DevGetPort(t.device, &t.port), kOk);
    }
    // The whole tree: also the stream, an announced buffer and the new-buffer event.
    void OpenTree(Tree& t) {
        ASSERT_NO_FATAL_FAILURE(OpenDevice(t));
        ASSERT_EQ(g.DevOpenDataStream(t.device, testproducer::kStreamId, &t.stream), kOk);
        ASSERT_EQ(g.DSAllocAndAnnounceBuffer(t.stream, 64, nullptr, &t.buffer), kOk);
        ASSERT_EQ(g.GCRegisterEvent(t.stream, EVENT_NEW_BUFFER, &t.event), kOk);
    }

    GenTLApi& g = TestProducer();
};
