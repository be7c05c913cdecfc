// What the remote-device port and the register model ask of the camera runtime.
#pragma once

class ICtrlRegisterHandler;
class IDeviceReset;
class RuntimeMCM;

class IRuntimeCommon {
public:
    virtual ~IRuntimeCommon() = default;
    // True when the runtime wants the camera module, the stream grabber and the
    // port's control-register handler.
    virtual bool UsesCameraModule() = 0;
    virtual RuntimeMCM* GetRuntimeMCM() = 0;
    virtual IDeviceReset* GetDeviceReset() = 0;
    virtual ICtrlRegisterHandler* GetCtrlRegisterHandler() = 0;
    virtual void SetCtrlRegisterHandler(ICtrlRegisterHandler* handler) = 0;
};
