// Carries out the remote device's DeviceReset command.
#pragma once

class IDeviceReset {
public:
    virtual ~IDeviceReset() = default;
    virtual void DeviceReset() = 0;
};
