/*
 * These are the fakes and the fixture behind the register-model tests. The camera and grabber
 * fakes append each call, formatted with Num and Hex, to one shared log. BootstrapSpace is a 64
 * KiB byte array that the camera's bus device reaches and that tests seed with big-endian helpers.
 * Board creates scratch identification files. ModelFixture wires the fakes into the runtime before
 * Open builds and initialises a model, then moves the calls made while opening into openLog, so
 * each test starts with an empty log.
 */
#include "ModelFixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "camera/regmodel/RegisterStatus.h"
#include "mcm/BusDeviceImplementation.h"

std::string Num(double value) {
    char text[40];
    // The 40-byte buffer holds any %.13g result, sign and exponent included.
    std::snprintf(text, sizeof text, "%.13g", value);
    return text;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    // The result is zero-padded to eight uppercase digits, so 0x47C prints as "0x0000047C", which
    // is 10 characters plus the terminator in a 16-byte buffer.
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// ---- bootstrap space ----

int BootstrapSpace::write(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    if (log != nullptr) {
        // Only the address and byte count are logged, not the data: a 4-byte write at 0x10 logs
        // "abrm.write(0x00000010,4)".
        log->push_back("abrm.write(" + Hex(address) + "," + Num(static_cast<unsigned long>(length)) + ")");
    }
    for (std::size_t i = 0; i < length; ++i) {
        // The cast wraps addresses past 0xFFFF back to 0, keeping every index inside the 64 KiB
        // space.
        space[static_cast<std::uint16_t>(address + i)] = data[i];
    }
    return 0;
}

void BootstrapSpace::read(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = space[static_cast<std::uint16_t>(address + i)];
    }
}

void BootstrapSpace::Put32(std::uint16_t address, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: 0x12345678 is stored as 12 34 56 78.
        space[address + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

void BootstrapSpace::Put64(std::uint16_t address, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        space[address + i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
}

void BootstrapSpace::PutText(std::uint16_t address, const std::string& text) {
    for (std::size_t i = 0; i < 64; ++i) {
        // Always fills 64 bytes: shorter text is zero-padded, and longer text is cut at 64 bytes
        // with no terminator.
        space[address + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    }
}

std::uint64_t BootstrapSpace::Get64(std::uint16_t address) const {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | space[address + i];
    }
    return value;
}

std::uint32_t BootstrapSpace::Get32(std::uint16_t address) const {
    // Reads eight bytes and keeps the upper 32 bits, which come from the first four bytes at the
    // address.
    return static_cast<std::uint32_t>(Get64(address) >> 32);
}

// ---- camera ----

void FakeCamera::Log(const std::string& name, const std::string& args) {
    // The call is logged before the failing check, so an operation that throws still appears in
    // the log.
    log_.push_back("camera." + name + "(" + args + ")");
    for (const std::string& f : failing) {
        if (f == name) {
            throw std::runtime_error(name + " failed");
        }
    }
}

BusDevice FakeCamera::GetAbrmDevice() {
    Log("GetAbrmDevice");
    // The bus device is built over the shared bootstrap space, so what the model reads and writes
    // through it is what tests seed and inspect.
    auto impl = std::make_unique<McmBusDeviceImplementation>(McmConnection(bootstrap_, 0, 0));
    impl->AddMapping({0, 0, 0x10000});
    return BusDevice(std::move(impl));
}

std::string FakeCamera::GetMcmFirmwareVersion() {
    Log("GetMcmFirmwareVersion");
    return "MCM 1.2.3";
}

void FakeCamera::SetExposureTime_us(std::uint32_t v) {
    Log("SetExposureTime_us", Num(v));
}

std::uint32_t FakeCamera::GetCurrentExposureTime_us() {
    Log("GetCurrentExposureTime_us");
    return currentExposure;
}

double FakeCamera::GetCurrentGainFactor() {
    Log("GetCurrentGainFactor");
    return currentGain;
}

double FakeCamera::GetCurrentBalanceRatioRed() {
    Log("GetCurrentBalanceRatioRed");
    return currentRatio[0];
}

double FakeCamera::GetCurrentBalanceRatioGreen() {
    Log("GetCurrentBalanceRatioGreen");
    return currentRatio[1];
}

double FakeCamera::GetCurrentBalanceRatioBlue() {
    Log("GetCurrentBalanceRatioBlue");
    return currentRatio[2];
}

void FakeCamera::ConfigureTrigger(const TriggerConfig& c) {
    Log("ConfigureTrigger",
        Num(c.selector) + "," + Num(c.enabled) + "," + Num(c.source) + "," + Num(c.activation) + "," + Num(c.delay_us));
}

void FakeCamera::ConfigurePeriodicSignal(const PeriodicSignalConfig& c) {
    Log("ConfigurePeriodicSignal",
        Num(c.index) + "," + Num(c.source) + "," + Num(c.activation) + "," + Num(c.delay_us));
}

bool FakeCamera::AcquisitionStart() {
    Log("AcquisitionStart");
    // Always reports success unless "AcquisitionStart" is listed in failing, in which case Log
    // throws first.
    return true;
}

void FakeCamera::AcquisitionStop() {
    Log("AcquisitionStop");
}

// ---- board ----

Board::Board(bool jetson) {
    std::string pattern = ::testing::TempDir() + "regmodel-board-XXXXXX";
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory.
    dir_ = mkdtemp(pattern.data());
    files.tegraRelease = dir_ + "/nv_tegra_release";
    files.socId = dir_ + "/soc_id";
    if (jetson) {
        // Only a Jetson board gets a release file. The soc_id path is set but no file is written
        // there.
        std::ofstream(files.tegraRelease) << "# R35 (release)\n";
    }
}

Board::~Board() {
    // Removes the release file if present, then the directory, which rmdir removes only when it is
    // empty.
    unlink(files.tegraRelease.c_str());
    rmdir(dir_.c_str());
}

// ---- fixture ----

ModelFixture::ModelFixture(bool jetson) : board(jetson), runtime(board.files) {
    runtime.SetCameraModule(&camera);
    runtime.SetStreamGrabber(&grabber);
    runtime.SetCtrlRegisterHandler(&port);
    // Bootstrap writes go into the same log as the camera and grabber calls, so their order
    // relative to each other is visible.
    bootstrap->log = &log;
    Open();
}

ModelFixture::~ModelFixture() = default;

void ModelFixture::Open() {
    // The old model is destroyed before the new one is built. Clearing root makes Root() throw
    // until the new model installs its map through SetRootRegister.
    model.reset();
    port.root = nullptr;
    log.clear();
    model.reset(new RegisterModel(&runtime));
    model->Initialize();
    // Take moves everything the build and Initialize logged into openLog and leaves log empty.
    openLog = Take();
}

IRegister& ModelFixture::Root() {
    if (port.root == nullptr) {
        throw std::logic_error("no root map installed");
    }
    return *port.root;
}

std::uint32_t ModelFixture::Read32(std::uint32_t address) {
    std::uint8_t image[4] = {};
    const std::uint16_t status = Root().Read(address, image, 4);
    EXPECT_EQ(status, 0) << "read of " << Hex(address);
    // The bytes are assembled least significant first: 78 56 34 12 reads as 0x12345678.
    return image[0] | image[1] << 8 | image[2] << 16 | static_cast<std::uint32_t>(image[3]) << 24;
}

std::uint16_t ModelFixture::Write32(std::uint32_t address, std::uint32_t value) {
    const std::uint8_t image[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    // The status is returned unchecked; Set is the variant that expects 0.
    return Root().Write(address, image, 4);
}

void ModelFixture::Set(std::uint32_t address, std::uint32_t value) {
    EXPECT_EQ(Write32(address, value), 0) << "write of " << value << " to " << Hex(address);
}

std::string ModelFixture::ReadText(std::uint32_t address, std::uint32_t length) {
    std::string text(length, '\0');
    EXPECT_EQ(Root().Read(address, text.data(), length), 0);
    // Cuts at the first zero byte; a text filling all length bytes comes back whole.
    return text.substr(0, text.find('\0'));
}

CallLog ModelFixture::Take() {
    CallLog taken;
    taken.swap(log);
    return taken;
}
