// Linked into a copy of the Brixmo deliverable: cuts the camera module's waits on
// the ISP and on the module short when the library loads, so that tests of an ISP
// that never finishes a change run in a fraction of a second.
#include "camera_e2e/QuickIspWaits.h"

#include "cameramodule/IspWaitLimits.h"

namespace {

const bool kQuickWaits = [] {
    IspWaitLimits limits;
    limits.ispIdle = e2e::kQuickIspWait;
    limits.moduleReset = e2e::kQuickIspWait;
    SetIspWaitLimitsForTesting(limits);
    return true;
}();

}  // namespace
