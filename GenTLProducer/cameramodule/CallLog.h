// Helpers of the camera module's log lines.
#pragma once

#include "cameramodule/CameraEnumPrinters.h"
#include "mcm/LogStream.h"

// The DEBUG line a camera-module operation writes on entry: "<operation>(<argument>)".
template <typename T>
void LogCall(const char* operation, const T& argument) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: " << operation << "(" << argument << ")"
                                            << "\n";
}

// A bool as the words the log lines use.
inline const char* BoolWord(bool value) {
    return value ? "true" : "false";
}
