/*
 * Drives acquisition transitions: each public command forwards to the current state object, which
 * calls the camera module, then the machine's hooks, then switches current_. The three state
 * objects live inside the machine and share one camera pointer taken from the runtime.
 */
#include "camera/AcquisitionStateMachine.h"

#include <stdexcept>

#include "camera/ICameraModule.h"
#include "camera/RuntimeMCM.h"

namespace {

ICameraModule* CameraOf(RuntimeMCM* runtime) {
    if (runtime == nullptr) {
        throw std::runtime_error("runtimeMCM is nullptr");
    }
    return runtime->GetCameraModule();
}

}  // namespace

AcquisitionBaseState::AcquisitionBaseState(RuntimeMCM* runtime) : camera(CameraOf(runtime)) {}

// The camera call comes first: if it throws, OnStarted is not called and Idle stays current.
void AcquisitionStateIdle::OnStart(AcquisitionStateMachine* machine) {
    camera->AcquisitionStart();
    machine->OnStarted();
    machine->Enter(machine->active_);
}

void AcquisitionStateActive::OnStop(AcquisitionStateMachine* machine) {
    camera->AcquisitionStop();
    machine->Enter(machine->idle_);
}

// Returns to Idle without calling the camera module or Enter, and reports id 2 to the state-change
// hook.
void AcquisitionStateActive::OnAbort(AcquisitionStateMachine* machine) {
    // Aborting leaves the camera module's streaming alone.
    machine->OnAborted();
    const std::uint32_t aborted = 2;
    machine->OnStateChanged(&aborted);
    machine->current_ = &machine->idle_;
}

AcquisitionStateMachine::AcquisitionStateMachine(RuntimeMCM* runtime)
    : idle_(runtime), active_(runtime), overheated_(runtime), current_(&idle_) {}

void AcquisitionStateMachine::Enter(AcquisitionBaseState& state) {
    const std::uint32_t id = state.GetId();
    OnStateChanged(&id);
    current_ = &state;
}

std::uint32_t AcquisitionStateMachine::GetState() {
    return current_->GetId();
}

void AcquisitionStateMachine::Start() {
    current_->OnStart(this);
}

void AcquisitionStateMachine::Stop() {
    current_->OnStop(this);
}

void AcquisitionStateMachine::Abort() {
    current_->OnAbort(this);
}
