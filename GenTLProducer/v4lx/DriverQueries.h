// Queries of the camera driver through its private controls. Each takes an open
// descriptor of the capture node and leaves it open, except GetDeviceInfo.
#pragma once

#include <cstdint>
#include <string>

#include "mcm/CsiConfiguration.h"
#include "v4lx/HalvikControls.h"

namespace V4lX {

// One get or set request (VIDIOC_G_EXT_CTRLS, VIDIOC_S_EXT_CTRLS) of one private
// control with its record; with a null record a get reads the control's integer
// value into *value. Not repeated on EINTR. Returns the request's result.
int PrivateControlRequest(int fd, unsigned long request, std::uint32_t id, void* record, std::uint32_t size,
                          std::int32_t* value = nullptr);

// The driver's interface version (major in the high 16 bits). False when the
// control cannot be read (a module-log line says why).
bool GetDriverInterfaceVersion(int fd, std::uint32_t* version);

// True for major version 1; otherwise a WARNING line.
bool DriverVersionIsGood(std::uint32_t version);

// Throws std::runtime_error "CheckDriverVersion(): Halvik driver version check
// failed" when the version cannot be read or its major is not 1.
void CheckDriverVersion(int fd);

// Reads the device information into `record` and checks its magic.
bool GetDriverDeviceInformation(int fd, DeviceInformationRecord* record);

// Opens the node read-only, checks the interface version and reads the device
// information into `record`. Returns the interface major version (1) on success,
// else 0; `record` is only written by the device-information read.
std::uint32_t GetDeviceInfo(const std::string& path, DeviceInformationRecord* record);

// Fills the lane data rate (twice the link frequency) and the lane count, then,
// for 1 to 4 lanes, the lane assignment. False when the read fails (configuration
// untouched) or the lane count is outside 1 to 4.
bool GetDriverCsiInformation(int fd, mcm::CsiConfiguration* configuration);

}  // namespace V4lX
