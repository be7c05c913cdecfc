// Bringing the ISP from power-on to a configured, stalled state.
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "ap1302regs/Ap1302Registers.h"
#include "cameramodule/CameraModuleAP1302.h"
#include "cameramodule/IspFirmware.h"
#include "cameramodule/IspStartupValues.h"
#include "cameramodule/IspWaitLimits.h"
#include "mcm/LogStream.h"

namespace {

constexpr int kStallModeOnStartup = 1;
constexpr int kAeCtrlAutoExposureAndGain = 652;
constexpr int kAwbModeAuto = 15;
constexpr std::chrono::milliseconds kResetPollInterval(10);

void CheckSensorSize(const char* name, std::uint32_t expected, int value) {
    if (static_cast<std::uint32_t>(value) != expected) {
        MCM_LOG(kMcmCatCameraModule, kMcmInfo)
            << "INFO: "
            << "IspInitialize"
            << " unexpected value for " << name << ", expected " << expected << ", got " << value << std::endl;
    }
}

// A module coming back from its reset refuses transfers for a while. Reads the
// ISP's chip version every 10 ms until a read is carried; once the module has
// stayed silent past the limit (IspWaitLimits::moduleReset), throws with the
// last refusal.
void WaitForModuleAfterReset(IspSensor& isp) {
    const std::chrono::nanoseconds limit = GetIspWaitLimits().moduleReset;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        try {
            static_cast<void>(get_CHIP_VERSION_REG(isp));
            return;
        } catch (const std::runtime_error& refused) {
            if (std::chrono::steady_clock::now() - start > limit) {
                std::ostringstream text;
                text << "Camera module did not answer within " << std::chrono::duration<double>(limit).count()
                     << " s of its reset: " << refused.what();
                throw std::runtime_error(text.str());
            }
        }
        std::this_thread::sleep_for(kResetPollInterval);
    }
}

// An ISP left part-way through a boot by an earlier open (a failed or interrupted
// upload) refuses bootdata until it is reset, and nothing else can reset it while
// the camera cannot be opened. The module's reset brings the ISP back to
// power-on; once the module answers again the upload runs once more, and what
// that one throws fails the open.
void LoadFirmwareResettingOnce(McmDevice& mcmDevice, IspSensor& isp, const mcm::CsiConfiguration& csi) {
    try {
        IspFirmware::loadIspFirmware(isp, csi);
        return;
    } catch (const IspFirmware::BootdataRefused& refused) {
        MCM_LOG(kMcmCatGeneral, kMcmWarning)
            << "WARNING: " << refused.what() << " -- resetting the camera module" << std::endl;
    }
    mcmDevice.Reset();
    WaitForModuleAfterReset(isp);
    IspFirmware::loadIspFirmware(isp, csi);
}

}  // namespace

void CameraModuleAP1302::Initialize() {
    LoadFirmwareResettingOnce(*m_mcmDevice, m_ispSensor, m_csiConfiguration);
    IspInitialize();
    ReadDefaultsFromIsp();
    m_acquisitionActive = false;
}

void CameraModuleAP1302::IspInitialize() {
    MCM_LOG(kMcmCatCameraModule, kMcmDebug) << "DEBUG: "
                                            << "IspInitialize" << std::endl;

    if (get_Sys_start_STALL_MODE(m_ispSensor) != kStallModeOnStartup) {
        // Read again for the line, whether or not the line is formed.
        const int stallMode = get_Sys_start_STALL_MODE(m_ispSensor);
        MCM_LOG(kMcmCatCameraModule, kMcmDebug)
            << "DEBUG: "
            << "Force stalling stream on startup. STALL_MODE=" << stallMode << std::endl;
        set_Sys_start_STALL_MODE(m_ispSensor, kStallModeOnStartup);
        SetStreaming(false);
    }
    SetStreaming(true);
    SetStreaming(false);
    DisableTrigger();

    const std::uint32_t laneCount = m_csiConfiguration.LaneCount;
    MCM_LOG(kMcmCatCameraModule, kMcmInfo) << "INFO: "
                                           << "Csi::LaneCount              " << laneCount << std::endl;
    if (McmLogEnabled(kMcmCatCameraModule, kMcmInfo)) {
        std::ostringstream assignment;
        const std::uint32_t lanes = laneCount < 4 ? laneCount : 4;
        for (std::uint32_t lane = 0; lane < lanes; ++lane) {
            assignment << static_cast<unsigned>(m_csiConfiguration.LaneAssignment[lane]) << " ";
        }
        MCM_LOG(kMcmCatCameraModule, kMcmInfo) << "INFO: "
                                               << "Csi::LaneAssignment         " << assignment.str() << std::endl;
    }

    m_physicalWidth = model::kIspPhysicalWidth;
    m_physicalHeight = model::kIspPhysicalHeight;

    set_PREVIEW_MAX_FPS(m_ispSensor, model::kIspPreviewMaxFps);
    if (model::kIspWritesHinfCtrl) {
        set_PREVIEW_HINF_CTRL(m_ispSensor, model::kIspPreviewHinfCtrl);
    }
    set_AE_CTRL(m_ispSensor, kAeCtrlAutoExposureAndGain);
    set_CTRL(m_ispSensor, 0);
    set_PREVIEW_SENSOR_MODE(m_ispSensor, model::kIspPreviewSensorMode);
    set_Lsc_ctrl_LUMA_MODE(m_ispSensor, 0);
    if (laneCount != 0) {
        set_Preview_hinf_ctrl_MIPI(m_ispSensor, static_cast<int>(laneCount));
    }

    const int widthPhy = get_SENSOR_WIDTH_PHY(m_ispSensor);
    const int heightPhy = get_SENSOR_HEIGHT_PHY(m_ispSensor);
    const int width = get_SENSOR_WIDTH(m_ispSensor);
    const int height = get_SENSOR_HEIGHT(m_ispSensor);
    CheckSensorSize("SENSOR_WIDTH_PHY", m_physicalWidth, widthPhy);
    CheckSensorSize("SENSOR_HEIGHT_PHY", m_physicalHeight, heightPhy);
    CheckSensorSize("SENSOR_WIDTH", m_physicalWidth, width);
    CheckSensorSize("SENSOR_HEIGHT", m_physicalHeight, height);
}

void CameraModuleAP1302::ReadDefaultsFromIsp() {
    m_frameRate = get_PREVIEW_MAX_FPS(m_ispSensor);
    m_balanceWhiteAuto = get_Awb_ctrl_MODE(m_ispSensor) == kAwbModeAuto;
}
