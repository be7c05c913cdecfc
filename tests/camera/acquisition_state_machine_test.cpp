/*
 * Drives AcquisitionStateMachine through sequences of start, stop and abort against a fake camera,
 * then checks the camera calls, the hooks and the final state. RecordingMachine appends each hook
 * to the same log the camera writes to, so one vector shows camera calls and hooks in their real
 * order. Each case builds a fresh machine over the fixture's runtime, which needs a camera module
 * attached before the machine is built. Further tests check that a throwing camera leaves the
 * state and hooks untouched, and that construction refuses a missing runtime or camera module.
 */
#include <gtest/gtest.h>

#include "CameraFakes.h"
#include "camera/AcquisitionStateMachine.h"
#include "camera/RuntimeMCM.h"

namespace {

// Logs its hooks into the camera's call log.
class RecordingMachine : public AcquisitionStateMachine {
public:
    // log_ refers to the fixture's log, so the machine must not outlive it.
    RecordingMachine(RuntimeMCM* runtime, CallLog& log) : AcquisitionStateMachine(runtime), log_(log) {}

protected:
    void OnStateChanged(const std::uint32_t* stateId) override { log_.push_back(Call("OnStateChanged", *stateId)); }
    void OnStarted() override { log_.push_back("OnStarted()"); }
    void OnAborted() override { log_.push_back("OnAborted()"); }

private:
    CallLog& log_;
};

struct StateMachine : ::testing::Test {
    // The camera has to be attached here: the machine's constructor throws when the runtime has no
    // camera module.
    StateMachine() { runtime.SetCameraModule(&camera); }
    CallLog log;
    MinimalCamera camera{log};
    // Paths that do not exist give board detection nothing to read.
    RuntimeMCM runtime{BoardFiles{"/nonexistent/tegra", "/nonexistent/soc_id"}};
};

TEST_F(StateMachine, Sequences) {
    const std::string start = "camera.AcquisitionStart()", stop = "camera.AcquisitionStop()";
    struct Case {
        const char* events;  // S start, T stop, A abort
        CallLog expected;
        std::uint32_t state;
    };
    // The cases show state 1 after a start; an abort reports 2 through the hook but GetState reads
    // 0 afterwards. A start while started, or a stop or abort while at 0, calls neither the camera
    // nor any hook.
    const Case cases[] = {
        {"", {}, 0},
        {"S", {start, "OnStarted()", "OnStateChanged(1)"}, 1},
        {"SS", {start, "OnStarted()", "OnStateChanged(1)"}, 1},
        {"T", {}, 0},
        {"A", {}, 0},
        {"ST", {start, "OnStarted()", "OnStateChanged(1)", stop, "OnStateChanged(0)"}, 0},
        {"SA", {start, "OnStarted()", "OnStateChanged(1)", "OnAborted()", "OnStateChanged(2)"}, 0},
        {"SAS",
         {start, "OnStarted()", "OnStateChanged(1)", "OnAborted()", "OnStateChanged(2)", start, "OnStarted()",
          "OnStateChanged(1)"},
         1},
        {"STT", {start, "OnStarted()", "OnStateChanged(1)", stop, "OnStateChanged(0)"}, 0},
    };
    for (const auto& c : cases) {
        // Cleared before the machine is built, and the empty case expects an empty log, so
        // building a machine logs nothing.
        log.clear();
        RecordingMachine machine(&runtime, log);
        for (const char* e = c.events; *e != '\0'; ++e) {
            switch (*e) {
                case 'S':
                    machine.Start();
                    break;
                case 'T':
                    machine.Stop();
                    break;
                // Any character other than S or T aborts.
                default:
                    machine.Abort();
                    break;
            }
        }
        EXPECT_EQ(log, c.expected) << c.events;
        EXPECT_EQ(machine.GetState(), c.state) << c.events;
    }
}

TEST_F(StateMachine, CameraFailureLeavesTheStateUnchanged) {
    RecordingMachine machine(&runtime, log);
    camera.failStart = true;
    // The camera is called first, and its exception passes out before any hook runs or the state
    // changes.
    EXPECT_THROW(machine.Start(), std::runtime_error);
    EXPECT_EQ(machine.GetState(), 0u);
    EXPECT_EQ(log, CallLog{"camera.AcquisitionStart()"});  // no hook ran

    camera.failStart = false;
    machine.Start();
    camera.failStop = true;
    // Cleared after the successful start, so only the failed stop call remains to be checked.
    log.clear();
    EXPECT_THROW(machine.Stop(), std::runtime_error);
    EXPECT_EQ(machine.GetState(), 1u);
    EXPECT_EQ(log, CallLog{"camera.AcquisitionStop()"});
}

// Both missing pieces are refused with different messages.
TEST(StateMachineConstruction, NeedsARuntimeWithACameraModule) {
    CallLog log;
    RuntimeMCM empty(BoardFiles{"/nonexistent/tegra", "/nonexistent/soc_id"});
    try {
        RecordingMachine machine(&empty, log);
        FAIL() << "built without a camera module";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "m_pCameraModule is null");
    }
    try {
        RecordingMachine machine(nullptr, log);
        FAIL() << "built without a runtime";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "runtimeMCM is nullptr");
    }
}

}  // namespace
