// The camera data stream as a module: opening against the capture engine, port
// information, the lost-frame register, the capture state machine's failures,
// too small buffers and the buffers' registration with the engine.
#include <linux/videodev2.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "StreamFixture.h"

namespace streamtest {
namespace {

class StreamModuleTest : public StreamFixture {};

// Each case builds a stream that lacks one of its two collaborators. Open must fail with plain
// GC_ERR_ERROR and record no last error, and the fixture's grabber must stay closed. In the "no
// remote port" case the grabber was handed in and still is not opened.
TEST_F(StreamModuleTest, OpenRefusesAMissingGrabberOrPortWithoutLastError) {
    struct Case {
        const char* name;
        bool grabber;
        bool port;
    };
    for (const Case& c : {Case{"no grabber", false, true}, Case{"no remote port", true, false}}) {
        SCOPED_TRACE(c.name);
        auto created = MakeStream(c.grabber ? &grabber : nullptr, c.port ? PortStandIn() : nullptr);
        EXPECT_EQ(created->Open(), GC_ERR_ERROR);
        // Seeded with a value other than GC_ERR_SUCCESS, so the check below shows that
        // LastErrorText wrote the code and did not merely leave it untouched.
        GC_ERROR code = 1;
        LastErrorText(&code);
        EXPECT_EQ(code, GC_ERR_SUCCESS);
        EXPECT_FALSE(grabber.IsOpen());
    }
}

TEST_F(StreamModuleTest, OpenFailureOfTheCaptureNodeIsReportedAsLastError) {
    // Without the simulated node the engine's own open fails. Unlike a missing collaborator, this
    // failure is recorded, so Open returns GC_ERR_XOLM_LAST_ERROR_RECORDED and the text carries
    // the engine's code.
    simcam::RemoveNode(kNodePath);
    auto created = MakeStream(&grabber, PortStandIn());
    EXPECT_EQ(created->Open(), GC_ERR_XOLM_LAST_ERROR_RECORDED);
    GC_ERROR code = 0;
    EXPECT_EQ(LastErrorText(&code), "Failed to open the stream (V4lXApi call failed with error code 0x2)");
    EXPECT_EQ(code, GC_ERR_ERROR);
}

TEST_F(StreamModuleTest, OpenHoldsTheCaptureNodeAndDescribesItsPort) {
    // Counted before opening, so the test can show that Open holds exactly one more simulated
    // descriptor and that Close gives it back.
    const std::size_t before = simcam::OpenDescriptorCount();
    OpenStream();
    EXPECT_TRUE(grabber.IsOpen());
    EXPECT_EQ(simcam::OpenDescriptorCount(), before + 1);

    struct Text {
        PORT_INFO_CMD command;
        const char* value;
    };
    // Each string query must fill the 128-byte buffer with exactly the expected text; the buffer's
    // size is passed in as the room available.
    for (const Text& t :
         {Text{PORT_INFO_ID, "Halvik XOLM GenTL Stream Port"}, Text{PORT_INFO_MODULE, "TLDataStream"},
          Text{PORT_INFO_PORTNAME, "StreamPort"}, Text{PORT_INFO_VENDOR, "Halvik"}, Text{PORT_INFO_MODEL, "XOLM"},
          Text{PORT_INFO_VERSION, "1.0.0.0"}, Text{PORT_INFO_TLTYPE, "Custom"}}) {
        char text[128] = {};
        size_t size = sizeof text;
        INFO_DATATYPE type;
        ASSERT_EQ(stream->GetPortInfo(t.command, &type, text, &size), GC_ERR_SUCCESS);
        EXPECT_STREQ(text, t.value);
    }
    uint8_t bigEndian = 0;
    // The byte order is read as a single byte. It starts at 0, so the expected 1 can only come
    // from the query.
    size_t size = 1;
    INFO_DATATYPE type;
    ASSERT_EQ(stream->GetPortInfo(PORT_INFO_BIG_ENDIAN, &type, &bigEndian, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(bigEndian, 1);

    // Close must do two things: move the state to kClosed and release the node's descriptor,
    // bringing the count back to its value from before Open.
    stream->Close();
    EXPECT_EQ(stream->GetCaptureState(), Stream::kClosed);
    EXPECT_FALSE(grabber.IsOpen());
    EXPECT_EQ(simcam::OpenDescriptorCount(), before);
}

// The stream gets an engine of its own, so the engine can be destroyed before the stream.
// Destroying the closed stream afterwards must not reach back into the destroyed engine.
TEST_F(StreamModuleTest, DestroyingAClosedStreamLeavesTheGoneEngineAlone) {
    std::recursive_mutex mutex;
    auto engine = std::make_unique<V4lX::StreamGrabber>(&mutex);
    engine->SetDevicePath(kNodePath);
    auto created = MakeStream(engine.get(), PortStandIn());
    ASSERT_EQ(created->Open(), GC_ERR_SUCCESS);
    created->Close();
    engine.reset();  // the camera device closes after its streams
    created.reset();
}

TEST_F(StreamModuleTest, LostFrameRegisterIsEightReadOnlyBytes) {
    OpenStream();
    // Seeded with 0xFF, so reading back 0 shows that the register read wrote all eight bytes.
    uint64_t value = 0xFF;
    size_t size = sizeof value;
    ASSERT_EQ(stream->ReadPort(Stream::kLostFrameCountAddress, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0u);
    // Writing the register is refused by throwing, not by returning an error code.
    EXPECT_ANY_THROW(stream->WritePort(Stream::kLostFrameCountAddress, &value, &size));

    uint32_t half = 0;
    // The register hook checks the size and the pointer separately. A valid pointer with 4 bytes
    // fails on the size, and a null pointer with the right size of 8 fails on the pointer.
    try {
        stream->OnRegisterRead(Stream::kLostFrameCountAddress, &half, sizeof half);
        ADD_FAILURE() << "a 4-byte read was served";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "uiRegisterDataSize not match needed size");
    }
    try {
        stream->OnRegisterRead(Stream::kLostFrameCountAddress, nullptr, 8);
        ADD_FAILURE() << "a null pointer was served";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "pUiRegisterData is not valid.");
    }
    // Addresses of neither the base nor the stream pass untouched.
    EXPECT_EQ(stream->OnRegisterRead(0xA14, nullptr, 3), GC_ERR_INVALID_ADDRESS);
}

// Queueing while the stream is created prepares it: the state becomes kPrepared, the engine is
// armed, and both buffers count as filling and acquiring. The simulated source is still not
// streaming, because only the start sets it going.
TEST_F(StreamModuleTest, QueueingBeforeTheStartPreparesTheEngine) {
    OpenStream();
    std::vector<BUFFER_HANDLE> buffers = Announce(2);
    EXPECT_EQ(stream->GetCaptureState(), Stream::kCreated);
    QueueAll(buffers);
    EXPECT_EQ(stream->GetCaptureState(), Stream::kPrepared);
    EXPECT_TRUE(grabber.IsArmed());
    EXPECT_EQ(stream->FillingCount(), 2u);
    EXPECT_EQ(Info(buffers[0], BUFFER_INFO_IS_ACQUIRING), 1u);
    EXPECT_EQ(source->GetStats().streaming, false);
}

// Discarding all queues before the start undoes the prepare: the state becomes kUnprepared, the
// engine is disarmed and the buffers are no longer queued.
TEST_F(StreamModuleTest, FlushingBeforeTheStartTakesTheBuffersBackFromTheEngine) {
    OpenStream();
    std::vector<BUFFER_HANDLE> buffers = Announce(2);
    QueueAll(buffers);
    ASSERT_EQ(stream->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->GetCaptureState(), Stream::kUnprepared);
    EXPECT_FALSE(grabber.IsArmed());
    EXPECT_EQ(Info(buffers[0], BUFFER_INFO_IS_QUEUED), 0u);
    // The engine's cancelled results stand for buffers already taken back: they
    // wake no waiter, who would find nothing to deliver.
    EXPECT_FALSE(stream->WakeSet());
    // The engine let go of the memory, so the buffers can be revoked ...
    EXPECT_EQ(stream->RevokeBuffer(buffers[0], nullptr, nullptr), GC_ERR_SUCCESS);
    // ... and queued again, which prepares once more.
    ASSERT_EQ(stream->QueueBuffer(buffers[1]), GC_ERR_SUCCESS);
    // Of the two buffers, one was revoked and the other re-queued. So the count of filling buffers
    // is 1, and the state goes from kUnprepared back to kPrepared.
    EXPECT_EQ(stream->GetCaptureState(), Stream::kPrepared);
    EXPECT_EQ(stream->FillingCount(), 1u);
}

// The small buffer is one byte under the payload. Queueing it returns GC_ERR_BUFFER_TOO_SMALL, yet
// it is still delivered at once, flagged incomplete with no new data. The exact-size buffer queued
// after it keeps acquiring.
TEST_F(StreamModuleTest, TooSmallBufferIsDeliveredIncompleteAtOnce) {
    OpenStream();
    const BUFFER_HANDLE small = Announce(1, kPayload - 1)[0];
    const BUFFER_HANDLE exact = Announce(1, kPayload)[0];
    EXPECT_EQ(stream->QueueBuffer(small), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(stream->QueueBuffer(exact), GC_ERR_SUCCESS);
    ASSERT_EQ(Next(1000), small);
    EXPECT_EQ(Info(small, BUFFER_INFO_IS_INCOMPLETE), 1u);
    EXPECT_EQ(Info(small, BUFFER_INFO_NEW_DATA), 0u);
    EXPECT_EQ(Info(small, static_cast<BUFFER_INFO_CMD>(BUFFER_INFO_HALVIK_XAPI_ERROR_CODE)), 14u);
    size_t chunks = 7;
    // The incomplete buffer has no chunk data to parse, so the query is refused with
    // GC_ERR_INVALID_HANDLE.
    EXPECT_EQ(stream->GetBufferChunkData(small, nullptr, &chunks), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(Info(exact, BUFFER_INFO_IS_ACQUIRING), 1u);
}

// The refuseFormat fault makes the prepare fail. The buffer stays announced but not queued, and
// the state stays kCreated.
TEST_F(StreamModuleTest, RefusedFormatFailsThePrepareAndLeavesTheBufferAnnounced) {
    simcam::StreamFaults faults;
    faults.refuseFormat = true;
    source->SetFaults(faults);
    OpenStream();
    const BUFFER_HANDLE buffer = Announce(1)[0];
    EXPECT_EQ(stream->QueueBuffer(buffer), GC_ERR_XOLM_LAST_ERROR_RECORDED);
    GC_ERROR code = 0;
    EXPECT_EQ(LastErrorText(&code).rfind("Failed to prepare capturing (V4lXApi call failed with error code 0x", 0), 0u);
    EXPECT_EQ(code, GC_ERR_ERROR);
    EXPECT_EQ(Info(buffer, BUFFER_INFO_IS_QUEUED), 0u);
    EXPECT_EQ(stream->GetCaptureState(), Stream::kCreated);

    // With nothing prepared the start fails with a recorded error. The Stop that follows, refused
    // as in use, shows that capture never began.
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_XOLM_LAST_ERROR_RECORDED);
    // The failed start leaves the stream idle.
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);

    // Clearing the faults lets the same buffer queue and prepare, so the failed attempt left
    // nothing behind to block a retry.
    source->SetFaults(simcam::StreamFaults{});
    EXPECT_EQ(stream->QueueBuffer(buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->GetCaptureState(), Stream::kPrepared);
}

TEST_F(StreamModuleTest, FailedStartUndoesTheSetUpAndKeepsItsError) {
    OpenStream();
    const BUFFER_HANDLE buffer = Announce(1)[0];
    QueueAll({buffer});
    // The fault is set only after QueueAll, so the prepare succeeds and only the start's queueing
    // of driver buffers fails, with EIO.
    simcam::StreamFaults faults;  // queueing the driver buffers now fails
    faults.failRequest = VIDIOC_QBUF;
    faults.failErrno = EIO;
    source->SetFaults(faults);
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_XOLM_LAST_ERROR_RECORDED);
    // The start's error stays the last error after the set-up is undone.
    GC_ERROR code = 0;
    EXPECT_EQ(LastErrorText(&code), "Failed to start capturing (V4lXApi call failed with error code 0x1)");
    EXPECT_EQ(code, GC_ERR_ERROR);
    // The undo leaves the stream unprepared and the engine disarmed. The buffer is still counted
    // as queued and carries a per-buffer error code.
    EXPECT_EQ(stream->GetCaptureState(), Stream::kUnprepared);
    EXPECT_FALSE(grabber.IsArmed());
    EXPECT_EQ(Info(buffer, BUFFER_INFO_IS_QUEUED), 1u);
    EXPECT_EQ(Info(buffer, static_cast<BUFFER_INFO_CMD>(BUFFER_INFO_HALVIK_XAPI_ERROR_CODE)), 15u);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
}

// A Stop before any start and a second Start while capturing are both refused with
// GC_ERR_RESOURCE_IN_USE and change no state. A valid Stop goes from kCapturing to kUnprepared,
// not back to kPrepared.
TEST_F(StreamModuleTest, StartAndStopHooksOutOfOrderChangeNothing) {
    OpenStream();
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE);
    QueueAll(Announce(1));
    ASSERT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream->GetCaptureState(), Stream::kCapturing);
    EXPECT_EQ(stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->GetCaptureState(), Stream::kUnprepared);
}

// Announcing gives a nonzero engine id. After the revoke, the engine no longer knows that id, and
// the next announce gets a different nonzero id.
TEST_F(StreamModuleTest, RevokingDeregistersFromTheEngine) {
    OpenStream();
    const BUFFER_HANDLE buffer = Announce(1)[0];
    const uint64_t id = stream->GrabBufferId(buffer);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(stream->RevokeBuffer(buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(grabber.RevokeBuffer(id, nullptr), V4lX::kStatusInvalidArgument);  // gone from the engine
    const BUFFER_HANDLE again = Announce(1)[0];
    EXPECT_NE(stream->GrabBufferId(again), 0u);
    EXPECT_NE(stream->GrabBufferId(again), id);
}

// Queueing the id directly in the engine makes the engine hold the buffer. The stream's revoke
// then fails with a recorded error, and the buffer keeps its registration under the same id.
TEST_F(StreamModuleTest, RevokeOfABufferTheEngineStillHoldsFailsAndKeepsIt) {
    OpenStream();
    const BUFFER_HANDLE buffer = Announce(1)[0];
    const uint64_t id = stream->GrabBufferId(buffer);
    ASSERT_EQ(grabber.QueueBuffer(id, nullptr), V4lX::kStatusOk);  // behind the stream's back
    EXPECT_EQ(stream->RevokeBuffer(buffer, nullptr, nullptr), GC_ERR_XOLM_LAST_ERROR_RECORDED);
    GC_ERROR code = 0;
    EXPECT_EQ(LastErrorText(&code), "Failed to deregister buffer (V4lXApi call failed with error code 0xd)");
    EXPECT_EQ(stream->GrabBufferId(buffer), id);
}

}  // namespace
}  // namespace streamtest
