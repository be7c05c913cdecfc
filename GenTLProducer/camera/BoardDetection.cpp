/*
 * Picks the capture pipeline handler by probing board identification files, the Jetson file first,
 * then the i.MX8MQ SoC id.
 */
#include "camera/BoardDetection.h"

#include <unistd.h>

#include <fstream>

bool IsImx8mqPlatform(const BoardFiles& files) {
    std::ifstream file(files.socId);
    std::string line;
    std::getline(file, line);
    return line == "i.MX8MQ";
}

std::unique_ptr<PlatformPipelineHandler> CreatePlatformPipelineHandler(const BoardFiles& files) {
    // Only the file's existence is tested (F_OK); its contents are never read.
    if (access(files.tegraRelease.c_str(), F_OK) == 0) {
        return std::make_unique<PlatformPipelineHandlerNvidia>();
    }
    if (IsImx8mqPlatform(files)) {
        return std::make_unique<PlatformPipelineHandlerImx8mq>();
    }
    return std::make_unique<PlatformPipelineHandler>();
}
