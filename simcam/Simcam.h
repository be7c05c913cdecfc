// The simulated camera: stands in for the board's V4L2 camera driver and the
// camera module behind it. The product reaches it through the libc calls it makes
// on a board (glob of "/dev/video*", open, close, stat, ioctl, mmap), which this
// library interposes for the simulated paths and descriptors only.
//
// Tests configure nodes through this API. Preloaded (libsimcam_preload.so), the
// nodes come from SIMCAM_CAMERAS: a comma-separated list of "Model" or
// "Model@/dev/videoN" entries, default "Brixmo,Plomvex" (/dev/video0, /dev/video1).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "simcam/Node.h"

namespace simcam {

// Adds a node (replacing one with the same path, which then vanishes).
std::shared_ptr<Node> AddNode(NodeConfig config);

// A node of the model at the path, with a serial number of its own.
std::shared_ptr<Node> AddCamera(const std::string& model, const std::string& path);

// The node is gone, as after an unplug: no longer listed or openable; streaming
// stops, requests on open descriptors fail with ENODEV, and poll reports POLLERR
// and POLLHUP on them (a poll already waiting wakes).
void RemoveNode(const std::string& path);
void RemoveAllNodes();

std::shared_ptr<Node> FindNode(const std::string& path);

// The camera models the simulated camera can be.
const std::vector<std::string>& CameraModels();

// Adds the nodes that a SIMCAM_CAMERAS value describes and returns no problem;
// or adds none and returns what is wrong with its entries, one text each: a
// model it cannot be (names are case-sensitive), a path outside /dev/, a path
// two entries share.
std::vector<std::string> ConfigureFromText(const std::string& text);

// Open descriptors of simulated nodes (for leak checks).
std::size_t OpenDescriptorCount();

}  // namespace simcam
