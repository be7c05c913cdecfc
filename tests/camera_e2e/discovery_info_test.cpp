// Device info records built from discovery records, their merge into the device
// list, and the capture failure report.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/DeviceInfoMCM.h"
#include "camera/V4lXFailure.h"
#include "capi/LastError.h"
#include "gentl/GenTLPrivate.h"

namespace {

V4lX::DeviceDiscoveryInfo Discovery(const std::string& serial, const std::string& userName = "") {
    V4lX::DeviceDiscoveryInfo info;
    info.gencpVersion = 0x00010002;
    info.manufacturerName = "Trelk";
    info.modelName = "Brixmo";
    info.familyName = "XOLM";
    info.deviceVersion = "1.0";
    info.manufacturerInfo = "Simulated camera module";
    info.serialNumber = serial;
    info.userDefinedName = userName;
    info.devicePath = "/dev/video3";
    return info;
}

// Reads a string info through GetInfo, or GetPrivateInfo when isPrivate is set, into a zeroed
// 512-byte buffer. A failing status or a non-string type is recorded as a test failure, but the
// text is still returned, so unwritten output comes back empty.
std::string StringInfo(const IEnumerationInfo& record, uint32_t command, bool isPrivate = false) {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    char text[512] = {};
    size_t size = sizeof text;
    const GC_ERROR status =
        isPrivate ? record.GetPrivateInfo(command, &type, text, &size) : record.GetInfo(command, &type, text, &size);
    EXPECT_EQ(status, GC_ERR_SUCCESS) << command;
    EXPECT_EQ(type, INFO_DATATYPE_STRING) << command;
    return text;
}

// One serial and user-name pair, with the ID, display name and serial number the record is
// expected to report for it.
struct NameCase {
    const char* serial;
    const char* userName;
    const char* id;
    const char* displayName;
    const char* serialShown;
};

class DeviceInfoNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceInfoNames, IdDisplayNameAndSerialNumber) {
    const NameCase& c = GetParam();
    const CDeviceInfoMCM record(Discovery(c.serial, c.userName));
    EXPECT_STREQ(record.GetID(), c.id);
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_ID), c.id);
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_DISPLAYNAME), c.displayName);
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_SERIAL_NUMBER), c.serialShown);
    EXPECT_EQ(StringInfo(record, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true), c.serialShown);
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_USER_DEFINED_NAME), c.userName);
}

// The family prefix "XOLM:" is stripped only at the start of the serial, so "XOLM:42:7" shows
// "42:7" and "XOLM:" alone shows the same empty serial as "". A user name of only blanks falls
// back to the model in the display name. A non-blank one is kept as given, trailing spaces
// included, before " (S1)". The ID never takes the user name.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceInfoNames,
                         ::testing::Values(NameCase{"SIM00001", "", "Trelk:Brixmo (SIM00001)", "Brixmo (SIM00001)",
                                                    "SIM00001"},
                                           NameCase{"XOLM:42:7", "", "Trelk:Brixmo (42:7)", "Brixmo (42:7)", "42:7"},
                                           NameCase{"XOLM:", "", "Trelk:Brixmo ()", "Brixmo ()", ""},
                                           NameCase{"", "", "Trelk:Brixmo ()", "Brixmo ()", ""},
                                           NameCase{"S1", " \t ", "Trelk:Brixmo (S1)", "Brixmo (S1)", "S1"},
                                           NameCase{"S1", "left cam  ", "Trelk:Brixmo (S1)", "left cam   (S1)", "S1"}));

// These values do not follow the discovery record. The version reads "Unknown" although
// deviceVersion is "1.0", and the TL type is always "Custom". The product is put together from the
// vendor, the family and "MIPI", and the manufacturer private info comes from manufacturerInfo.
TEST(DeviceInfo, FixedValuesAndClone) {
    const CDeviceInfoMCM record(Discovery("S1"));
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_VENDOR), "Trelk");
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_MODEL), "Brixmo");
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_TLTYPE), "Custom");
    EXPECT_EQ(StringInfo(record, DEVICE_INFO_VERSION), "Unknown");
    EXPECT_EQ(StringInfo(record, DEVICE_PRIVATE_INFO_VERSION, true), "Unknown");
    EXPECT_EQ(StringInfo(record, DEVICE_PRIVATE_INFO_PRODUCT, true), "Trelk XOLM MIPI");
    EXPECT_EQ(StringInfo(record, DEVICE_PRIVATE_INFO_MANUFACTURER, true), "Simulated camera module");

    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    int32_t value = -1;
    size_t size = sizeof value;
    // A record built from discovery alone reports its access status as unknown.
    ASSERT_EQ(record.GetInfo(DEVICE_INFO_ACCESS_STATUS, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, DEVICE_ACCESS_STATUS_UNKNOWN);
    size = sizeof value;
    ASSERT_EQ(record.GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 5);

    // Clone returns a pointer of the base type; the cast checks that the copy keeps the
    // CDeviceInfoMCM type and with it the discovery record.
    const auto clone = boost::dynamic_pointer_cast<CDeviceInfoMCM>(record.Clone());
    ASSERT_TRUE(clone);
    EXPECT_STREQ(clone->GetID(), record.GetID());
    EXPECT_EQ(StringInfo(*clone, DEVICE_INFO_DISPLAYNAME), "Brixmo (S1)");
    // The clone shares the discovery record that the open of the camera uses.
    EXPECT_EQ(&clone->GetDiscoveryInfo(), &record.GetDiscoveryInfo());
    EXPECT_EQ(clone->GetDiscoveryInfo().devicePath, "/dev/video3");
    EXPECT_EQ(clone->GetDiscoveryInfo().gencpVersion, 0x00010002u);
}

// A null report adds nothing. A report whose ID matches an entry is merged into it instead of
// being appended: "XOLM:S1" strips to the serial S1, so it lands on the first entry. A new entry
// starts with isNew set and seen clear, and a later report with the same ID sets seen on it. That
// is why S2, reported once, stays unseen.
TEST(EnumCollector, MergesReportsByIdAndKeepsKnownRecords) {
    std::vector<DeviceEntry> devices;
    EnumCollector collector(&devices);
    collector.OnDevice(nullptr);
    EXPECT_TRUE(devices.empty());

    const auto report = [&](const V4lX::DeviceDiscoveryInfo& info) { collector.OnDevice(&info); };
    report(Discovery("S1", "front"));
    report(Discovery("S2"));
    report(Discovery("XOLM:S1", "renamed"));  // same ID as the first
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_STREQ(devices[0].info->GetID(), "Trelk:Brixmo (S1)");
    EXPECT_TRUE(devices[0].isNew);
    EXPECT_TRUE(devices[0].seen);
    EXPECT_FALSE(devices[1].seen);
    // The entry keeps the record of the first report.
    EXPECT_EQ(StringInfo(*devices[0].info, DEVICE_INFO_DISPLAYNAME), "front (S1)");
    EXPECT_TRUE(boost::dynamic_pointer_cast<CDeviceInfoMCM>(devices[0].info));
}

struct FailureCase {
    uint32_t status;
    GC_ERROR code;
    const char* message;
};

// The reported failure is stored as the last error; resetting it after each case keeps one case's
// record out of the next.
class CaptureFailureReport : public ::testing::TestWithParam<FailureCase> {
protected:
    void TearDown() override { ResetLastError(); }
};

// ReportV4lXFailure maps the status, stores the code and the message with the status in lowercase
// hex, and returns GC_ERR_XOLM_LAST_ERROR_RECORDED. GetLastErrorImpl then reads the stored pair
// back. For example, status 17 is written as "0x11".
TEST_P(CaptureFailureReport, RecordsMappedCodeAndMessage) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(MapV4lXError(c.status), c.code);
    EXPECT_EQ(ReportV4lXFailure("Failed to open the V4L device", c.status), GC_ERR_XOLM_LAST_ERROR_RECORDED);
    GC_ERROR code = 0;
    char text[256] = {};
    size_t size = sizeof text;
    ASSERT_EQ(GetLastErrorImpl(&code, text, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, c.code);
    EXPECT_STREQ(text, c.message);
}

// Status 5 maps to a timeout, and 6 and 7 map to not available. Every other status tried,
// including 0 and the largest 32-bit value, maps to the generic error, and the message still
// carries the raw status.
INSTANTIATE_TEST_SUITE_P(
    Statuses, CaptureFailureReport,
    ::testing::Values(
        FailureCase{4, GC_ERR_ERROR, "Failed to open the V4L device (V4lXApi call failed with error code 0x4)"},
        FailureCase{17, GC_ERR_ERROR, "Failed to open the V4L device (V4lXApi call failed with error code 0x11)"},
        FailureCase{5, GC_ERR_TIMEOUT, "Failed to open the V4L device (V4lXApi call failed with error code 0x5)"},
        FailureCase{6, GC_ERR_NOT_AVAILABLE, "Failed to open the V4L device (V4lXApi call failed with error code 0x6)"},
        FailureCase{7, GC_ERR_NOT_AVAILABLE, "Failed to open the V4L device (V4lXApi call failed with error code 0x7)"},
        FailureCase{0, GC_ERR_ERROR, "Failed to open the V4L device (V4lXApi call failed with error code 0x0)"},
        FailureCase{0xFFFFFFFFu, GC_ERR_ERROR,
                    "Failed to open the V4L device (V4lXApi call failed with error code 0xffffffff)"}));

}  // namespace
