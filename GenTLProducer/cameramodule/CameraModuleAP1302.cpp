/*
 * Builds the AP1302 camera module on a shared McmDevice and handles its lifetime, reset and event
 * callback. The constructor takes the ISP's I2C device from the McmDevice, and later calls reach
 * the microcontroller through the same shared pointer. The destructor undoes an active test
 * pattern. DeviceReset reports through whichever callback is registered at that moment.
 */
#include "cameramodule/CameraModuleAP1302.h"

#include <stdexcept>
#include <utility>

#include "mcm/LogStream.h"

namespace {

constexpr std::uint16_t kIspSlaveAddress = 0x3C;

// A null McmDevice throws std::runtime_error before any bus device is created.
BusDevice IspBusDevice(const std::shared_ptr<McmDevice>& mcmDevice) {
    if (!mcmDevice) {
        throw std::runtime_error("McmDevice no longer exists.");
    }
    return mcmDevice->CreateI2cDevice(kIspSlaveAddress);
}

}  // namespace

// IspBusDevice can use m_mcmDevice only because members are initialised in declaration order and
// m_mcmDevice is declared before m_ispSensor; swapping the declarations would make it read
// m_mcmDevice before it is set.
CameraModuleAP1302::CameraModuleAP1302(std::shared_ptr<McmDevice> mcmDevice,
                                       const mcm::CsiConfiguration& csiConfiguration)
    : m_mcmDevice(std::move(mcmDevice)), m_ispSensor(IspBusDevice(m_mcmDevice)), m_csiConfiguration(csiConfiguration) {}

CameraModuleAP1302::~CameraModuleAP1302() {
    // Both handlers log and swallow the exception, because an exception leaving a destructor would
    // end the program.
    try {
        RestoreTestPatternSavedRegs();
    } catch (const std::exception& e) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                           << "~CameraModuleAP1302"
                                           << " " << e.what() << std::endl;
    } catch (...) {
        MCM_LOG(kMcmCatGeneral, kMcmError) << "ERROR: "
                                           << "~CameraModuleAP1302"
                                           << " unknown exception" << std::endl;
    }
}

BusDevice CameraModuleAP1302::GetAbrmDevice() {
    AbrmDevice abrm = m_mcmDevice->CreateAbrmDevice();
    return BusDevice(std::move(abrm));
}

std::string CameraModuleAP1302::GetMcmFirmwareVersion() {
    return m_mcmDevice->GetFirmwareVersion();
}

std::int64_t CameraModuleAP1302::ReservedGet() {
    return 0;
}

void CameraModuleAP1302::DeviceReset() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "DeviceReset" << std::endl;
    m_mcmDevice->Reset();
    // Without a registered callback the reset happens with no notification.
    if (m_pModuleEvent != nullptr) {
        m_pModuleEvent->OnModuleEvent();
    }
}

void CameraModuleAP1302::RegisterCallback(IModuleEvent* callback) {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "RegisterCallback" << std::endl;
    // Replaces any earlier callback; the object does not own it, so it has to be unregistered
    // before it is destroyed.
    m_pModuleEvent = callback;
}

void CameraModuleAP1302::UnregisterCallback() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "UnregisterCallback" << std::endl;
    m_pModuleEvent = nullptr;
}
