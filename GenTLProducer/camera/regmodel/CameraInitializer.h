// Brings the camera to the register model's defaults when the remote-device port
// opens. Run() frames the sequence with its notification hooks.
#pragma once

class CameraInitializer {
public:
    virtual ~CameraInitializer() = default;
    virtual void RunSequence() = 0;
    virtual void AfterSequence() = 0;
    virtual void FinishSequence() = 0;
    virtual void BeforeSequence() = 0;
    virtual void NotifyDone(const bool* done) = 0;

    // NotifyDone(false), BeforeSequence, RunSequence, AfterSequence,
    // FinishSequence, NotifyDone(true). An exception ends it where it is thrown.
    void Run();
};
