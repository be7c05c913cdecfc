// The capture engine as the camera's register model sees it: the capture node's
// path, the image settings that take effect at the next capture set-up, and
// whether the camera is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IStreamGrabber {
public:
    virtual ~IStreamGrabber() = default;

    // Path of the capture node, as set when the camera was opened.
    virtual std::string GetDevicePath() = 0;

    // Each setter only stores its value for the next capture set-up; none fails.
    virtual void SetWidth(std::uint32_t width) = 0;
    virtual void SetHeight(std::uint32_t height) = 0;
    virtual void SetOffsetX(std::uint32_t offsetX) = 0;
    virtual void SetOffsetY(std::uint32_t offsetY) = 0;
    virtual void SetPixelFormat(std::uint32_t pfncCode) = 0;
    virtual void SetPayloadSize(std::size_t payloadSize) = 0;

    // Whether the camera is gone or was reset: it sends no frame any more, and
    // must be opened again.
    virtual bool IsDeviceLost() const { return false; }
};
