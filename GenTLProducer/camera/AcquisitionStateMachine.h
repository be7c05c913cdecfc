// Records whether the camera module streams and turns the acquisition commands
// into camera-module calls: Start only from Idle, Stop only from Active. A
// transition switches the state last, so a camera-module exception leaves the
// machine where it was.
#pragma once

#include <cstdint>

class AcquisitionStateMachine;
class ICameraModule;
class RuntimeMCM;

class IAcquisitionStateMachine {
public:
    virtual ~IAcquisitionStateMachine() = default;
    // 0 Idle, 1 Active, 2 Overheated.
    virtual std::uint32_t GetState() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Abort() = 0;
};

class AcquisitionBaseState {
public:
    // Throws std::runtime_error when runtime is null or has no camera module.
    explicit AcquisitionBaseState(RuntimeMCM* runtime);
    virtual ~AcquisitionBaseState() = default;
    virtual std::uint32_t GetId() = 0;
    virtual void OnStart(AcquisitionStateMachine*) {}
    virtual void OnStop(AcquisitionStateMachine*) {}
    virtual void OnAbort(AcquisitionStateMachine*) {}

protected:
    ICameraModule* camera;  // not owned
};

class AcquisitionStateIdle : public AcquisitionBaseState {
public:
    using AcquisitionBaseState::AcquisitionBaseState;
    std::uint32_t GetId() override { return 0; }
    void OnStart(AcquisitionStateMachine* machine) override;
};

class AcquisitionStateActive : public AcquisitionBaseState {
public:
    using AcquisitionBaseState::AcquisitionBaseState;
    std::uint32_t GetId() override { return 1; }
    void OnStop(AcquisitionStateMachine* machine) override;
    void OnAbort(AcquisitionStateMachine* machine) override;
};

class AcquisitionStateOverheated : public AcquisitionBaseState {
public:
    using AcquisitionBaseState::AcquisitionBaseState;
    std::uint32_t GetId() override { return 2; }
};

class AcquisitionStateMachine : public IAcquisitionStateMachine {
public:
    // Starts in Idle.
    explicit AcquisitionStateMachine(RuntimeMCM* runtime);

    std::uint32_t GetState() override;
    void Start() override;
    void Stop() override;
    void Abort() override;

protected:
    // Hooks of the transitions, in the order the states call them.
    virtual void OnStateChanged(const std::uint32_t* stateId) = 0;
    virtual void OnStarted() = 0;
    virtual void OnAborted() = 0;

private:
    friend class AcquisitionStateIdle;
    friend class AcquisitionStateActive;

    // Announces the new state and makes it current.
    void Enter(AcquisitionBaseState& state);

    AcquisitionStateIdle idle_;
    AcquisitionStateActive active_;
    AcquisitionStateOverheated overheated_;
    AcquisitionBaseState* current_;
};
