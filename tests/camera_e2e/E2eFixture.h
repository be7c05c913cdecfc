// The camera producer as a consumer drives it: a deliverable loaded with dlopen
// into a process whose simulated capture nodes stand in for the board's cameras.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "exported/GenTLApi.h"
#include "simcam/Simcam.h"

namespace e2e {

constexpr GC_ERROR kOwnRecord = -10001;
constexpr const char* kInterfaceId = "Halvik XOLM GenTL Interface Module";
constexpr const char* kCameraPath = "/dev/video0";
constexpr const char* kCameraId = "Trelk:Brixmo (SIM00001)";

// The Brixmo deliverable, loaded once per process.
GenTLApi& Brixmo();
// The Plomvex deliverable, loaded once per process.
GenTLApi& Plomvex();

// Text of a string info answer.
std::string StringOf(const std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>& query);

class CameraProducer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // TLOpen down to the interface, with its device list updated.
    void OpenInterface();
    // The camera's node with serial number SIM00001 at kCameraPath.
    std::shared_ptr<simcam::Node> camera;
    GenTLApi& g = Brixmo();
    void* system = nullptr;
    void* iface = nullptr;
};

}  // namespace e2e
