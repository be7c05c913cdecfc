// Trigger and periodic-signal configuration; acquisition start and stop, which
// arm and disarm the trigger input and release and stall the ISP's output.
#include <cstdint>
#include <stdexcept>

#include "ap1302regs/Ap1302Registers.h"
#include "cameramodule/CallLog.h"
#include "cameramodule/CameraModuleAP1302.h"
#include "mcm/LogStream.h"

namespace {

// m_triggerSource codes.
constexpr std::uint32_t kSourceLine = 0;
// Stored in m_triggerSource; it makes ApplyTriggerTiming take the periodic signal's delay and
// polarity, and SetTriggerModeForSource write mode 2.
constexpr std::uint32_t kSourcePeriodicSignal = 1;

// Trigger_ctrl MODE.
constexpr int kTriggerModeOff = 0;
// SetTriggerModeForSource writes these two codes for the two source codes; DisableTrigger writes
// kTriggerModeOff.
constexpr int kTriggerModePeriodicSignal = 2;
constexpr int kTriggerModeLine = 3;
// GPIO select written by EnableTrigger; DisableTrigger does not change it back.
constexpr int kTriggerGpioInput = 8;
// Stalling threshold written on disarming; arming writes 0.
constexpr int kStallingThresholdDisarmed = 300;

// The advanced register 0x2A0000 seen through the window at 0xE000.
constexpr std::uint32_t kAdvancedTriggerRegister = 0x2A0000;
// After ADVANCED_BASE is set to 0x2A0000, a 32-bit access at this bus address reaches that
// register; only bit 0x400 is changed.
constexpr std::uint16_t kAdvancedWindow = 0xE000;
constexpr std::uint32_t kAdvancedBit10 = 0x400;

}  // namespace

// Every rejection logs an error and returns before any member is changed, so a rejected call
// leaves the previous trigger configuration in force. Only level activations, the FrameStart
// selector and source index 0 of a line or the periodic signal pass. The stored values reach the
// trigger mode only at the next AcquisitionStart, but the delay and polarity are written at once.
void CameraModuleAP1302::ConfigureTrigger(const TriggerConfig& config) {
    const auto selector = static_cast<TriggerSelector>(config.selector);
    const auto source = static_cast<TriggerSource>(config.source);
    const auto activation = static_cast<TriggerActivation>(config.activation);
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "ConfigureTrigger"
                                            << "("
                                            << "selector=" << selector << ", "
                                            << "enabled=" << BoolWord(config.enabled) << ", "
                                            << "source=(" << source << ", " << config.sourceIndex << "), "
                                            << "activation=" << activation << ", "
                                            << "delay=" << config.delay_us << "us"
                                            << ")"
                                            << "\n";

    // Edge activations are refused here, although SetTriggerActivation maps the rising and falling
    // edges.
    if (activation != TriggerActivation::LevelHigh && activation != TriggerActivation::LevelLow) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                           << "ConfigureTrigger"
                                           << ": ignore unsupported trigger activation " << activation << "\n";
        return;
    }
    if (selector != TriggerSelector::FrameStart) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                           << "ConfigureTrigger"
                                           << ": ignore unsupported trigger selector " << selector << "\n";
        return;
    }
    std::uint32_t sourceCode = 0;
    if (source == TriggerSource::DigitalIoLine && config.sourceIndex == 0) {
        sourceCode = kSourceLine;
    } else if (source == TriggerSource::PeriodicSignal && config.sourceIndex == 0) {
        sourceCode = kSourcePeriodicSignal;
    } else {
        MCM_LOG(kMcmCatGeneral, kMcmError)
            << "ERROR: "
            << "ConfigureTrigger"
            << ": ignore unsupported trigger source: " << source << ", " << config.sourceIndex << "\n";
        return;
    }
    // Enabling or disabling here does not arm or disarm the input; AcquisitionStart and
    // AcquisitionStop read m_triggerEnabled when they run.
    m_triggerEnabled = config.enabled;
    m_triggerSource = sourceCode;
    m_triggerActivation = activation;
    ApplyTriggerTiming();
}

void CameraModuleAP1302::ConfigurePeriodicSignal(const PeriodicSignalConfig& config) {
    const auto source = static_cast<PeriodicSignalSource>(config.source);
    const auto activation = static_cast<TriggerActivation>(config.activation);
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "ConfigurePeriodicSignal"
                                            << "("
                                            << "index=" << config.index << ", "
                                            << "source=(" << source << ", " << config.sourceIndex << "), "
                                            << "activation=" << activation << ", "
                                            << "delay=" << config.delay_us << "us"
                                            << ")"
                                            << "\n";

    if (config.index != 0) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                           << "ConfigurePeriodicSignal"
                                           << ": ignore unsupported periodic signal index " << config.index << "\n";
        return;
    }
    if (source != PeriodicSignalSource::DigitalIoLine || config.sourceIndex != 0) {
        MCM_LOG(kMcmCatGeneral, kMcmError)
            << "ERROR: "
            << "ConfigurePeriodicSignal"
            << ": ignore unsupported periodic signal source: " << source << ", " << config.sourceIndex << "\n";
        return;
    }
    // The delay and polarity are stored even while the line is the trigger source, so a later
    // switch to the periodic-signal source picks them up through ApplyTriggerTiming.
    m_periodicSignalDelay_us = config.delay_us;
    // The activation is not checked here: an AnyEdge value is stored and then makes
    // SetTriggerActivation throw std::range_error from ApplyTriggerTiming.
    m_periodicSignalActivation = activation;
    ApplyTriggerTiming();
}

// The periodic signal's delay and polarity are in force only while it drives the
// trigger; the line trigger has no delay.
void CameraModuleAP1302::ApplyTriggerTiming() {
    if (m_triggerSource == kSourcePeriodicSignal) {
        SetTriggerDelay(m_periodicSignalDelay_us);
        SetTriggerActivation(m_periodicSignalActivation);
    } else {
        SetTriggerDelay(0.0);
        SetTriggerActivation(m_triggerActivation);
    }
}

void CameraModuleAP1302::SetTriggerDelay(double delay_us) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "SetTriggerDelay"
                                            << "(" << delay_us << "us)"
                                            << "\n";
    // The delay is written negated, so 150 us puts -150 into REG_1188 and the line trigger's 0.0
    // writes zero.
    set_REG_1188(m_ispSensor, -delay_us);
}

void CameraModuleAP1302::SetTriggerActivation(TriggerActivation activation) {
    LogCall("SetTriggerActivation", activation);
    // Rising edge and level high clear TRIGGER_CTRL bit 10, and falling edge and level low set it.
    // AnyEdge throws, and any other value writes nothing.
    switch (activation) {
        case TriggerActivation::RisingEdge:
        case TriggerActivation::LevelHigh:
            set_TRIGGER_CTRL_bit10(m_ispSensor, false);
            break;
        case TriggerActivation::FallingEdge:
        case TriggerActivation::LevelLow:
            set_TRIGGER_CTRL_bit10(m_ispSensor, true);
            break;
        case TriggerActivation::AnyEdge:
            throw std::range_error("TriggerActivation::AnyEdge not supported.");
        default:
            break;
    }
}

void CameraModuleAP1302::SetTriggerModeForSource(std::uint32_t source) {
    // A source code other than the two known ones leaves Trigger_ctrl MODE as it was.
    if (source == kSourceLine)
        set_Trigger_ctrl_MODE(m_ispSensor, kTriggerModeLine);
    else if (source == kSourcePeriodicSignal)
        set_Trigger_ctrl_MODE(m_ispSensor, kTriggerModePeriodicSignal);
}

// Arms the input in the configured mode on GPIO 8 with sync mode 0, CTRL2 bit 1 clear and a zero
// stalling threshold. DisableTrigger writes the opposite values for the last three.
void CameraModuleAP1302::EnableTrigger() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "EnableTrigger"
                                            << "\n";
    SetTriggerModeForSource(m_triggerSource);
    set_Trigger_ctrl_GPIO_SEL(m_ispSensor, kTriggerGpioInput);
    set_Trigger_ctrl_SYNC_MODE(m_ispSensor, 0);
    set_TRIGGER_CTRL2_bit1(m_ispSensor, false);
    set_TRIGGER_STALLING_TH(m_ispSensor, 0);
}

void CameraModuleAP1302::DisableTrigger() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "DisableTrigger"
                                            << "\n";
    // Turning the mode off first stops triggering before the sync, CTRL2 and stalling settings are
    // changed back.
    set_Trigger_ctrl_MODE(m_ispSensor, kTriggerModeOff);
    set_Trigger_ctrl_SYNC_MODE(m_ispSensor, 1);
    set_TRIGGER_CTRL2_bit1(m_ispSensor, true);
    set_TRIGGER_STALLING_TH(m_ispSensor, kStallingThresholdDisarmed);
}

// The base must be written before the window access, or the read and write would reach whatever
// register the window mapped before. The read-modify-write keeps every other bit of the register.
void CameraModuleAP1302::ClearAdvancedRegisterBit10() {
    set_ADVANCED_BASE(m_ispSensor, kAdvancedTriggerRegister);
    BusDevice& bus = m_ispSensor.GetBusDevice();
    std::uint32_t value = 0;
    bus.Read32(kAdvancedWindow, &value);
    bus.Write32(kAdvancedWindow, value & ~kAdvancedBit10);
}

bool CameraModuleAP1302::AcquisitionStart() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "AcquisitionStart"
                                            << "\n";
    // The arming steps run before streaming is switched on, and AcquisitionStop switches streaming
    // off before disarming; with the trigger disabled, only streaming and m_acquisitionActive
    // change.
    if (m_triggerEnabled) {
        ClearAdvancedRegisterBit10();
        EnableTrigger();
        // Sensor register bit 2 is cleared only for the line source, and AcquisitionStop sets it
        // again for the same source.
        if (m_triggerSource == kSourceLine)
            ClearSensorRegisterBit2();
    }
    SetStreaming(true);
    m_acquisitionActive = true;
    // Always reports success; failures in the register writes are not checked here.
    return true;
}

void CameraModuleAP1302::AcquisitionStop() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "AcquisitionStop"
                                            << "\n";
    SetStreaming(false);
    m_acquisitionActive = false;
    // The disarm steps follow m_triggerEnabled and m_triggerSource as they are at stop time, not
    // as they were at start.
    if (m_triggerEnabled) {
        DisableTrigger();
        if (m_triggerSource == kSourceLine)
            SetSensorRegisterBit2();
    }
}
