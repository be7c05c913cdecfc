// The images a consumer receives through the exported functions are the ISP's:
// none until AcquisitionStart lets the ISP stream and none after AcquisitionStop;
// the size, window and test pattern set through the remote port; time stamps a
// frame period apart at the frame rate set; and, with the trigger on, one frame
// per trigger pulse. Both models.
#include <cstring>
#include <ostream>
#include <vector>

#include "camera_e2e/E2eFixture.h"
#include "simcam/StreamPattern.h"
#include "simcam/Streaming.h"

namespace e2e {
namespace {

// Value addresses of the feature registers (node address plus its header).
constexpr uint64_t Numeric(uint64_t node) {
    return node + 12;
}
constexpr uint64_t Enum(uint64_t node) {
    return node + 128;
}
constexpr uint64_t kTestPattern = Enum(0x10000628);
constexpr uint64_t kFrameRate = Numeric(0x100006AC);  // tenths of a frame per second
constexpr uint64_t kFrameRateEnable = 0x100006BC;
constexpr uint64_t kWidth = Numeric(0x100008C0);
constexpr uint64_t kHeight = Numeric(0x100008D0);
constexpr uint64_t kOffsetX = Numeric(0x100008E0);
constexpr uint64_t kOffsetY = Numeric(0x100008F0);
constexpr uint64_t kTriggerModeFrameStart = Enum(0x10000C18);
constexpr uint64_t kTriggerSourceFrameStart = Enum(0x100012DC);
constexpr uint64_t kTriggerActivationFrameStart = Enum(0x10001360);

constexpr uint32_t kBytesPerPixel = 2;  // YUV422_8_UYVY, the one pixel format offered
constexpr uint32_t kLine1 = 1;
constexpr uint32_t kLevelHigh = 3;

struct Model {
    const char* name;
    GenTLApi& (*api)();
    uint32_t sensorWidth;  // the pixel array
    uint32_t sensorHeight;
    uint32_t maxWidth;  // the image the camera offers
    uint32_t maxHeight;
};

void PrintTo(const Model& model, std::ostream* os) {
    *os << model.name;
}

const Model kModels[] = {{"Brixmo", Brixmo, 2600, 1952, 2592, 1944}, {"Plomvex", Plomvex, 4208, 3120, 4208, 3120}};

class IspFrames : public StreamingCamera, public ::testing::WithParamInterface<Model> {
protected:
    IspFrames() : StreamingCamera(GetParam().api(), GetParam().name) {}

    void SetUp() override {
        StreamingCamera::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenCamera());
        source = &simcam::StreamingOf(*camera);
    }

    // A small image, so that frames stay cheap whatever the model's sensor size.
    void SmallImage() {
        WriteFeature(kWidth, 128);
        WriteFeature(kHeight, 128);
    }

    // Opens the stream with `count` buffers queued and starts it (DSStartAcquisition only).
    void StartStream(size_t count = 3) {
        ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(count));
        ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    }

    void StopAndClose() {
        EXPECT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        CloseAll(stream, buffers);
    }

    // Waits until the camera's sensor has let `count` more frame times pass with
    // the ISP sending nothing.
    void AwaitWithheldFrames(uint64_t count) {
        const uint64_t from = source->GetStats().framesWithheld;
        ASSERT_TRUE(source->WaitForStats([&](const simcam::StreamStats& s) { return s.framesWithheld >= from + count; },
                                         std::chrono::milliseconds(kWaitMs)));
    }

    simcam::StreamingNode* source = nullptr;
};

// One image setting made through the remote port and the ISP output it must give.
struct ImageCase {
    const char* name;
    uint32_t width, height, offsetX, offsetY;
    uint32_t testPattern;    // TestPattern feature: 0 Off, 3 to 5 Testimage1 to 3
    uint16_t generatorMode;  // the ISP's pattern generator mode it selects
};

TEST_P(IspFrames, ImageFollowsSizeOffsetsAndTestPattern) {
    const Model& m = GetParam();
    const ImageCase cases[] = {
        {"sensor image at the origin", 128, 128, 0, 0, 0, 0},
        {"sensor image, shifted window", 256, 128, 96, 40, 0, 0},
        {"sensor image, other size", 160, 136, 64, 8, 0, 0},
        {"Testimage1: bars", 128, 128, m.maxWidth - 128, 0, 3, 3},
        {"Testimage2: gradient", 128, 128, 0, m.maxHeight - 128, 4, 4},
        {"Testimage3: checkerboard", 160, 128, 16, 48, 5, 10},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFeature(kWidth, c.width);
        WriteFeature(kHeight, c.height);
        WriteFeature(kOffsetX, c.offsetX);
        WriteFeature(kOffsetY, c.offsetY);
        WriteFeature(kTestPattern, c.testPattern);
        ASSERT_NO_FATAL_FAILURE(StartStream(1));
        const uint32_t bytesPerPixel = kBytesPerPixel;
        ASSERT_EQ(payload, size_t{c.width} * c.height * bytesPerPixel);
        ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());

        void* buffer = Next();
        ASSERT_EQ(buffer, buffers[0]);
        // The ISP's output matches the capture format: a complete frame.
        EXPECT_FALSE(BufferInfo<bool8_t>(stream, buffer, BUFFER_INFO_IS_INCOMPLETE));
        ASSERT_EQ(BufferInfo<size_t>(stream, buffer, BUFFER_INFO_SIZE_FILLED), payload);
        const auto* image = static_cast<const uint8_t*>(BufferInfo<void*>(stream, buffer, BUFFER_INFO_BASE));

        simcam::IspOutput expected;
        expected.width = c.width;
        expected.height = c.height;
        expected.windowX = c.offsetX;
        expected.windowY = c.offsetY;
        expected.windowWidth = c.width;
        expected.windowHeight = c.height;
        expected.sensorWidth = m.sensorWidth;
        expected.sensorHeight = m.sensorHeight;
        expected.testPattern = c.generatorMode;
        const uint32_t sequence = c.generatorMode == 0 ? simcam::PatternSequence(image) : 0;
        std::vector<uint8_t> want(payload);
        simcam::RenderIspFrame(want.data(), want.size(), expected, bytesPerPixel, sequence);
        size_t mismatch = 0;
        while (mismatch < payload && image[mismatch] == want[mismatch]) {
            ++mismatch;
        }
        EXPECT_EQ(mismatch, payload) << "first difference at line " << mismatch / (c.width * bytesPerPixel) << ", byte "
                                     << mismatch % (c.width * bytesPerPixel);

        ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
        StopAndClose();
        ASSERT_NO_FATAL_FAILURE(OpenCamera());
    }
}

// A test pattern is a still image of its own, unlike the sensor's, which moves
// from frame to frame; switching the pattern off brings the sensor image back.
TEST_P(IspFrames, TestPatternsAreStillImagesOfTheirOwn) {
    SmallImage();
    ASSERT_NO_FATAL_FAILURE(StartStream(1));
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    // Two frames of each setting, after one that may have been on its way.
    const auto twoFrames = [this](uint32_t pattern) {
        WriteFeature(kTestPattern, pattern);
        std::vector<std::vector<uint8_t>> images;
        for (int frame = 0; frame < 3; ++frame) {
            void* buffer = Next();
            EXPECT_EQ(buffer, buffers[0]);
            if (buffer == nullptr) {
                break;
            }
            const auto* image = static_cast<const uint8_t*>(BufferInfo<void*>(stream, buffer, BUFFER_INFO_BASE));
            if (frame > 0) {
                images.emplace_back(image, image + payload);
            }
            EXPECT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        }
        return images;
    };
    std::vector<std::vector<uint8_t>> patterns;
    for (uint32_t pattern : {3u, 4u, 5u}) {
        SCOPED_TRACE(pattern);
        const auto images = twoFrames(pattern);
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0], images[1]);
        for (const auto& other : patterns) {
            EXPECT_NE(images[0], other);
        }
        patterns.push_back(images[0]);
    }
    const auto sensor = twoFrames(0);
    ASSERT_EQ(sensor.size(), 2u);
    EXPECT_NE(sensor[0], sensor[1]);
    for (const auto& pattern : patterns) {
        EXPECT_NE(sensor[1], pattern);
    }
    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    StopAndClose();
}

// Without AcquisitionStart the ISP stays stalled and the stream gets nothing;
// after AcquisitionStop it stalls again.
TEST_P(IspFrames, FramesOnlyBetweenAcquisitionStartAndStop) {
    SmallImage();
    ASSERT_NO_FATAL_FAILURE(StartStream());
    ASSERT_NO_FATAL_FAILURE(AwaitWithheldFrames(3));
    EXPECT_EQ(source->GetStats().framesFilled, 0u);
    EXPECT_EQ(Next(0), nullptr);

    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    void* buffer = Next();
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(BufferInfo<bool8_t>(stream, buffer, BUFFER_INFO_IS_INCOMPLETE));

    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    // The first withheld frame time comes after any frame still on its way.
    ASSERT_NO_FATAL_FAILURE(AwaitWithheldFrames(1));
    const uint64_t filled = source->GetStats().framesFilled;
    ASSERT_NO_FATAL_FAILURE(AwaitWithheldFrames(3));
    EXPECT_EQ(source->GetStats().framesFilled, filled);
    StopAndClose();
}

// Frame time stamps lie one frame period apart at the rate set (the simulated
// sensor itself runs at 30 frames per second).
TEST_P(IspFrames, FrameTimingFollowsTheFrameRate) {
    struct RateCase {
        uint32_t tenths;
        uint32_t enable;
        uint64_t periodNs;
    };
    const RateCase cases[] = {{250, 1, 40000000}, {100, 1, 100000000}, {100, 0, 33333333}};
    SmallImage();
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tenths << " tenths, enable " << c.enable);
        WriteFeature(kFrameRate, c.tenths);
        WriteFeature(kFrameRateEnable, c.enable);
        ASSERT_NO_FATAL_FAILURE(StartStream(4));
        ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
        std::vector<uint64_t> stamps;
        for (int i = 0; i < 4; ++i) {
            void* buffer = Next();
            ASSERT_NE(buffer, nullptr);
            stamps.push_back(BufferInfo<uint64_t>(stream, buffer, BUFFER_INFO_TIMESTAMP));
            ASSERT_EQ(g.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        }
        for (size_t i = 1; i < stamps.size(); ++i) {
            // Time stamps carry whole microseconds.
            EXPECT_NEAR(static_cast<double>(stamps[i] - stamps[i - 1]), static_cast<double>(c.periodNs), 1000.0) << i;
        }
        ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
        StopAndClose();
        ASSERT_NO_FATAL_FAILURE(OpenCamera());
    }
}

// With the trigger on, the ISP sends a frame per pulse of the trigger line and
// nothing in between.
TEST_P(IspFrames, TriggerModeGivesOneFramePerTrigger) {
    SmallImage();
    WriteFeature(kTriggerSourceFrameStart, kLine1);
    WriteFeature(kTriggerActivationFrameStart, kLevelHigh);
    WriteFeature(kTriggerModeFrameStart, 1);
    ASSERT_NO_FATAL_FAILURE(StartStream());
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    ASSERT_NO_FATAL_FAILURE(AwaitWithheldFrames(3));
    EXPECT_EQ(Next(0), nullptr);

    for (int pulse = 0; pulse < 2; ++pulse) {
        SCOPED_TRACE(pulse);
        ASSERT_TRUE(source->PulseTriggerLine());
        void* buffer = Next();
        ASSERT_NE(buffer, nullptr);
        EXPECT_FALSE(BufferInfo<bool8_t>(stream, buffer, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(Next(0), nullptr);
    }
    EXPECT_EQ(source->GetStats().framesFilled, 2u);

    // Stopped, the trigger input is disarmed and the ISP stalled: a pulse gives nothing.
    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    EXPECT_FALSE(source->PulseTriggerLine());
    StopAndClose();
}

INSTANTIATE_TEST_SUITE_P(Models, IspFrames, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<Model>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
