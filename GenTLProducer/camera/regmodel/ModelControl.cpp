// Acquisition and device control, the register-streaming batch and the lock and
// availability rules of the whole register model.
#include <stdexcept>

#include "camera/IDeviceReset.h"
#include "camera/RuntimeMCM.h"
#include "camera/regmodel/RegisterModel.h"

namespace {

void SetFlag(RegisterBase* node, std::uint8_t flag, bool on) {
    node->flags = static_cast<std::uint8_t>(on ? (node->flags | flag) : (node->flags & ~flag));
}

enum AcquisitionCommand { kStart = 0, kStop = 1, kAbort = 2 };

}  // namespace

// Recomputed wholesale: every status register and the flags of the nodes it
// describes agree after each call.
void RegisterModel::ApplyRules() {
    const bool active = acquisitionActive_;
    Rules& r = rules_;
    r.geometryLocked = active || tlParamsLocked_ == 1;
    r.exposureLocked = exposureAuto_.applied != 0 && active;
    r.gainLocked = gainAuto_.applied != 0 && active;
    r.balanceLocked = balanceWhiteAuto_.applied != 0 && active;
    r.triggerLocked = active;
    r.offsetsLocked = scalingEnable_.applied;
    r.centeringLocked = r.offsetsLocked || batchOpen_;
    r.gammaLocked = colorSpace_.applied == 1;
    r.tlParamsLocked = batchOpen_;
    r.streamingStartAvailable = !active && tlParamsLocked_ == 0 && !batchOpen_;
    r.streamingEndAvailable = batchOpen_;
    r.acquisitionCommandsAvailable = !batchOpen_;

    using RegisterFlags::WriteLocked;
    SetFlag(pixelFormatNode_, WriteLocked, r.geometryLocked);
    SetFlag(widthNode_, WriteLocked, r.geometryLocked);
    SetFlag(heightNode_, WriteLocked, r.geometryLocked);
    SetFlag(exposureTimeNode_, WriteLocked, r.exposureLocked);
    SetFlag(gainNode_, WriteLocked, r.gainLocked);
    for (auto* node : balanceRatioNodes_) {
        SetFlag(node, WriteLocked, r.balanceLocked);
    }
    for (TriggerRow& row : triggers_) {
        SetFlag(row.modeNode, WriteLocked, r.triggerLocked);
        SetFlag(row.sourceNode, WriteLocked, r.triggerLocked);
    }
    SetFlag(offsetXNode_, WriteLocked, r.offsetsLocked);
    SetFlag(offsetYNode_, WriteLocked, r.offsetsLocked);
    SetFlag(centerXNode_, WriteLocked, r.centeringLocked);
    SetFlag(centerYNode_, WriteLocked, r.centeringLocked);
    SetFlag(gammaNode_, WriteLocked, r.gammaLocked);
    SetFlag(tlParamsNode_, WriteLocked, r.tlParamsLocked);

    using RegisterFlags::Available;
    SetFlag(streamingStartNode_, Available, r.streamingStartAvailable);
    SetFlag(streamingEndNode_, Available, r.streamingEndAvailable);
    for (auto* node : acquisitionNodes_) {
        SetFlag(node, Available, r.acquisitionCommandsAvailable);
    }
}

// Starting or stopping acquisition passes no feature value; an exception of the
// camera module leaves the machine and the locks as they were. A camera that is
// gone or was reset sends no frame whatever it is told: it refuses the start.
void RegisterModel::OnAcquisitionCommand(int command) {
    switch (command) {
        case kStart:
            if (rt_->IsDeviceLost()) {
                throw std::runtime_error("Device lost");
            }
            stateMachine_.Start();
            break;
        case kStop:
            stateMachine_.Stop();
            break;
        default:
            stateMachine_.Abort();
            break;
    }
    acquisitionActive_ = stateMachine_.GetState() == 1;
    ApplyRules();
}

// Kept in the model only; never passed to the camera side.
void RegisterModel::OnTlParamsLocked(int) {
    if (tlParamsLocked_ >= 2) {
        tlParamsLocked_ = 1;
    }
    ApplyRules();
}

void RegisterModel::OnStreamingStart(int) {
    batchOpen_ = true;
    for (RegisterBase* node : batchNodes_) {
        SetFlag(node, RegisterFlags::Unchecked, true);
    }
    ApplyRules();
}

void RegisterModel::OnStreamingEnd(int) {
    batchOpen_ = false;
    for (RegisterBase* node : batchNodes_) {
        SetFlag(node, RegisterFlags::Unchecked, false);
    }
    ApplyRules();
    ApplyAllFeatures();
}

// Command 3 is the software trigger of the FrameStart selector; the others have
// no effect.
void RegisterModel::OnFactoryCommand(int command) {
    if (command == 3) {
        rt_->TriggerSoftware(3);
    }
}

void RegisterModel::OnDeviceReset(int) {
    if (deviceReset_ != nullptr) {
        deviceReset_->DeviceReset();
    } else {
        rt_->DeviceReset();
    }
}
