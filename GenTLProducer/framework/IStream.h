// Data-stream module interface, driven by the DS* functions.
#pragma once

#include "framework/IModule.h"

class IStream : public IModule {
public:
    virtual GC_ERROR Open() = 0;
    virtual void Close() = 0;
};
