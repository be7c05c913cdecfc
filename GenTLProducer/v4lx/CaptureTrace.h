// Trace lines of the capture engine (the capture category of the V4L trace).
#pragma once

#include "v4lx/V4lTrace.h"

#define CAPTURE_TRACE(minLevel, ...) V4LX_TRACE(::V4lX::kTraceCapture, (minLevel), __VA_ARGS__)
