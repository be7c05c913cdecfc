// Recognises the board from its identification files and picks the capture
// pipeline handler for it. Tests point the paths at files of their own.
#pragma once

#include <memory>
#include <string>

#include "camera/PlatformPipelineHandler.h"

struct BoardFiles {
    std::string tegraRelease = "/etc/nv_tegra_release";  // present on NVIDIA Jetson boards
    std::string socId = "/sys/devices/soc0/soc_id";      // first line names the SoC
};

// True when the first line of the soc_id file is exactly "i.MX8MQ"; a missing or
// unreadable file gives false.
bool IsImx8mqPlatform(const BoardFiles& files = BoardFiles());

// The NVIDIA handler when the tegra release file exists, else the i.MX8MQ
// handler on that SoC, else the generic handler.
std::unique_ptr<PlatformPipelineHandler> CreatePlatformPipelineHandler(const BoardFiles& files = BoardFiles());
