// The DEBUG line a camera-module operation writes on entry: "<operation>(<argument>)".
#pragma once

#include "cameramodule/CameraEnumPrinters.h"
#include "mcm/LogStream.h"

template <typename T>
void LogCall(const char* operation, const T& argument) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: " << operation << "(" << argument << ")"
                                            << "\n";
}
