/*
 * Subclasses supply the hooks, and Run calls each one once, between the two NotifyDone calls.
 */
#include "camera/regmodel/CameraInitializer.h"

void CameraInitializer::Run() {
    const bool notDone = false;
    NotifyDone(&notDone);
    BeforeSequence();
    RunSequence();
    AfterSequence();
    FinishSequence();
    const bool done = true;
    NotifyDone(&done);
}
