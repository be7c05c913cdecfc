/*
 * Tests RuntimeMCM, which forwards settings to an attached camera module and stream grabber and
 * picks a pipeline handler from board identification files. Detection reads a release file and the
 * first line of a soc_id file from the paths in BoardFiles, so tests point those paths at a
 * scratch directory or at paths that do not exist. The forwarder tests record calls into one
 * shared log to check call order and argument conversion. The last tests cover missing targets,
 * the camera module's defaults and the FACTORY_ACCESS environment check.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "CameraFakes.h"
#include "camera/FactoryAccess.h"
#include "camera/RuntimeMCM.h"

namespace {

// ---- board detection ----

// A scratch directory standing in for the board's identification files.
class BoardDir {
public:
    BoardDir() {
        std::string pattern = ::testing::TempDir() + "camfound-board-XXXXXX";
        // mkdtemp replaces the XXXXXX suffix with a unique name and creates the directory; the
        // file paths inside are only set, so each case creates just the files it needs.
        dir_ = mkdtemp(pattern.data());
        files.tegraRelease = dir_ + "/nv_tegra_release";
        files.socId = dir_ + "/soc_id";
    }
    ~BoardDir() {
        // unlink simply fails for a file that was never written, so cleanup needs no check.
        unlink(files.tegraRelease.c_str());
        unlink(files.socId.c_str());
        rmdir(dir_.c_str());
    }
    // The temporary stream is flushed and closed at the end of the statement, so the text is on
    // disk before a runtime reads it.
    void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    BoardFiles files;

private:
    std::string dir_;
};

// These codes are passed through unchanged; the forwarder log prints kMono8 in decimal as
// 17301505.
constexpr std::uint32_t kYuv420Semiplanar = 0x020C0112;
constexpr std::uint32_t kMono8 = 0x01080001;

TEST(BoardDetection, HandlerPerBoard) {
    struct Case {
        const char* what;
        bool tegra;
        std::optional<std::string> socId;
        std::uint32_t widthIncrement;  // asked with minimum 8
        bool yuv420Available;
    };
    // The release file alone decides the first handler, with width increment 32, whatever soc_id
    // holds. Without it, only a soc_id whose first line is exactly the chip name selects the
    // second handler, which hides the YUV 4:2:0 semiplanar format. A trailing blank, another chip,
    // an empty file or no file fall through to a handler that offers the format. Both non-release
    // cases keep increment 8.
    const Case cases[] = {
        {"Jetson, whatever soc_id says", true, std::string("i.MX8MQ\n"), 32, false},
        {"Jetson without soc_id", true, std::nullopt, 32, false},
        {"i.MX8MQ", false, std::string("i.MX8MQ\n"), 8, false},
        {"i.MX8MQ without newline", false, std::string("i.MX8MQ"), 8, false},
        {"i.MX8MQ, first line only", false, std::string("i.MX8MQ\nrev 2\n"), 8, false},
        {"trailing blank", false, std::string("i.MX8MQ \n"), 8, true},
        {"other chip", false, std::string("i.MX8MM\n"), 8, true},
        {"empty soc_id", false, std::string(""), 8, true},
        {"no files", false, std::nullopt, 8, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own directory and runtime, so no detection result carries over
        // between cases.
        BoardDir board;
        if (c.tegra) {
            board.Write(board.files.tegraRelease, "# R32 (release)\n");
        }
        if (c.socId) {
            board.Write(board.files.socId, *c.socId);
        }
        RuntimeMCM runtime(board.files);
        IPipelineAgent& agent = *runtime.GetPipelineAgent();
        EXPECT_EQ(agent.GetWidthIncrement(8), c.widthIncrement) << c.what;
        EXPECT_EQ(agent.GetMaxWidth(2592), 2592u) << c.what;
        EXPECT_EQ(agent.GetMaxHeight(1944), 1944u) << c.what;

        const bool enabled[] = {true, true, false};
        const std::uint32_t pfnc[] = {kYuv420Semiplanar, kMono8, kMono8};
        bool available[] = {false, false, true};
        // Availability is rewritten from the enabled flags and the board's filter: entry 0 starts
        // false and becomes true where the board allows the format, and the disabled entry 2
        // starts true and ends false.
        agent.FilterPixelFormats(enabled, 3, pfnc, 3, available);
        EXPECT_EQ(available[0], c.yuv420Available) << c.what;
        EXPECT_TRUE(available[1]) << c.what;
        EXPECT_FALSE(available[2]) << c.what;  // disabled entries stay unavailable
    }
}

TEST(BoardDetection, AgentTakesTheStricterLimit) {
    // The agent returns the larger of the asked increment and the handler's own, so 64 stays 64
    // and 8 becomes 32; the maximum width passes through.
    PipelineAgent agent(std::make_unique<PlatformPipelineHandlerNvidia>());
    EXPECT_EQ(agent.GetWidthIncrement(64), 64u);
    EXPECT_EQ(agent.GetWidthIncrement(8), 32u);
    EXPECT_EQ(agent.GetMaxWidth(4208), 4208u);
}

// ---- forwarders ----

struct Runtime : ::testing::Test {
    Runtime() {
        // Both targets are attached, so every forwarder can reach its target.
        runtime.SetCameraModule(&camera);
        runtime.SetStreamGrabber(&grabber);
    }
    CallLog log;
    RecordingCamera camera{log};
    RecordingGrabber grabber{log};
    RuntimeMCM runtime{BoardFiles{"/nonexistent/tegra", "/nonexistent/soc_id"}};
};

TEST_F(Runtime, ForwardersCallInOrderAndConvert) {
    struct Case {
        const char* what;
        std::function<void(RuntimeMCM&)> call;
        CallLog expected;
    };
    // Width and height reach the grabber first, offsets the camera first. Nonzero auto modes
    // collapse to 1, and the colour space becomes 1 only for 1. An anti-flicker value of 4 is
    // dropped with no call, while an out-of-range software trigger index is sent as 0.
    const Case cases[] = {
        {"payload", [](RuntimeMCM& r) { r.SetPayloadSize(5038848); }, {"grabber.SetPayloadSize(5038848)"}},
        {"pixel format",
         [](RuntimeMCM& r) { r.SetPixelFormat(kMono8); },
         {"grabber.SetPixelFormat(17301505)", "camera.SetPixelFormat(17301505)"}},
        {"width", [](RuntimeMCM& r) { r.SetWidth(640); }, {"grabber.SetWidth(640)", "camera.SetWidth(640)"}},
        {"height", [](RuntimeMCM& r) { r.SetHeight(480); }, {"grabber.SetHeight(480)", "camera.SetHeight(480)"}},
        {"offset x", [](RuntimeMCM& r) { r.SetOffsetX(16); }, {"camera.SetOffsetX(16)", "grabber.SetOffsetX(16)"}},
        {"offset y", [](RuntimeMCM& r) { r.SetOffsetY(8); }, {"camera.SetOffsetY(8)", "grabber.SetOffsetY(8)"}},
        {"exposure auto", [](RuntimeMCM& r) { r.SetExposureAuto(2); }, {"camera.SetExposureAuto(1)"}},
        {"exposure auto off", [](RuntimeMCM& r) { r.SetExposureAuto(0); }, {"camera.SetExposureAuto(0)"}},
        {"exposure", [](RuntimeMCM& r) { r.SetExposureTime_us(5000); }, {"camera.SetExposureTime_us(5000)"}},
        {"gain auto", [](RuntimeMCM& r) { r.SetGainAuto(7); }, {"camera.SetGainAuto(1)"}},
        {"gain", [](RuntimeMCM& r) { r.SetGainFactor(3.5); }, {"camera.SetGainFactor(3.5)"}},
        {"test pattern", [](RuntimeMCM& r) { r.SetTestPattern(2); }, {"camera.SetTestPattern(2)"}},
        {"frame rate",
         [](RuntimeMCM& r) { r.SetAcquisitionFrameRate(29.9); },
         {"camera.SetAcquisitionFrameRate(29.9)"}},
        {"frame rate enable",
         [](RuntimeMCM& r) { r.SetAcquisitionFrameRateEnable(true); },
         {"camera.SetAcquisitionFrameRateEnable(1)"}},
        {"sharpness", [](RuntimeMCM& r) { r.SetSharpness(0.25); }, {"camera.SetSharpness(0.25)"}},
        {"scaling", [](RuntimeMCM& r) { r.SetScalingEnable(true); }, {"camera.SetScalingEnable(1)"}},
        {"anti-flicker", [](RuntimeMCM& r) { r.SetAntiFlicker(3); }, {"camera.SetAntiFlicker(3)"}},
        {"anti-flicker out of range", [](RuntimeMCM& r) { r.SetAntiFlicker(4); }, {}},
        {"brightness", [](RuntimeMCM& r) { r.SetBrightness(-0.5); }, {"camera.SetBrightness(-0.5)"}},
        {"contrast", [](RuntimeMCM& r) { r.SetContrast(0.5); }, {"camera.SetContrast(0.5)"}},
        {"gamma", [](RuntimeMCM& r) { r.SetGamma(2.2); }, {"camera.SetGamma(2.2)"}},
        {"colour space sRGB", [](RuntimeMCM& r) { r.SetColorSpace(1); }, {"camera.SetColorSpace(1)"}},
        {"colour space other", [](RuntimeMCM& r) { r.SetColorSpace(2); }, {"camera.SetColorSpace(0)"}},
        {"white balance auto", [](RuntimeMCM& r) { r.SetBalanceWhiteAuto(1); }, {"camera.SetBalanceWhiteAuto(1)"}},
        {"ratio red", [](RuntimeMCM& r) { r.SetBalanceRatioRed(1.5); }, {"camera.SetBalanceRatioRed(1.5)"}},
        {"ratio green", [](RuntimeMCM& r) { r.SetBalanceRatioGreen(1.25); }, {"camera.SetBalanceRatioGreen(1.25)"}},
        {"ratio blue", [](RuntimeMCM& r) { r.SetBalanceRatioBlue(2); }, {"camera.SetBalanceRatioBlue(2)"}},
        {"software trigger", [](RuntimeMCM& r) { r.TriggerSoftware(3); }, {"camera.TriggerSoftware(3)"}},
        {"software trigger out of range", [](RuntimeMCM& r) { r.TriggerSoftware(9); }, {"camera.TriggerSoftware(0)"}},
        {"device reset", [](RuntimeMCM& r) { r.GetDeviceReset()->DeviceReset(); }, {"camera.DeviceReset()"}},
    };
    for (const auto& c : cases) {
        // Cleared per case so each log holds only that call's forwarding.
        log.clear();
        c.call(runtime);
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST_F(Runtime, CurrentValuesComeFromTheCameraModule) {
    EXPECT_EQ(runtime.GetCurrentExposureTime_us(), 1234u);
    EXPECT_EQ(runtime.GetCurrentGainFactor(), 2.5);
    EXPECT_EQ(runtime.GetCurrentBalanceRatioRed(), 1.25);
    EXPECT_EQ(runtime.GetCurrentBalanceRatioGreen(), 1.5);
    EXPECT_EQ(runtime.GetCurrentBalanceRatioBlue(), 1.75);
}

TEST_F(Runtime, TriggerRecords) {
    struct Case {
        std::uint32_t selector, mode, source, activation;
        double delay;
        const char* expected;  // selector, enabled, source, sourceIndex, activation, delay
    };
    // Register source 0 becomes camera source 1, 1 becomes 0 and 2 stays 2. Only mode 1 enables
    // the trigger, and mode 2 disables it. An out-of-range register source is treated as 0 and so
    // arrives as 1. Selector 9 and activation 7 become 0, while selector 8 passes.
    const Case cases[] = {
        {3, 1, 0, 4, 2.5, "camera.ConfigureTrigger(3,1,1,0,4,2.5)"},  // register Software -> Software
        {3, 0, 1, 1, 0, "camera.ConfigureTrigger(3,0,0,0,1,0)"},      // Line1 -> DigitalIoLine
        {3, 1, 2, 3, 10, "camera.ConfigureTrigger(3,1,2,0,3,10)"},    // PeriodicSignal1 -> PeriodicSignal
        {9, 2, 7, 7, 1, "camera.ConfigureTrigger(0,0,1,0,0,1)"},      // out-of-range fields become 0
        {8, 1, 1, 0, 1, "camera.ConfigureTrigger(8,1,0,0,0,1)"},
    };
    for (const auto& c : cases) {
        log.clear();
        runtime.ConfigureTrigger(c.selector, c.mode, c.source, c.activation, c.delay);
        EXPECT_EQ(log, CallLog{c.expected});
    }
}

TEST_F(Runtime, PeriodicSignalRecords) {
    struct Case {
        std::uint32_t index, source, activation;
        double delay_ns;
        const char* expected;  // index, delay_us, source, sourceIndex, activation
    };
    // The delay arrives in nanoseconds and is sent in microseconds, so 1500 becomes 1.5;
    // activation 5 becomes 0 while 4 passes.
    const Case cases[] = {
        {0, 0, 1, 1500, "camera.ConfigurePeriodicSignal(0,1.5,0,0,1)"},
        {0, 5, 4, 0, "camera.ConfigurePeriodicSignal(0,0,0,0,4)"},  // source is always DigitalIoLine
        {1, 1, 5, 250, "camera.ConfigurePeriodicSignal(1,0.25,0,0,0)"},
    };
    for (const auto& c : cases) {
        log.clear();
        runtime.ConfigurePeriodicSignal(c.index, c.source, c.activation, c.delay_ns);
        EXPECT_EQ(log, CallLog{c.expected});
    }
}

TEST_F(Runtime, CachedTextsAreAskedForOnce) {
    EXPECT_STREQ(runtime.GetCameraModuleString(), "MCM 1.2.3");
    EXPECT_STREQ(runtime.GetCameraModuleString(), "MCM 1.2.3");
    EXPECT_STREQ(runtime.GetDevicePath(), "/dev/video3");
    EXPECT_STREQ(runtime.GetDevicePath(), "/dev/video3");
    // The second calls return the same text without asking again, so the log holds one firmware
    // query and one device path query.
    EXPECT_EQ(log, (CallLog{"camera.GetMcmFirmwareVersion()", "grabber.GetDevicePath()"}));
}

TEST(RuntimeWithoutTargets, ForwardersThrowAfterCallingWhatIsThere) {
    CallLog log;
    RecordingGrabber grabber(log);
    RuntimeMCM runtime(BoardFiles{"/nonexistent/tegra", "/nonexistent/soc_id"});
    // These accessors answer with no target attached: the runtime returns itself and no control
    // register handler.
    EXPECT_TRUE(runtime.UsesCameraModule());
    EXPECT_EQ(runtime.GetRuntimeMCM(), &runtime);
    EXPECT_EQ(runtime.GetCtrlRegisterHandler(), nullptr);

    try {
        runtime.SetGainFactor(1.0);
        FAIL() << "no camera module";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "m_pCameraModule is null");
    }
    try {
        runtime.SetPayloadSize(1);
        FAIL() << "no grabber";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "m_pStreamGrabber is null");
    }
    // With only the grabber attached, SetWidth calls the grabber and then throws for the missing
    // camera, so the grabber keeps the new width.
    runtime.SetStreamGrabber(&grabber);
    EXPECT_THROW(runtime.SetWidth(640), std::runtime_error);
    EXPECT_EQ(log, CallLog{"grabber.SetWidth(640)"});  // the grabber was called first
}

TEST(CameraModuleDefaults, OptionalOperationsDoNothing) {
    CallLog log;
    MinimalCamera camera(log);
    RuntimeMCM runtime(BoardFiles{"/nonexistent/tegra", "/nonexistent/soc_id"});
    runtime.SetCameraModule(&camera);
    runtime.SetSharpness(0.5);
    runtime.SetScalingEnable(true);
    runtime.SetAntiFlicker(1);
    runtime.SetBrightness(0.1);
    runtime.SetContrast(0.1);
    runtime.SetGamma(1.0);
    runtime.SetColorSpace(1);
    runtime.SetBalanceWhiteAuto(1);
    runtime.SetBalanceRatioRed(2.0);
    runtime.SetBalanceRatioGreen(2.0);
    runtime.SetBalanceRatioBlue(2.0);
    runtime.ConfigureTrigger(3, 1, 1, 0, 0.0);
    runtime.TriggerSoftware(3);
    runtime.ConfigurePeriodicSignal(0, 0, 0, 0.0);
    // None of these calls reach the log, and the readbacks give the defaults: exposure 0, gain 1.0
    // and ratios 0.0.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(runtime.GetCurrentExposureTime_us(), 0u);
    EXPECT_EQ(runtime.GetCurrentGainFactor(), 1.0);
    EXPECT_EQ(runtime.GetCurrentBalanceRatioRed(), 0.0);
    EXPECT_EQ(runtime.GetCurrentBalanceRatioGreen(), 0.0);
    EXPECT_EQ(runtime.GetCurrentBalanceRatioBlue(), 0.0);
}

// ---- factory access ----

TEST(FactoryAccess, LockedUnlessTheVariableHoldsExactlyTheCode) {
    // The code comes from a build-time macro and only a value equal to it as a whole unlocks:
    // unset, empty, padded or prefixed values keep access locked.
    const std::string code = XOLM_FACTORY_ACCESS_CODE;
    struct Case {
        std::optional<std::string> value;
        bool locked;
    };
    const Case cases[] = {
        {std::nullopt, true}, {std::string(""), true}, {code, false}, {code + " ", true}, {"x" + code, true},
    };
    for (const auto& c : cases) {
        if (c.value) {
            // Overwriting is enabled, so each case replaces the value left by the one before.
            setenv("FACTORY_ACCESS", c.value->c_str(), 1);
        } else {
            unsetenv("FACTORY_ACCESS");
        }
        EXPECT_EQ(IsFactoryAccessLocked(), c.locked) << (c.value ? "'" + *c.value + "'" : "unset");
    }
    // Unset afterwards so later tests in the same process do not see the variable.
    unsetenv("FACTORY_ACCESS");
}

}  // namespace
