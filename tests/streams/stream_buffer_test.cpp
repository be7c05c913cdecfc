// Stream buffers: memory binding and the buffer and part information.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "framework/DefaultStreamBuffer.h"

namespace {

// Each test gets a fresh buffer bound to a 1000-byte consumer vector, with &tag as its user
// pointer. The members are built in declaration order, so the buffer is destroyed before the
// memory it points into.
class StreamBufferTest : public ::testing::Test {
protected:
    // Init binds consumer memory here, because the pointer is non-null. Tests that later call Init
    // with nullptr get producer-allocated memory instead.
    void SetUp() override { ASSERT_EQ(buffer.Init(1000, memory.data(), &tag), GC_ERR_SUCCESS); }

    std::vector<uint8_t> memory = std::vector<uint8_t>(1000);
    int tag = 0;
    CDefaultStreamBuffer buffer{2, 0x20};
};

// One info command on a freshly announced buffer.
struct InfoCase {
    const char* name;
    BUFFER_INFO_CMD command;
    GC_ERROR status;
    // The caller's variables start at 99, so a call that writes nothing leaves 99 behind for this
    // comparison.
    INFO_DATATYPE type;  // expected type; the sentinel 99 means "left untouched"
    size_t size;         // expected size; 99 means "left untouched"
    // Compared only when status is GC_ERR_SUCCESS; it is ignored in the refusal cases.
    uint64_t value;
};

class FreshBufferInfoTest : public StreamBufferTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(FreshBufferInfoTest, Answers) {
    const InfoCase& c = GetParam();
    // Both type and size start at the sentinel 99. The size also serves as the capacity passed in,
    // and the expected output sizes, at most 8, all fit in the uint64_t value.
    INFO_DATATYPE type = 99;
    uint64_t value = 0;
    size_t size = 99;
    ASSERT_EQ(buffer.GetInfo(c.command, &type, &value, &size), c.status);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);
    // A refused command may leave value as it was, so value is checked only on success.
    if (c.status == GC_ERR_SUCCESS) {
        EXPECT_EQ(value, c.value);
    }
}

// Each case's name becomes its test name through the lambda, so names must be unique and valid as
// gtest identifiers. timestamp_ns and file_name both return GC_ERR_NOT_IMPLEMENTED, but only
// file_name rewrites type and size, to UNKNOWN and 0. The "before_data" cases return
// GC_ERR_NOT_AVAILABLE because nothing has marked the buffer as filled yet.
INSTANTIATE_TEST_SUITE_P(
    Commands, FreshBufferInfoTest,
    ::testing::Values(
        InfoCase{"size", BUFFER_INFO_SIZE, GC_ERR_SUCCESS, INFO_DATATYPE_SIZET, 8, 1000},
        InfoCase{"width", BUFFER_INFO_WIDTH, GC_ERR_SUCCESS, INFO_DATATYPE_SIZET, 8, 1},
        InfoCase{"height", BUFFER_INFO_HEIGHT, GC_ERR_SUCCESS, INFO_DATATYPE_SIZET, 8, 1},
        InfoCase{"image_present", BUFFER_INFO_IMAGEPRESENT, GC_ERR_SUCCESS, INFO_DATATYPE_BOOL8, 1, 1},
        InfoCase{"new_data", BUFFER_INFO_NEW_DATA, GC_ERR_SUCCESS, INFO_DATATYPE_BOOL8, 1, 0},
        InfoCase{"error_code", BUFFER_INFO_HALVIK_XAPI_ERROR_CODE, GC_ERR_SUCCESS, INFO_DATATYPE_UINT32, 4, 0},
        InfoCase{"error_message", BUFFER_INFO_HALVIK_XAPI_ERROR_MSG, GC_ERR_SUCCESS, INFO_DATATYPE_STRING, 1, 0},
        InfoCase{"timestamp_before_data", BUFFER_INFO_TIMESTAMP, GC_ERR_NOT_AVAILABLE, 99, 99, 0},
        InfoCase{"frame_id_before_data", BUFFER_INFO_FRAMEID, GC_ERR_NOT_AVAILABLE, 99, 99, 0},
        InfoCase{"timestamp_ns", BUFFER_INFO_TIMESTAMP_NS, GC_ERR_NOT_IMPLEMENTED, 99, 99, 0},
        InfoCase{"file_name", BUFFER_INFO_FILENAME, GC_ERR_NOT_IMPLEMENTED, INFO_DATATYPE_UNKNOWN, 0, 0}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

// Checks both pointer commands against what Init was given, and then the size protocol. A
// too-small size is refused, and a null value pointer asks only for the size.
TEST_F(StreamBufferTest, PointersAndTheSizeProtocol) {
    INFO_DATATYPE type = 0;
    void* value = nullptr;
    size_t size = sizeof value;
    ASSERT_EQ(buffer.GetInfo(BUFFER_INFO_BASE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, memory.data());
    ASSERT_EQ(buffer.GetInfo(BUFFER_INFO_USER_PTR, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, &tag);
    // The size drops to 4 bytes, less than a pointer on a 64-bit build. On refusal the size stays
    // at 4 rather than being raised to the size required.
    size = 4;
    EXPECT_EQ(buffer.GetInfo(BUFFER_INFO_BASE, &type, &value, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);
    // The size is still 4 from the refused call. With a null value pointer, only the required
    // size, 1, is written back.
    ASSERT_EQ(buffer.GetInfo(BUFFER_INFO_HALVIK_XAPI_ERROR_MSG, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 1u);
}

// The fields are set directly, as a completed frame would leave them. newData is what makes the
// timestamp available.
TEST_F(StreamBufferTest, FrameInformationAfterAFillAndAReset) {
    buffer.newData = true;
    buffer.timestamp = 77;
    buffer.captureErrorCode = 15;
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(buffer.GetInfo(BUFFER_INFO_TIMESTAMP, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 77u);
    // Reset makes the timestamp unavailable again, but it keeps captureErrorCode at 15.
    buffer.Reset();
    EXPECT_EQ(buffer.GetInfo(BUFFER_INFO_TIMESTAMP, &type, &value, &size), GC_ERR_NOT_AVAILABLE);
    EXPECT_EQ(buffer.captureErrorCode, 15u);
}

// In multi-part payloads, whole-buffer geometry is refused with GC_ERR_NO_DATA while padding still
// answers. Part data is reached by index, and indexes run from 0 to partCount - 1.
TEST_F(StreamBufferTest, MultiPartBufferHasNoImageGeometry) {
    buffer.payloadType = PAYLOAD_TYPE_MULTI_PART;
    buffer.partCount = 2;
    buffer.parts[1].width = 640;
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(buffer.GetInfo(BUFFER_INFO_WIDTH, &type, &value, &size), GC_ERR_NO_DATA);
    EXPECT_EQ(buffer.GetInfo(BUFFER_INFO_YPADDING, &type, &value, &size), GC_ERR_SUCCESS);
    uint32_t parts = 0;
    ASSERT_EQ(buffer.GetNumParts(&parts), GC_ERR_SUCCESS);
    EXPECT_EQ(parts, 2u);
    ASSERT_EQ(buffer.GetBufferPartInfo(1, BUFFER_PART_INFO_WIDTH, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 640u);
    // Part 0 is never touched by this test, so the 4 comes from the state that construction and
    // Init left.
    ASSERT_EQ(buffer.GetBufferPartInfo(0, BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE, &type, &value, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(value, 4u);
    // Index 2 equals partCount, one past the last part.
    EXPECT_EQ(buffer.GetBufferPartInfo(2, BUFFER_PART_INFO_WIDTH, &type, &value, &size), GC_ERR_INVALID_INDEX);
    // With no parts, even index 0 returns GC_ERR_NO_DATA rather than GC_ERR_INVALID_INDEX.
    buffer.partCount = 0;
    EXPECT_EQ(buffer.GetNumParts(&parts), GC_ERR_NO_DATA);
    EXPECT_EQ(buffer.GetBufferPartInfo(0, BUFFER_PART_INFO_WIDTH, &type, &value, &size), GC_ERR_NO_DATA);
}

// Deinit drops the handle and both pointers but still reports the old size of 1000. The consumer's
// vector must stay untouched and usable.
TEST_F(StreamBufferTest, ReleaseKeepsUserMemoryAndClearsTheBinding) {
    buffer.SetHandle(0x26);
    buffer.Deinit();
    EXPECT_EQ(buffer.GetHandle(), 0u);
    EXPECT_EQ(buffer.GetBasePointer(), nullptr);
    EXPECT_EQ(buffer.GetUserPointer(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 1000u);
    // If Deinit had freed the consumer's block, AddressSanitizer would flag this write as a use
    // after free.
    memory[999] = 1;  // still the consumer's: ASan reports a freed block
    ASSERT_EQ(buffer.Init(16, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_TRUE(buffer.IsProducerAllocated());
    // Byte 15 is the last byte of the 16 requested, so this write checks that the whole producer
    // allocation can be written.
    static_cast<uint8_t*>(buffer.GetBasePointer())[15] = 1;
}

// Memory the producer allocates is backed by the time the buffer is announced,
// every page of it: the first frame copied into it stops at no page fault.
TEST_F(StreamBufferTest, ProducerMemoryIsBackedWhenAllocated) {
    // 8 MiB plus 5 bytes, 8388613 in all. The odd tail makes the last page a partial one.
    const uint64_t size = (8u << 20) + 5;
    ASSERT_EQ(buffer.Init(size, nullptr, nullptr), GC_ERR_SUCCESS);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<uintptr_t>(buffer.GetBasePointer());
    // Rounds base down to its page start, which relies on the page size being a power of two.
    const uintptr_t first = base & ~(page - 1);
    // With 4096-byte pages and a page-aligned base, this gives (8388613 + 4095) / 4096 = 2049
    // pages. That is 2048 full pages plus one for the 5-byte tail.
    const size_t pages = (base + size - first + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    // mincore writes one byte per page, covering the whole range from the aligned start.
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), pages * page, resident.data()), 0);
    size_t missing = 0;
    for (unsigned char state : resident) {
        // Bit 0 of each byte is set when the page is resident in memory.
        missing += (state & 1) == 0;
    }
    EXPECT_EQ(missing, 0u) << "of " << pages << " pages";
}

// A single buffer offers no port, no events and no chunk data. Each of these calls is refused
// outright, whatever its arguments.
TEST_F(StreamBufferTest, HasNoPortAndNoEvents) {
    uint32_t count = 0;
    size_t size = 0;
    EXPECT_EQ(buffer.GetNumPortURLs(&count), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(buffer.ReadPort(0, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(buffer.RegisterEvent(EVENT_NEW_BUFFER, nullptr), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(buffer.GetChunkData(nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
}

}  // namespace
