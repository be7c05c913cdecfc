// The camera module that an opened camera gets: the AP1302 implementation.
#include <utility>

#include "cameramodule/CameraModuleAP1302.h"
#include "v4lx/Device.h"

namespace V4lX {

ICameraModule* CreateCameraModule(std::shared_ptr<McmDevice> mcmDevice, const mcm::CsiConfiguration& csi) {
    return new CameraModuleAP1302(std::move(mcmDevice), csi);
}

}  // namespace V4lX
