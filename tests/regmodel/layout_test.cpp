// The register space the consumer sees: root map placement and image sizes,
// the values at open, the bootstrap registers and the model's construction.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "camera/regmodel/RegisterMap.h"

namespace {

// One root map entry: its start address and the byte size of its node's image.
struct Placement {
    std::uint32_t address;
    std::uint32_t size;
};

// Every entry of the root map, in address order, with its image size.
const Placement kRootLayout[] = {
    {0x00000000, 0x210}, {0x10000004, 4},   {0x10000008, 4},   {0x10000018, 4},   {0x10000024, 4},   {0x10000030, 4},
    {0x1000003C, 4},     {0x10000048, 4},   {0x10000050, 4},   {0x10000058, 236}, {0x10000144, 256}, {0x10000244, 4},
    {0x10000250, 4},     {0x10000260, 4},   {0x10000264, 4},   {0x1000026C, 4},   {0x10000270, 4},   {0x10000278, 4},
    {0x1000027C, 4},     {0x10000284, 4},   {0x10000288, 4},   {0x10000290, 4},   {0x10000294, 4},   {0x1000029C, 4},
    {0x100002A0, 4},     {0x100002A4, 4},   {0x100002A8, 4},   {0x100002B4, 4},   {0x100002C0, 4},   {0x100002CC, 4},
    {0x100002D8, 4},     {0x100002E4, 4},   {0x100002F0, 4},   {0x100002FC, 4},   {0x10000308, 4},   {0x10000314, 4},
    {0x10000320, 4},     {0x1000032C, 4},   {0x10000338, 4},   {0x10000344, 4},   {0x10000350, 4},   {0x1000035C, 4},
    {0x10000368, 4},     {0x10000374, 4},   {0x10000380, 4},   {0x1000038C, 4},   {0x10000398, 4},   {0x100003A4, 4},
    {0x100003BC, 4},     {0x100003D4, 4},   {0x100003EC, 4},   {0x10000404, 4},   {0x1000041C, 4},   {0x10000434, 4},
    {0x1000044C, 4},     {0x10000464, 4},   {0x1000047C, 132}, {0x10000500, 132}, {0x10000584, 16},  {0x10000594, 16},
    {0x100005A4, 132},   {0x10000628, 132}, {0x100006AC, 16},  {0x100006BC, 4},   {0x100006C0, 16},  {0x100006D0, 4},
    {0x100006D4, 16},    {0x100006E4, 132}, {0x10000768, 16},  {0x10000778, 132}, {0x100007FC, 16},  {0x1000080C, 132},
    {0x10000890, 16},    {0x100008A0, 16},  {0x100008B0, 16},  {0x100008C0, 16},  {0x100008D0, 16},  {0x100008E0, 16},
    {0x100008F0, 16},    {0x10000900, 132}, {0x10000984, 132}, {0x10000A08, 132}, {0x10000A8C, 132}, {0x10000B10, 132},
    {0x10000B94, 132},   {0x10000C18, 132}, {0x10000C9C, 132}, {0x10000D20, 132}, {0x10000DA4, 132}, {0x10000E28, 132},
    {0x10000EAC, 16},    {0x10000EBC, 132}, {0x10000F40, 132}, {0x10000FC4, 132}, {0x10001048, 132}, {0x100010CC, 132},
    {0x10001150, 132},   {0x100011D4, 132}, {0x10001258, 132}, {0x100012DC, 132}, {0x10001360, 132}, {0x100013E4, 132},
    {0x10001468, 132},   {0x100014EC, 132}, {0x10001570, 132}, {0x100015F4, 132}, {0x10001678, 132}, {0x100016FC, 132},
    {0x10001780, 132},   {0x10001804, 16},  {0x10001814, 16},  {0x10001824, 132}, {0x100018A8, 132}, {0x1000192C, 4},
    {0x10001930, 4},     {0x10001934, 4},   {0x10001938, 4},   {0x1000193C, 4},   {0x1000195C, 4},   {0x10001960, 4},
    {0x10001964, 4},     {0x10001968, 4},   {0x1000196C, 4},   {0x10001970, 4},   {0x10001974, 4},   {0x10001978, 4},
    {0xFFFFFFF0, 4},
};

// The root map spans 0xFFFFFFFC bytes and is the same object the model returns as its root
// register.
TEST(RegisterModelLayout, RootMapPlacesEveryRegisterWithItsImageSize) {
    ModelFixture f;
    auto* root = dynamic_cast<RegisterMap*>(&f.Root());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetSize(), 0xFFFFFFFCu);
    EXPECT_EQ(f.model->GetRootRegister(), root);

    std::vector<Placement> found;
    // Find can return the next entry above the address, so stepping to each entry's end visits
    // every entry once and jumps the gaps. A null result ends the walk. The 64-bit address keeps
    // offset plus size from wrapping at the top entry, 0xFFFFFFF0 + 4.
    for (std::uint64_t address = 0; address < root->GetSize();) {
        const RegisterMapEntry* entry = root->Find(static_cast<std::uint32_t>(address));
        if (entry == nullptr) {
            break;
        }
        found.push_back({entry->offset, entry->node->GetSize()});
        address = static_cast<std::uint64_t>(entry->offset) + entry->node->GetSize();
    }
    // The entry counts must match before the per-entry checks, so a missing or extra node fails
    // here instead of misaligning every later comparison.
    ASSERT_EQ(found.size(), std::size(kRootLayout));
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].address, kRootLayout[i].address) << "entry " << i;
        EXPECT_EQ(found[i].size, kRootLayout[i].size) << Hex(kRootLayout[i].address);
    }
}

// Numeric headers sit below each value: the minimum at -12, the maximum at -8 and the increment at
// -4. Enumeration entry availability sits at -128 + 4 * index. Commands read 0, and the gap at
// 0x20000000 reads 0 without error.
TEST(RegisterModelLayout, ValuesAtOpen) {
    struct Case {
        std::uint32_t address;
        std::uint32_t value;
        const char* what;
    };
    const Case cases[] = {
        {0x10000004, 3, "PixelSize Bpp16"},
        {0x10000008, 255, "PixelDynamicRangeMax"},
        {0x10000018, 1, "DeviceRegistersStreamingStart available"},
        {0x10000024, 0, "DeviceRegistersStreamingEnd available"},
        {0x10000030, 1, "AcquisitionStart available"},
        {0x1000003C, 1, "AcquisitionStop available"},
        {0x10000048, 1, "abort available"},
        {0x10000050, 2592, "WidthMax"},
        {0x10000260, 0, "factory command 1 available"},
        {0x100002A4, 2592 * 1944 * 2, "PayloadSize"},
        {0x100002A8, 0, "PixelFormat locked"},
        {0x100002B4, 0, "ExposureTime locked"},
        {0x100002CC, 1, "Gamma locked (sRGB)"},
        {0x10000314, 0, "OffsetX locked"},
        {0x1000035C, 0, "TriggerMode FrameStart locked"},
        {0x10000398, 0, "TLParamsLocked locked"},
        {reg::kPixelFormat, reg::kUyvy, "PixelFormat"},
        {reg::kPixelFormat - 128 + 4 * 6, 1, "PixelFormat entry 6 available"},
        {reg::kPixelFormat - 128, 0, "PixelFormat entry 0 not available"},
        {reg::kExposureAuto, 1, "ExposureAuto"},
        {reg::kExposureTime, 10000, "ExposureTime"},
        {reg::kExposureTime - 12, 43, "ExposureTime minimum"},
        {reg::kExposureTime - 8, 1400000, "ExposureTime maximum"},
        {reg::kGain, 256, "Gain"},
        {reg::kGain - 8, 12800, "Gain maximum"},
        {reg::kFrameRate, 2558, "AcquisitionFrameRate"},
        {reg::kGamma, 100, "Gamma"},
        {reg::kContrastMode, 1, "HvkContrastMode"},
        {reg::kAutoFunctionProfile, 1, "AutoFunctionProfile"},
        {reg::kRatioBlue, 4096, "BalanceRatio Blue"},
        {reg::kWidth, 2592, "Width"},
        {reg::kWidth - 12, 96, "Width minimum"},
        {reg::kWidth - 4, 8, "Width increment"},
        {reg::kHeight, 1944, "Height"},
        {reg::kHeight - 12, 104, "Height minimum"},
        {reg::kOffsetX, 0, "OffsetX"},
        {reg::kOffsetX - 8, 0, "OffsetX maximum"},
        {reg::TriggerMode(reg::kFrameStart), 0, "TriggerMode"},
        {reg::TriggerSource(reg::kFrameStart), 1, "TriggerSource Line1"},
        {reg::TriggerActivation(reg::kFrameStart), 3, "TriggerActivation LevelHigh"},
        {reg::kNumericWithoutFeature, 10000000, "register without feature"},
        {reg::kPeriodicDelay - 12, static_cast<std::uint32_t>(-1000000000), "periodic delay minimum"},
        {reg::kTlParamsLocked, 0, "TLParamsLocked"},
        {reg::kAcquisitionStart, 0, "AcquisitionStart reads 0"},
        {reg::kDeviceReset, 0, "DeviceReset reads 0"},
        {0x10001964, 0, "factory command without access reads 0"},
        {0x20000000, 0, "gap"},
    };
    // The payload 2592 * 1944 * 2 = 10077696 matches the SetPayloadSize step of kDefaults, and
    // frame rate 2558 matches SetAcquisitionFrameRate(255.8). None of these reads may call the
    // camera or the grabber.
    ModelFixture f;
    for (const Case& c : cases) {
        EXPECT_EQ(f.Read32(c.address), c.value) << c.what;
    }
    EXPECT_TRUE(f.Take().empty());
}

// ---- bootstrap registers ----

struct Bootstrap : ::testing::Test {
    ModelFixture f;
    // Raw read through the root map that returns its status word, used for lengths other than 4.
    std::uint16_t Read(std::uint32_t address, void* data, std::uint32_t length) {
        return f.Root().Read(address, data, length);
    }
};

// Texts come from the bootstrap space on each read, so later PutText calls show at once. The
// serial field drops a leading "SN:", and "0815", which has no such prefix, passes unchanged.
TEST_F(Bootstrap, TextsComeFromTheModuleAtEveryRead) {
    const std::string name64(64, 'M');
    f.bootstrap->PutText(0x0004, name64);
    f.bootstrap->PutText(0x0044, "Brixmo");
    f.bootstrap->PutText(0x0144, "SN:ABC:123");
    EXPECT_EQ(f.ReadText(0x0004, 64), name64);  // all 64 characters, terminated
    EXPECT_EQ(f.ReadText(0x0044, 64), "Brixmo");
    EXPECT_EQ(f.ReadText(0x0144, 64), "ABC:123");
    f.bootstrap->PutText(0x0144, "0815");
    EXPECT_EQ(f.ReadText(0x0144, 64), "0815");
    f.bootstrap->PutText(0x0044, "Other");
    EXPECT_EQ(f.ReadText(0x0044, 64), "Other");
}

// The 64-bit capability at 0x01C4 reads whole. The register at 0x01E0 shows only its low half
// through a 32-bit read, and 0x01F8 reads 0 although the space holds all ones there.
TEST_F(Bootstrap, NumbersAndTheirWrites) {
    f.bootstrap->Put32(0x0000, 0x00010002);
    f.bootstrap->Put64(0x01C4, 0x0123456789ABCDEFull);
    f.bootstrap->Put64(0x01E0, 0xAAAAAAAA12345678ull);
    f.bootstrap->Put64(0x01F8, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(f.Read32(0x0000), 0x00010002u);
    std::uint64_t capability = 0;
    ASSERT_EQ(Read(0x01C4, &capability, 8), 0);
    EXPECT_EQ(capability, 0x0123456789ABCDEFull);
    EXPECT_EQ(f.Read32(0x01E0), 0x12345678u);  // the low half
    EXPECT_EQ(f.Read32(0x01F8), 0u);           // the latch is not read

    // A 32-bit write to 0x01E0 becomes one 8-byte device write with the upper half zeroed, while
    // 0x01F8 is written as 4 bytes.
    f.Take();
    f.Set(0x01E0, 0xCAFEF00D);
    EXPECT_EQ(f.bootstrap->Get64(0x01E0), 0x00000000CAFEF00Dull);
    f.Set(0x01F8, 7);
    EXPECT_EQ(f.bootstrap->Get32(0x01F8), 7u);
    EXPECT_EQ(f.Take(), (CallLog{"abrm.write(0x000001E0,8)", "abrm.write(0x000001F8,4)"}));
}

// Writing "right" plus its terminator, 6 bytes, issues a single 64-byte device write of the whole
// field.
TEST_F(Bootstrap, UserDefinedNameIsWrittenAsOneTextField) {
    f.bootstrap->PutText(0x0184, "left");
    const char name[] = "right";
    ASSERT_EQ(f.Root().Write(0x0184, name, sizeof name), 0);
    EXPECT_EQ(f.ReadText(0x0184, 64), "right");
    EXPECT_EQ(f.Take(), CallLog{"abrm.write(0x00000184,64)"});
    // A partial write changes only the addressed characters.
    ASSERT_EQ(f.Root().Write(0x0184, "b", 1), 0);
    EXPECT_EQ(f.ReadText(0x0184, 64), "bight");
}

// Unmapped bootstrap offsets give 0x8003 for reads and writes alike, and a read that crosses into
// a gap fails as a whole. Writes to mapped read-only registers give 0x8004, and none of these
// reaches the device.
TEST_F(Bootstrap, GapsAndReadOnlyRegistersAreErrors) {
    std::uint8_t data[8];
    EXPECT_EQ(Read(0x0084, data, 4), 0x8003);  // Family Name
    EXPECT_EQ(Read(0x01D0, data, 4), 0x8003);  // Manifest Table Address
    EXPECT_EQ(Read(0x0204, data, 4), 0x8003);
    EXPECT_EQ(Read(0x01CC, data, 8), 0x8003);  // runs into the gap behind it
    EXPECT_EQ(f.Write32(0x0000, 1), 0x8004);
    EXPECT_EQ(f.Write32(0x0144, 1), 0x8004);
    EXPECT_EQ(f.Write32(0x01EC, 1), 0x8003);
    EXPECT_TRUE(f.Take().empty());
}

// Each read goes to the bootstrap space, so a changed value is seen without reopening.
TEST_F(Bootstrap, NothingIsCached) {
    f.bootstrap->Put32(0x01CC, 100);
    EXPECT_EQ(f.Read32(0x01CC), 100u);
    f.bootstrap->Put32(0x01CC, 200);
    EXPECT_EQ(f.Read32(0x01CC), 200u);
}

// ---- construction ----

TEST(RegisterModelConstruction, NeedsARuntimeWithACameraModule) {
    // A null runtime throws first, and then a runtime with no camera module set.
    try {
        RegisterModel model(nullptr);
        FAIL() << "built without runtime";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "runtimeMCM is nullptr");
    }
    // The runtime is built from the board's files without a camera module, so construction must
    // fail.
    Board board;
    RuntimeMCM runtime(board.files);
    try {
        RegisterModel model(&runtime);
        FAIL() << "built without camera module";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "m_pCameraModule is null");
    }
}

// The camera's GetAbrmDevice throws, and the exception leaves the RegisterModel constructor.
TEST(RegisterModelConstruction, AFailingBootstrapDeviceFailsTheConstruction) {
    CallLog log;
    auto space = std::make_shared<BootstrapSpace>();
    FakeCamera camera(log, space);
    camera.failing = {"GetAbrmDevice"};
    Board board;
    RuntimeMCM runtime(board.files);
    runtime.SetCameraModule(&camera);
    EXPECT_THROW(RegisterModel model(&runtime), std::runtime_error);
}

// Factory access is decided from FACTORY_ACCESS when the model is built. The variable is therefore
// set only around Open and unset before the checks that follow.
TEST(RegisterModelConstruction, FactoryAccessIsReadAtEveryConstruction) {
    ModelFixture f;
    EXPECT_EQ(f.Read32(0x10000260), 0u);
    EXPECT_EQ(f.Write32(0x1000196C, 1), 0);  // not implemented: swallowed by the root map
    EXPECT_TRUE(f.Take().empty());

    setenv("FACTORY_ACCESS", XOLM_FACTORY_ACCESS_CODE, 1);
    f.Open();
    unsetenv("FACTORY_ACCESS");
    // The status registers from 0x10000260 to 0x100002A0 come in pairs 0xC apart, and with access
    // granted both words of each pair read 1.
    for (std::uint32_t status = 0x10000260; status <= 0x100002A0; status += 0xC) {
        EXPECT_EQ(f.Read32(status), 1u) << Hex(status);
        EXPECT_EQ(f.Read32(status + 4), 1u) << Hex(status + 4);
    }
    // Only this command produces a camera call, TriggerSoftware(3). The five other writes log no
    // call.
    f.Set(0x1000196C, 0);  // any value triggers
    for (std::uint32_t command : {0x10001964u, 0x10001968u, 0x10001970u, 0x10001974u, 0x10001978u}) {
        f.Set(command, 1);
    }
    EXPECT_EQ(f.Take(), CallLog{"camera.TriggerSoftware(3)"});

    // A wrong code at the next Open withdraws access again.
    setenv("FACTORY_ACCESS", "wrong", 1);
    f.Open();
    unsetenv("FACTORY_ACCESS");
    EXPECT_EQ(f.Read32(0x1000029C), 0u);
}

}  // namespace
