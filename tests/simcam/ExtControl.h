// One driver control through VIDIOC_G_EXT_CTRLS / VIDIOC_S_EXT_CTRLS, as the
// product sends it: the ioctl's result, and the control's value when asked for.
#pragma once

#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <cstdint>

inline int ExtControl(int fd, unsigned long request, std::uint32_t id, void* record, std::uint32_t size,
                      std::int32_t* value = nullptr) {
    v4l2_ext_control control{};
    control.id = id;
    control.size = size;
    control.ptr = record;
    v4l2_ext_controls controls{};
    controls.count = 1;
    controls.controls = &control;
    const int r = ioctl(fd, request, &controls);
    if (value != nullptr) {
        *value = control.value;
    }
    return r;
}
