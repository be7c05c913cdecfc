// The camera producer's system, interface and device modules through the exported
// functions: the one interface, discovery of simulated cameras, and opening a
// camera with its failure reports.
#include <cstring>
#include <string>

#include "camera_e2e/E2eFixture.h"
#include "simcam/Ap1302Model.h"

namespace e2e {
namespace {

// Drives the camera producer's system, interface and device modules through the function table
// `g`, using the fixture's `system`, `iface` and `camera` members. The helpers wrap the device
// count, the device list update and text reads from a module port, and prefill their outputs with
// values no call should give, so a call that succeeds without writing its result still fails the
// checks. The device list changes only when `Update` is called, and a camera that is open stays
// listed until it is closed. `CameraOpenFailure` reuses these helpers and breaks the simulated
// camera in one way per case before opening it.
class ModuleTree : public CameraProducer {
protected:
    uint32_t DeviceCount() {
        // 99 matches none of the counts the tests expect (0, 1 or 2), so a count left unwritten
        // shows up as a failure.
        uint32_t count = 99;
        EXPECT_EQ(g.IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
        return count;
    }
    bool8_t Update() {
        // 7 is neither 0 nor 1, so an unwritten change flag fails both kinds of check; 100 is the
        // timeout handed to the update.
        bool8_t changed = 7;
        EXPECT_EQ(g.IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS);
        return changed;
    }
    // Reads `length` bytes into a zero-filled buffer and keeps them up to the first NUL. A
    // register value shorter than `length` therefore compares equal to its plain text, and a value
    // with no NUL keeps all `length` characters.
    std::string ReadText(void* port, uint64_t address, size_t length = 64) {
        std::string text(length, '\0');
        size_t size = length;
        EXPECT_EQ(g.GCReadPort(port, address, &text[0], &size), GC_ERR_SUCCESS);
        return text.c_str();
    }
};

TEST_F(ModuleTree, SystemListsTheOneInterfaceOnce) {
    ASSERT_EQ(g.TLOpen(&system), GC_ERR_SUCCESS);
    bool8_t changed = 7;
    ASSERT_EQ(g.TLUpdateInterfaceList(system, &changed, 100), GC_ERR_SUCCESS);
    // The first update finds the one interface in a list that was empty, so it reports a change;
    // the second finds the same list and reports none.
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(g.TLUpdateInterfaceList(system, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0);
    uint32_t count = 0;
    ASSERT_EQ(g.TLGetNumInterfaces(system, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    char id[128] = {};
    size_t size = sizeof id;
    ASSERT_EQ(g.TLGetInterfaceID(system, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, kInterfaceId);
    // Each text info value is read through `StringOf`, which receives the type, buffer and size
    // arguments that the GenTL call needs.
    EXPECT_EQ(StringOf([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return g.TLGetInterfaceInfo(system, kInterfaceId, INTERFACE_INFO_DISPLAYNAME, t, b, s);
              }),
              "MIPI CSI-2");
    EXPECT_EQ(StringOf([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return g.GCGetPortInfo(system, PORT_INFO_MODEL, t, b, s);
              }),
              "Brixmo");
    EXPECT_EQ(StringOf([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return g.GCGetPortInfo(system, PORT_INFO_PORTNAME, t, b, s);
              }),
              "TLPort");
    ASSERT_EQ(g.TLOpenInterface(system, kInterfaceId, &iface), GC_ERR_SUCCESS);
    EXPECT_EQ(StringOf([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return g.GCGetPortInfo(iface, PORT_INFO_MODEL, t, b, s);
              }),
              "XOLM");
}

TEST_F(ModuleTree, DiscoveryListsTheCameraWithItsIdentity) {
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    ASSERT_EQ(DeviceCount(), 1u);
    char id[256] = {};
    size_t size = sizeof id;
    ASSERT_EQ(g.IFGetDeviceID(iface, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, kCameraId);
    EXPECT_EQ(StringOf([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return g.IFGetDeviceInfo(iface, kCameraId, DEVICE_INFO_DISPLAYNAME, t, b, s);
              }),
              "Brixmo (SIM00001)");
    EXPECT_EQ(ReadText(iface, 0x380, 256), kCameraId);  // DeviceID of the selected device
    EXPECT_EQ(ReadText(iface, 0x550), "SIM00001");      // DeviceSerialNumber
}

TEST_F(ModuleTree, UpdatesReportCamerasComingAndGoing) {
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    // The camera was already discovered when the interface opened, so the first explicit update
    // finds nothing new.
    EXPECT_EQ(Update(), 0);
    AddSecondCamera();
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(DeviceCount(), 2u);
    EXPECT_EQ(Update(), 0);
    // Removing the second camera's node shows up at the next update as a change, and the count
    // drops back to 1.
    simcam::RemoveNode(kSecondCameraPath);
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(DeviceCount(), 1u);

    // A camera that goes away while open stays listed.
    void* device = nullptr;
    ASSERT_EQ(g.IFOpenDevice(iface, kCameraId, DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
    simcam::RemoveNode(kCameraPath);
    // The open camera is not dropped from the list while it is in use: the update reports no
    // change and the count stays 1. Only after `DevClose` does an update remove it, leaving 0.
    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(DeviceCount(), 1u);
    ASSERT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(DeviceCount(), 0u);
}

TEST_F(ModuleTree, NextUpdateClampsADeviceSelectorBeyondTheList) {
    AddSecondCamera();
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    ASSERT_EQ(DeviceCount(), 2u);
    // 5 lies beyond the two-entry list, and the write is still accepted. After the list shrinks to
    // one entry, the update resets the selector to 0, and the DeviceID register follows the
    // selector.
    const uint32_t beyond = 5;
    size_t size = sizeof beyond;
    ASSERT_EQ(g.GCWritePort(iface, 0x484, &beyond, &size), GC_ERR_SUCCESS);  // DeviceSelector
    simcam::RemoveNode(kSecondCameraPath);
    EXPECT_EQ(Update(), 1);
    uint32_t selector = 99;
    size = sizeof selector;
    ASSERT_EQ(g.GCReadPort(iface, 0x484, &selector, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(selector, 0u);
    EXPECT_EQ(ReadText(iface, 0x380, 256), kCameraId);
}

// A GenApi consumer reads a selector and the ID it selects from the module ports;
// both must agree right after the list update and right after the device opens.
TEST_F(ModuleTree, SelectorsAgreeWithTheIdsTheySelect) {
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    uint32_t selector = 99;
    size_t size = sizeof selector;
    ASSERT_EQ(g.GCReadPort(system, 0x8, &selector, &size), GC_ERR_SUCCESS);  // InterfaceSelector
    EXPECT_EQ(selector, 0u);
    EXPECT_EQ(ReadText(system, 0x740, 256), kInterfaceId);  // InterfaceID
    EXPECT_EQ(ReadText(system, 0x840, 256), "MIPI CSI-2");  // InterfaceDisplayName

    // Opening the device must leave its StreamSelector at 0, pointing at the ID "Stream0", as soon
    // as the open returns.
    void* device = nullptr;
    ASSERT_EQ(g.IFOpenDevice(iface, kCameraId, DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
    selector = 99;
    size = sizeof selector;
    ASSERT_EQ(g.GCReadPort(device, 0x0, &selector, &size), GC_ERR_SUCCESS);  // StreamSelector
    EXPECT_EQ(selector, 0u);
    EXPECT_EQ(ReadText(device, 0x8, 256), "Stream0");  // StreamID
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
}

TEST_F(ModuleTree, WithoutCamerasTheSelectedDeviceRegistersSayNone) {
    // With every simulated node removed before `TLOpen`, the interface starts with an empty list.
    // Each selected-device register then reads placeholder text; the serial number's placeholder
    // spells "Device" with a capital D, and the checks compare the text exactly.
    simcam::RemoveAllNodes();
    ASSERT_EQ(g.TLOpen(&system), GC_ERR_SUCCESS);
    ASSERT_EQ(g.TLOpenInterface(system, kInterfaceId, &iface), GC_ERR_SUCCESS);
    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(DeviceCount(), 0u);
    EXPECT_EQ(ReadText(iface, 0x380, 256), "No device selected");
    EXPECT_EQ(ReadText(iface, 0x488), "No device selected");
    EXPECT_EQ(ReadText(iface, 0x4C8), "No device selected");
    EXPECT_EQ(ReadText(iface, 0x550), "No Device selected");
}

TEST_F(ModuleTree, OtherModelsAreNotListed) {
    // The other model's deliverable has its own function table, so this test calls `GCInitLib` and
    // `GCCloseLib` on it itself. That producer does not count the fixture's Brixmo camera. It
    // counts the Plomvex camera added at /dev/video1, and its update accepts a null change flag.
    GenTLApi& plomvex = Plomvex();
    ASSERT_EQ(plomvex.GCInitLib(), GC_ERR_SUCCESS);
    void* plomvexSystem = nullptr;
    void* plomvexIface = nullptr;
    ASSERT_EQ(plomvex.TLOpen(&plomvexSystem), GC_ERR_SUCCESS);
    ASSERT_EQ(plomvex.TLOpenInterface(plomvexSystem, kInterfaceId, &plomvexIface), GC_ERR_SUCCESS);
    ASSERT_EQ(plomvex.IFUpdateDeviceList(plomvexIface, nullptr, 100), GC_ERR_SUCCESS);
    uint32_t count = 99;
    ASSERT_EQ(plomvex.IFGetNumDevices(plomvexIface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    simcam::AddCamera("Plomvex", "/dev/video1");
    ASSERT_EQ(plomvex.IFUpdateDeviceList(plomvexIface, nullptr, 100), GC_ERR_SUCCESS);
    ASSERT_EQ(plomvex.IFGetNumDevices(plomvexIface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(StringOf([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return plomvex.GCGetPortInfo(plomvexSystem, PORT_INFO_MODEL, t, b, s);
              }),
              "Plomvex");
    plomvex.GCCloseLib();
}

struct OpenFailure {
    const char* name;
    // Runs under the node's lock; it breaks one part of the camera after the interface has already
    // listed it.
    std::function<void(simcam::Node&)> arrange;  // applied after discovery
};

class CameraOpenFailure : public ModuleTree, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(CameraOpenFailure, RecordsTheCaptureStatusAndLeavesTheCameraClosed) {
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    // The config is copied before `arrange` changes it, so the second open can run against the
    // camera's original settings.
    simcam::NodeConfig saved;
    {
        auto lock = camera->Locked();
        saved = camera->config;
        GetParam().arrange(*camera);
    }
    void* device = nullptr;
    // Every cause fails the open with `kOwnRecord`, records the same V4L open error with code 0x4,
    // and leaves no descriptor open.
    EXPECT_EQ(g.IFOpenDevice(iface, kCameraId, DEVICE_ACCESS_CONTROL, &device), kOwnRecord);
    const LastError error = ReadLastError(g);
    EXPECT_EQ(error.code, GC_ERR_ERROR);
    EXPECT_EQ(error.text, "Failed to open the V4L device (V4lXApi call failed with error code 0x4)");
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);

    // Nothing of the failed open stays behind: once the camera is sound it opens.
    {
        auto lock = camera->Locked();
        // Restores the config, resets the node's faults to their defaults and sets the module
        // interface version to 2.0, which undoes the `ModuleInterface15` case. The open that
        // follows must succeed, which shows that the failed open left nothing behind.
        camera->config = saved;
        camera->faults = simcam::Faults();
        camera->mcm.SetInterfaceVersion(2, 0);
    }
    ASSERT_EQ(g.IFOpenDevice(iface, kCameraId, DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
    EXPECT_EQ(g.DevClose(device), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CameraOpenFailure,
    ::testing::Values(OpenFailure{"NoLaneSetting", [](simcam::Node& n) { n.config.laneCount = 0; }},
                      OpenFailure{"DriverVersion2", [](simcam::Node& n) { n.config.driverInterfaceVersion = 0x20000; }},
                      OpenFailure{"ModuleInterface15", [](simcam::Node& n) { n.mcm.SetInterfaceVersion(1, 5); }},
                      // Read as no limit: the firmware upload's blocks are longer than the channel carries.
                      OpenFailure{"WriteLimitUnreadable",
                                  [](simcam::Node& n) {
                                      // Only a transfer at offset 20 of the microcontroller block
                                      // fails with EIO; returning 0 lets every other transfer
                                      // through.
                                      n.faults.transferFault = [](const simcam::TransferLogEntry& t) {
                                          return t.address == simcam::Microcontroller::kBlock + 20 ? EIO : 0;
                                      };
                                  }},
                      OpenFailure{"MicrocontrollerSilent",
                                  [](simcam::Node& n) {
                                      // Every transfer fails with EIO, so the microcontroller
                                      // never answers.
                                      n.faults.transferFault = [](const simcam::TransferLogEntry&) { return EIO; };
                                  }},
                      // The failed upload leaves the ISP part-way through its boot.
                      OpenFailure{"FirmwareChecksum",
                                  [](simcam::Node& n) {
                                      // Sets the ISP model's fault counter to 1 for checksum
                                      // failures on uploads.
                                      dynamic_cast<simcam::Ap1302Model&>(n.mcm.Isp()).faults.checksumFailUploads = 1;
                                  }}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return info.param.name; });

TEST_F(ModuleTree, OpeningWithoutAccessIsRefusedBeforeTheCameraIsTouched) {
    ASSERT_NO_FATAL_FAILURE(OpenInterface());
    // The transfer log is emptied first, so an empty log after the refused open shows that no
    // transfer reached the camera. No descriptor is left open either.
    camera->ClearTransfers();
    void* device = nullptr;
    EXPECT_EQ(g.IFOpenDevice(iface, kCameraId, DEVICE_ACCESS_NONE, &device), GC_ERR_ACCESS_DENIED);
    EXPECT_TRUE(camera->Transfers().empty());
    EXPECT_EQ(simcam::OpenDescriptorCount(), 0u);
}

}  // namespace
}  // namespace e2e
