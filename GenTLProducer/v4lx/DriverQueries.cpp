/*
 * Wraps the camera driver's private controls in single-control extended-control requests. The
 * version, device-information and CSI queries each issue one get request through
 * PrivateControlRequest and pass the result to Answered, which logs the failure.
 * CheckDriverVersion turns an unreadable or wrong version into an exception for Open.
 * GetDeviceInfo opens its own read-only descriptor and reports success as the major version, so
 * discovery can probe nodes without throwing.
 */
#include "v4lx/DriverQueries.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "mcm/LogStream.h"
#include "v4lx/V4lTrace.h"

namespace V4lX {

int PrivateControlRequest(int fd, unsigned long request, std::uint32_t id, void* record, std::uint32_t size,
                          std::int32_t* value) {
    v4l2_ext_control control;
    std::memset(&control, 0, sizeof control);
    control.id = id;
    control.size = size;
    // ptr and value share a union in v4l2_ext_control, so with a null record the integer the
    // driver returns lands in control.value.
    control.ptr = record;
    v4l2_ext_controls controls;
    std::memset(&controls, 0, sizeof controls);
    // A which of 0 asks for current values, and count 1 sends exactly this one control.
    controls.which = 0;
    controls.count = 1;
    controls.controls = &control;
    const int result = ioctl(fd, request, &controls);
    // *value is written only when the request returned 0.
    if (result == 0 && value != nullptr) {
        *value = control.value;
    }
    return result;
}

namespace {

// True when a get request of a private control succeeded; otherwise false after a
// WARNING line naming the function and the control (failed: errno text; or the
// positive value the request returned).
bool Answered(int result, const char* function, const char* control) {
    if (result < 0) {
        McmTrace(kMcmWarning, kMcmCatGeneral, "WARNING: %s: ioctl(VIDIOC_G_EXT_CTRLS, %s) failed: %s\n", function,
                 control, std::strerror(errno));
        return false;
    }
    if (result > 0) {
        McmTrace(kMcmWarning, kMcmCatGeneral, "WARNING: %s: ioctl(VIDIOC_G_EXT_CTRLS, %s) returned %d\n", function,
                 control, result);
        return false;
    }
    return true;
}

}  // namespace

bool GetDriverInterfaceVersion(int fd, std::uint32_t* version) {
    std::int32_t value = 0;
    const int result =
        PrivateControlRequest(fd, VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_INTERFACE_VERSION, nullptr, 0, &value);
    // Checked before Answered so that a missing control logs at info level in the camera-module
    // category instead of as a WARNING.
    if (result < 0 && (errno == EINVAL || errno == ENOTTY)) {
        // A driver without the control: not worth a warning.
        McmTrace(kMcmInfo, kMcmCatCameraModule,
                 "%s: ioctl(VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_INTERFACE_VERSION) failed: %s\n",
                 "GetDriverInterfaceVersion", std::strerror(errno));
        return false;
    }
    if (!Answered(result, "GetDriverInterfaceVersion", "V4L2_CID_HALVIK_INTERFACE_VERSION")) {
        return false;
    }
    *version = static_cast<std::uint32_t>(value);
    return true;
}

bool DriverVersionIsGood(std::uint32_t version) {
    // Example: 0x00010002 splits into major 1 and minor 2 and passes; the minor is never checked.
    const auto major = static_cast<unsigned short>(version >> 16);
    const auto minor = static_cast<unsigned short>(version & 0xFFFF);
    if (major != 1) {
        McmTrace(kMcmWarning, kMcmCatGeneral,
                 "WARNING: %s: Halvik Interface version mismatch: expected: %hu.%hu, got %hu.%hu\n",
                 "DriverVersionIsGood", static_cast<unsigned short>(1), static_cast<unsigned short>(0), major, minor);
        return false;
    }
    return true;
}

void CheckDriverVersion(int fd) {
    std::uint32_t version = 0;
    if (!GetDriverInterfaceVersion(fd, &version) || !DriverVersionIsGood(version)) {
        throw std::runtime_error("CheckDriverVersion(): Halvik driver version check failed");
    }
}

bool GetDriverDeviceInformation(int fd, DeviceInformationRecord* record) {
    if (!Answered(
            PrivateControlRequest(fd, VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_DEVICE_INFORMATION, record, sizeof *record),
            "GetDriverDeviceInformation", "V4L2_CID_HALVIK_DEVICE_INFORMATION")) {
        return false;
    }
    // A zeroed or different record fails here even though the request itself succeeded.
    if (record->magic != kDeviceInformationMagic) {
        McmTrace(kMcmWarning, kMcmCatGeneral,
                 "WARNING: %s: ioctl(VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_DEVICE_INFORMATION) returned unexpected "
                 "magic: %d\n",
                 "GetDriverDeviceInformation", static_cast<int>(record->magic));
        return false;
    }
    return true;
}

std::uint32_t GetDeviceInfo(const std::string& path, DeviceInformationRecord* record) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        V4LX_TRACE(kTraceDiscovery, kTraceDetail, "%s: open '%s' failed: %s", "GetDeviceInfo", path.c_str(),
                   std::strerror(errno));
        return 0;
    }
    std::uint32_t result = 0;
    std::uint32_t version = 0;
    if (GetDriverInterfaceVersion(fd, &version) && DriverVersionIsGood(version) &&
        GetDriverDeviceInformation(fd, record)) {
        // Success returns the major, which DriverVersionIsGood has fixed at 1, so callers test
        // against 0.
        result = version >> 16;
    }
    // A failed close turns even a good read into 0.
    if (close(fd) != 0) {
        result = 0;
        V4LX_TRACE(kTraceDiscovery, kTraceFailure, "%s: close '%s' failed: %s", "GetDeviceInfo", path.c_str(),
                   std::strerror(errno));
    }
    return result;
}

bool GetDriverCsiInformation(int fd, mcm::CsiConfiguration* configuration) {
    CsiInformationRecord record;
    if (!Answered(
            PrivateControlRequest(fd, VIDIOC_G_EXT_CTRLS, V4L2_CID_HALVIK_CSI_INFORMATION, &record, sizeof record),
            "GetDriverCsiInformation", "V4L2_CID_HALVIK_CSI_INFORMATION")) {
        return false;
    }
    configuration->LaneCount = record.laneCount;
    // Lane count and rate are written before the range check, so a rejected count still leaves
    // both in configuration.
    configuration->LaneDataRate = 2 * record.linkFrequency;
    if (record.laneCount == 0 || record.laneCount > 4) {
        return false;
    }
    // Only laneCount entries are copied; the rest of LaneAssignment keeps its earlier contents.
    std::memcpy(configuration->LaneAssignment, record.laneAssignment, record.laneCount);
    return true;
}

}  // namespace V4lX
