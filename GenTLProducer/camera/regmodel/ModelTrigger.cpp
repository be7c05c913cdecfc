// The trigger table (nine selectors of mode, source and activation), ExposureMode
// and the periodic signal. Only the FrameStart trigger reaches the camera module:
// every trigger write passes the FrameStart row.
#include "camera/RuntimeMCM.h"
#include "camera/regmodel/ModelTables.h"
#include "camera/regmodel/RegisterModel.h"
#include "camera/regmodel/RegisterUtils.h"

using regmodel::LowestAvailable;

namespace {

// Rows in address order: FrameBurstActive, FrameBurstStart, FrameBurstEnd,
// FrameActive, FrameStart, FrameEnd, ExposureActive, ExposureStart, ExposureEnd.
constexpr int kFrameStartRow = 4;
constexpr std::uint32_t kFrameStartSelector = 3;

bool IsActiveSelector(int row) {
    return row % 3 == 0;
}

constexpr std::uint32_t kModeOff = 0x1;      // Off
constexpr std::uint32_t kModeOffOn = 0x3;    // Off, On
constexpr std::uint32_t kSourceLine = 0x2;   // Line1
constexpr std::uint32_t kSourceStart = 0x6;  // Line1, PeriodicSignal1
constexpr std::uint32_t kExposureTimed = 0x1;
constexpr std::uint32_t kPeriodicSources = 0x1;      // Line1
constexpr std::uint32_t kPeriodicActivations = 0x3;  // RisingEdge, FallingEdge

constexpr int kDelayLimit = 1000000000;

}  // namespace

void RegisterModel::OnTriggerMode(int row) {
    if (batchOpen_) {
        return;
    }
    TriggerRow& t = triggers_[row];
    t.mode.applied = LowestAvailable(t.mode.written, t.modeNode->availableMask);
    ConfigureFrameStartTrigger();
}

void RegisterModel::OnTriggerSource(int row) {
    if (batchOpen_) {
        return;
    }
    TriggerRow& t = triggers_[row];
    t.source.applied = LowestAvailable(t.source.written, t.sourceNode->availableMask);
    UpdateActivationAvailability(row);
    ConfigureFrameStartTrigger();
}

void RegisterModel::OnTriggerActivation(int row) {
    if (batchOpen_) {
        return;
    }
    TriggerRow& t = triggers_[row];
    t.activation.applied = LowestAvailable(t.activation.written, t.activationNode->availableMask);
    ConfigureFrameStartTrigger();
}

void RegisterModel::OnExposureMode(int) {
    if (batchOpen_) {
        return;
    }
    ApplyExposureMode();
    ConfigureFrameStartTrigger();
}

void RegisterModel::ApplyTriggerRow(int row) {
    TriggerRow& t = triggers_[row];
    t.mode.applied = LowestAvailable(t.mode.written, t.modeNode->availableMask);
    t.source.applied = LowestAvailable(t.source.written, t.sourceNode->availableMask);
    UpdateActivationAvailability(row);
    t.activation.applied = LowestAvailable(t.activation.written, t.activationNode->availableMask);
}

void RegisterModel::ApplyExposureMode() {
    exposureMode_.applied = LowestAvailable(exposureMode_.written, kExposureTimed);
    for (int row = 0; row < kTriggerRows; ++row) {
        ApplyExposureModeToRow(row);
    }
}

// Timed exposure (the only mode offered): TriggerMode On only for FrameStart,
// TriggerSource Line1 for every selector and PeriodicSignal1 for the Start and
// End selectors, TriggerActivation by level.
void RegisterModel::ApplyExposureModeToRow(int row) {
    TriggerRow& t = triggers_[row];
    t.edgeGroup = true;
    t.levelGroup = true;
    t.restriction = false;
    t.modeNode->availableMask = row == kFrameStartRow ? kModeOffOn : kModeOff;
    t.sourceNode->availableMask = IsActiveSelector(row) ? kSourceLine : kSourceStart;
    t.mode.applied = LowestAvailable(t.mode.applied, t.modeNode->availableMask);
    t.source.applied = LowestAvailable(t.source.applied, t.sourceNode->availableMask);
    UpdateActivationAvailability(row);
}

void RegisterModel::UpdateActivationAvailability(int row) {
    TriggerRow& t = triggers_[row];
    const TriggerActivationAvailability result = UpdateTriggerActivationAvailability(
        t.source.applied, t.sourceNode->availableMask, t.edgeGroup, t.levelGroup, t.restriction);
    t.source.applied = result.sourceIndex;
    t.activationNode->availableMask = result.activationMask;
    t.activation.applied = LowestAvailable(t.activation.applied, result.activationMask);
}

void RegisterModel::ConfigureFrameStartTrigger() {
    const TriggerRow& t = triggers_[kFrameStartRow];
    rt_->ConfigureTrigger(kFrameStartSelector, t.mode.applied, t.source.applied, t.activation.applied, 0.0);
}

void RegisterModel::OnPeriodicSignal(int) {
    if (!batchOpen_) {
        ApplyPeriodicSignal();
    }
}

// The delay is truncated toward zero to whole microseconds (in nanoseconds).
void RegisterModel::ApplyPeriodicSignal() {
    int delay = periodicDelay_.written;
    if (delay < -kDelayLimit) {
        delay = -kDelayLimit;
    } else if (delay > kDelayLimit) {
        delay = kDelayLimit;
    } else {
        delay = delay / 1000 * 1000;
    }
    periodicDelay_.written = periodicDelay_.applied = delay;
    periodicSource_.applied = LowestAvailable(periodicSource_.written, kPeriodicSources);
    periodicActivation_.applied = LowestAvailable(periodicActivation_.written, kPeriodicActivations);
    rt_->ConfigurePeriodicSignal(0, periodicSource_.applied, periodicActivation_.applied,
                                 static_cast<double>(static_cast<float>(delay)));
}

// Stored at once, also during a batch; nothing reads it.
void RegisterModel::OnNumericWithoutFeature(int) {
    unsigned int& value = numericWithoutFeature_;
    if (value < 1000) {
        value = 1000;
    } else if (value > 1000000000u) {
        value = 1000000000u;
    } else {
        value -= value % 1000;
    }
}
