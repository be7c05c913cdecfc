// Extension point for the capture side of the simulated driver. The interposed
// ioctl() hands every request on a simulated descriptor to StreamIoctl, except the
// private-control requests (VIDIOC_G_EXT_CTRLS / VIDIOC_S_EXT_CTRLS of the four
// private controls, VIDIOC_QUERYCTRL / VIDIOC_QUERY_EXT_CTRL of their ids), which
// the driver answers itself. mmap() of a simulated descriptor goes to StreamMmap;
// every munmap() is first offered to StreamMunmap.
//
// State the hooks receive:
// - Node: the simulated node (simcam/Node.h). `node.streaming` is free for the
//   capture side's per-node state (class StreamingNode, defined in
//   simcam/Streaming.h); the hooks create it on first use (under `node.mutex`) and guard its contents
//   themselves. The node's `mutex` otherwise guards the driver and microcontroller fields.
// - OpenFile: the descriptor (a real eventfd, so select/poll work on it: write to
//   it to make it readable), its open flags, and `file.streaming` for per-descriptor
//   state (struct StreamingFileState).
// The streaming half reads the ISP's output (Ap1302Model::Output) under
// `node.mutex`, never while holding a lock of its own, so the node's lock is
// never taken inside the capture side's and the other way round.
// No lock of the simulated driver is held while a hook runs. A vanished node never
// reaches the hooks (its descriptors fail with ENODEV first).
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "simcam/Node.h"

namespace simcam {

// Returns the ioctl result; sets errno on failure (ENOTTY for unknown requests).
int StreamIoctl(Node& node, OpenFile& file, unsigned long request, void* arg);

// mmap of a simulated descriptor; MAP_FAILED with errno on failure.
void* StreamMmap(Node& node, OpenFile& file, void* addr, std::size_t length, int prot, int flags, off_t offset);

// True when [addr, addr + length) was mapped by StreamMmap; then *result is
// munmap's result. False lets the real munmap handle it.
bool StreamMunmap(void* addr, std::size_t length, int* result);

// The descriptor is being closed (before its eventfd is closed).
void StreamClose(Node& node, OpenFile& file);

// Whether the node streams now (its readiness reports an error while it does not).
bool StreamIsOn(Node& node);

}  // namespace simcam
