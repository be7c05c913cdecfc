// Puts limits of the camera module's waits in force for the life of the object
// (a test fixture's member), and the ones in force before back at its end.
#pragma once

#include "cameramodule/IspWaitLimits.h"

class ScopedIspWaitLimits {
public:
    explicit ScopedIspWaitLimits(const IspWaitLimits& limits) : saved_(GetIspWaitLimits()) {
        SetIspWaitLimitsForTesting(limits);
    }
    ~ScopedIspWaitLimits() { SetIspWaitLimitsForTesting(saved_); }

    ScopedIspWaitLimits(const ScopedIspWaitLimits&) = delete;
    ScopedIspWaitLimits& operator=(const ScopedIspWaitLimits&) = delete;

private:
    IspWaitLimits saved_;
};
