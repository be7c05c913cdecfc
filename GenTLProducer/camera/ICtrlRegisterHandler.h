// Receives the register model's root register map (implemented by the
// remote-device port).
#pragma once

class IRegister;

class ICtrlRegisterHandler {
public:
    virtual ~ICtrlRegisterHandler() = default;
    virtual void SetRootRegister(IRegister* root) = 0;
};
