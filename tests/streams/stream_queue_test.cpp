// Buffer announcement, revocation, queueing, buffer handles and flushing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "streams/TestStream.h"

namespace {

using Queues = std::vector<std::vector<uint64_t>>;  // announced, input, filling, output

// Each test opens its own TestStream. Buffers take 64 bytes, and the test reads queue contents by
// buffer index.
class StreamQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(stream.Open(), GC_ERR_SUCCESS); }

    // Consumer memory goes through AnnounceBuffer, and a null pointer makes the producer allocate
    // through AllocAndAnnounceBuffer. A failed announcement fails the test and returns a null
    // handle.
    BUFFER_HANDLE Announce(void* memory = nullptr, void* privateData = nullptr) {
        BUFFER_HANDLE handle = nullptr;
        EXPECT_EQ(memory != nullptr ? stream.AnnounceBuffer(memory, 64, privateData, &handle)
                                    : stream.AllocAndAnnounceBuffer(64, privateData, &handle),
                  GC_ERR_SUCCESS);
        return handle;
    }
    // The lists come in the order of the Queues alias. In the flush cases below, each buffer index
    // appears in exactly one of them.
    Queues Snapshot() {
        return {stream.Indexes(TestStream::kAnnounced), stream.Indexes(TestStream::kInput),
                stream.Indexes(TestStream::kFilling), stream.Indexes(TestStream::kOutput)};
    }
    // Reads a one-byte boolean info value and returns the call's status. value is written even
    // when the call fails.
    GC_ERROR BufferInfoBool(BUFFER_HANDLE handle, BUFFER_INFO_CMD cmd, bool& value) {
        INFO_DATATYPE type = 0;
        uint8_t v = 0;
        size_t size = 1;
        const GC_ERROR status = stream.GetBufferInfo(handle, cmd, &type, &v, &size);
        value = v != 0;
        return status;
    }

    TestStream stream;
};

// A revoked buffer object serves the next announcement, under a new handle: the
// old one stays refused.
TEST_F(StreamQueueTest, ReannouncementReusesTheBufferUnderANewHandle) {
    BUFFER_HANDLE first = Announce();
    // Both handles of this test carry 6 in their low four bits. The second one still differs from
    // the first.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) & 0xF, 6u);
    ASSERT_EQ(stream.RevokeBuffer(first, nullptr, nullptr), GC_ERR_SUCCESS);
    BUFFER_HANDLE again = Announce();
    EXPECT_NE(again, first);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again) & 0xF, 6u);
    // Only buffer object 0 is announced, so the second announcement reused the object that was
    // revoked.
    EXPECT_EQ(stream.Indexes(TestStream::kAnnounced), std::vector<uint64_t>{0});
    // The old handle stays refused even though it refers to the reused object.
    EXPECT_EQ(stream.QueueBuffer(first), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(stream.QueueBuffer(again), GC_ERR_SUCCESS);
}

TEST_F(StreamQueueTest, MemoryCanBeAnnouncedOnceAtATime) {
    std::vector<uint8_t> memory(64);
    int tag = 0;
    BUFFER_HANDLE handle = Announce(memory.data(), &tag);
    BUFFER_HANDLE second = nullptr;
    // The same memory cannot be announced twice while the first announcement stands.
    EXPECT_EQ(stream.AnnounceBuffer(memory.data(), 64, nullptr, &second), GC_ERR_RESOURCE_IN_USE);
    void* returnedMemory = nullptr;
    void* returnedPrivate = nullptr;
    // Revoking hands back the exact memory and private pointer that were given at announcement.
    ASSERT_EQ(stream.RevokeBuffer(handle, &returnedMemory, &returnedPrivate), GC_ERR_SUCCESS);
    EXPECT_EQ(returnedMemory, memory.data());
    EXPECT_EQ(returnedPrivate, &tag);
    // Once revoked, the same memory can be announced again, and Announce expects success.
    Announce(memory.data());
}

TEST_F(StreamQueueTest, RevokingProducerMemoryReturnsNoPointer) {
    int tag = 0;
    BUFFER_HANDLE handle = Announce(nullptr, &tag);
    // This starts out non-null so that the test can see revocation overwrite it with nullptr for
    // producer memory.
    void* returnedMemory = &tag;
    void* returnedPrivate = nullptr;
    ASSERT_EQ(stream.RevokeBuffer(handle, &returnedMemory, &returnedPrivate), GC_ERR_SUCCESS);
    EXPECT_EQ(returnedMemory, nullptr);
    EXPECT_EQ(returnedPrivate, &tag);
}

TEST_F(StreamQueueTest, BufferIdsSkipRevokedBuffers) {
    Announce();
    BUFFER_HANDLE second = Announce();
    BUFFER_HANDLE third = Announce();
    ASSERT_EQ(stream.RevokeBuffer(second, nullptr, nullptr), GC_ERR_SUCCESS);
    BUFFER_HANDLE id = nullptr;
    // IDs count only announced buffers. After the second is revoked, index 1 names the third, and
    // index 2 is past the two that remain.
    ASSERT_EQ(stream.GetBufferID(1, &id), GC_ERR_SUCCESS);
    EXPECT_EQ(id, third);
    EXPECT_EQ(stream.GetBufferID(2, &id), GC_ERR_INVALID_INDEX);
}

TEST_F(StreamQueueTest, QueueStatesAndRefusals) {
    BUFFER_HANDLE handle = Announce();
    ASSERT_EQ(stream.QueueBuffer(handle), GC_ERR_SUCCESS);
    // A queued buffer cannot be queued again, and it cannot be revoked until it leaves the queues.
    EXPECT_EQ(stream.QueueBuffer(handle), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(stream.RevokeBuffer(handle, nullptr, nullptr), GC_ERR_BUSY);
    bool queued = false;
    ASSERT_EQ(BufferInfoBool(handle, BUFFER_INFO_IS_QUEUED, queued), GC_ERR_SUCCESS);
    EXPECT_TRUE(queued);
}

TEST_F(StreamQueueTest, HandlesThatNameNoAnnouncedBufferAreInvalid) {
    BUFFER_HANDLE revoked = Announce();
    ASSERT_EQ(stream.RevokeBuffer(revoked, nullptr, nullptr), GC_ERR_SUCCESS);
    const BUFFER_HANDLE beyond = reinterpret_cast<BUFFER_HANDLE>(uintptr_t{0x56});
    const BUFFER_HANDLE notABuffer = reinterpret_cast<BUFFER_HANDLE>(uintptr_t{0x10});
    // None of these three handles names an announced buffer. Every entry point that takes a handle
    // must refuse each of them with GC_ERR_INVALID_HANDLE.
    for (BUFFER_HANDLE handle : {revoked, beyond, notABuffer}) {
        bool value = false;
        EXPECT_EQ(stream.QueueBuffer(handle), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(stream.RevokeBuffer(handle, nullptr, nullptr), GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(BufferInfoBool(handle, BUFFER_INFO_NEW_DATA, value), GC_ERR_INVALID_HANDLE);
        uint32_t parts = 0;
        EXPECT_EQ(stream.GetNumBufferParts(handle, &parts), GC_ERR_INVALID_HANDLE);
        INFO_DATATYPE type = 0;
        size_t size = 0;
        EXPECT_EQ(stream.GetBufferPartInfo(handle, 0, BUFFER_PART_INFO_BASE, &type, nullptr, &size),
                  GC_ERR_INVALID_HANDLE);
        size_t chunks = 0;
        EXPECT_EQ(stream.GetBufferChunkData(handle, nullptr, &chunks), GC_ERR_INVALID_HANDLE);
    }
}

TEST_F(StreamQueueTest, AnnouncementDuringAcquisitionNeedsAnnounceAnytime) {
    Announce();
    // The first announcement happens while idle. Once acquisition is running, announcing is
    // refused with GC_ERR_BUSY.
    stream.SetAcquiring(true);
    BUFFER_HANDLE handle = nullptr;
    EXPECT_EQ(stream.AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_BUSY);
    const uint32_t one = 1;
    size_t size = sizeof one;
    // After 1 is written as a 32-bit value to stream register 0x134, the same announcement during
    // acquisition succeeds.
    ASSERT_EQ(stream.WritePort(0x134, &one, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(stream.AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_SUCCESS);
    stream.SetAcquiring(false);
}

TEST_F(StreamQueueTest, FailingRegistrationLeavesTheBufferFree) {
    // Makes the step keyed "register" fail with GC_ERR_ERROR.
    stream.failures["register"] = GC_ERR_ERROR;
    // The handle starts non-null so the test can see a failed announcement reset it to nullptr.
    BUFFER_HANDLE handle = reinterpret_cast<BUFFER_HANDLE>(uintptr_t{1});
    EXPECT_EQ(stream.AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_ERROR);
    EXPECT_EQ(handle, nullptr);
    // Buffer object 0 goes back to the free list rather than staying announced.
    EXPECT_EQ(stream.Indexes(TestStream::kFree), std::vector<uint64_t>{0});
}

// Flush operations from announced [0], input [1], filling [2], output [3].
struct FlushCase {
    const char* name;
    ACQ_QUEUE_TYPE operation;
    bool acquiring;
    GC_ERROR status;
    Queues expected;
};

class FlushTest : public StreamQueueTest, public ::testing::WithParamInterface<FlushCase> {};

// Buffers 0 to 3 are set up so that 0 is only announced, 1 is input, 2 is filling and 3 is output.
// The flush must then leave exactly the expected lists, in the expected order.
TEST_P(FlushTest, MovesBuffersInOrder) {
    const FlushCase& c = GetParam();
    for (int i = 0; i < 4; ++i) {
        Announce();
    }
    stream.Place(1, TestStream::kInput);
    stream.Place(2, TestStream::kFilling);
    stream.Place(3, TestStream::kOutput);
    stream.freezeEngine = true;
    stream.SetAcquiring(c.acquiring);
    EXPECT_EQ(stream.FlushQueue(c.operation), c.status);
    const Queues after = Snapshot();
    EXPECT_EQ(after, c.expected);
    // The output event is signalled exactly when the output queue ends up non-empty.
    EXPECT_EQ(stream.OutputSignalled(), !after[3].empty());
    stream.SetAcquiring(false);
}

// Moved buffers are appended after those already in the target list. For example, input_to_output
// keeps 3 in output and then appends filling 2 and input 1, giving {3, 2, 1}. all_to_input appends
// announced 0, output 3 and filling 2 after input 1. An unknown operation, 5, moves nothing. While
// acquiring, buffer 2 stays in filling for every operation.
INSTANTIATE_TEST_SUITE_P(
    Operations, FlushTest,
    ::testing::Values(FlushCase{"input_to_output", ACQ_QUEUE_INPUT_TO_OUTPUT, false, 0, {{0}, {}, {}, {3, 2, 1}}},
                      FlushCase{"output_discard", ACQ_QUEUE_OUTPUT_DISCARD, false, 0, {{0, 3}, {1}, {2}, {}}},
                      FlushCase{"all_to_input", ACQ_QUEUE_ALL_TO_INPUT, false, 0, {{}, {1, 0, 3, 2}, {}, {}}},
                      FlushCase{"unqueued_to_input", ACQ_QUEUE_UNQUEUED_TO_INPUT, false, 0, {{}, {1, 0}, {2}, {3}}},
                      FlushCase{"all_discard", ACQ_QUEUE_ALL_DISCARD, false, 0, {{0, 3, 2, 1}, {}, {}, {}}},
                      FlushCase{"unknown", 5, false, GC_ERR_NOT_IMPLEMENTED, {{0}, {1}, {2}, {3}}},
                      // While acquiring, the engine keeps the buffers it is filling.
                      FlushCase{
                          "acquiring_input_to_output", ACQ_QUEUE_INPUT_TO_OUTPUT, true, 0, {{0}, {}, {2}, {3, 1}}},
                      FlushCase{"acquiring_output_discard", ACQ_QUEUE_OUTPUT_DISCARD, true, 0, {{0, 3}, {1}, {2}, {}}},
                      FlushCase{"acquiring_all_to_input", ACQ_QUEUE_ALL_TO_INPUT, true, 0, {{}, {1, 0, 3}, {2}, {}}},
                      FlushCase{"acquiring_all_discard", ACQ_QUEUE_ALL_DISCARD, true, 0, {{0, 3, 1}, {}, {2}, {}}}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return info.param.name; });

// After Close, every call returns GC_ERR_NOT_INITIALIZED, even with a null handle or a null
// callback.
TEST_F(StreamQueueTest, ClosedStreamRefusesEverything) {
    stream.Close();
    BUFFER_HANDLE handle = nullptr;
    EXPECT_EQ(stream.AllocAndAnnounceBuffer(64, nullptr, &handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(stream.QueueBuffer(handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(stream.FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(stream.GetBufferID(0, &handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(stream.StartAcquisition(0, 1), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(stream.RegisterEvent(EVENT_NEW_BUFFER, nullptr), GC_ERR_NOT_INITIALIZED);
}

}  // namespace
