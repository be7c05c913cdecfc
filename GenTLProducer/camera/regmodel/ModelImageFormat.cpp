// Image format registers: geometry, pixel format, test pattern, scaling and the
// payload size that follows from them. Every set handler stores the written
// value (the node has done that) and stops while a batch is open.
#include <algorithm>

#include "camera/RuntimeMCM.h"
#include "camera/regmodel/ModelTables.h"
#include "camera/regmodel/RegisterModel.h"
#include "models/Model.h"

using regmodel::CentredOffset;
using regmodel::kOffsetIncrement;
using regmodel::kWidthMin;
using regmodel::RoundDown;

void RegisterModel::OnWidth(int) {
    if (batchOpen_) {
        return;
    }
    // Width must come first because ApplyWidth sets the OffsetX maximum that ApplyOffsetX clamps
    // against; the payload comes last because it uses the applied width.
    ApplyWidth();
    ApplyOffsetX();
    ApplyPayloadSize();
}

void RegisterModel::OnHeight(int) {
    if (batchOpen_) {
        return;
    }
    // The same order as for width: the height sets OffsetY's maximum before the offset is applied.
    ApplyHeight();
    ApplyOffsetY();
    ApplyPayloadSize();
}

void RegisterModel::OnOffsetX(int) {
    if (!batchOpen_) {
        ApplyOffsetX();
    }
}

void RegisterModel::OnOffsetY(int) {
    if (!batchOpen_) {
        ApplyOffsetY();
    }
}

// Centring uses the sensor size, not WidthMax. The commands are write-locked
// while a batch is open, so they never reach here then.
void RegisterModel::OnCenterX(int) {
    // The centred offset becomes the written value, so it is clamped and rounded like any OffsetX
    // write.
    offsetX_.written = CentredOffset(model::kSensorWidth, width_.applied);
    ApplyOffsetX();
}

void RegisterModel::OnCenterY(int) {
    offsetY_.written = CentredOffset(model::kSensorHeight, height_.applied);
    ApplyOffsetY();
}

void RegisterModel::OnPixelFormat(int) {
    if (batchOpen_) {
        return;
    }
    // ApplyPixelFormat sets pixelPosition_, which ApplyPayloadSize reads for the bits per pixel.
    ApplyPixelFormat();
    ApplyPayloadSize();
}

void RegisterModel::OnTestPattern(int) {
    if (!batchOpen_) {
        ApplyTestPattern();
    }
}

void RegisterModel::OnScalingEnable(int) {
    if (!batchOpen_) {
        ApplyScalingEnable();
    }
}

// Sets the width and the OffsetX range that follows from it.
void RegisterModel::ApplyWidth() {
    std::uint32_t w = width_.written;
    // A width below kWidthMin becomes kWidthMin without rounding; any other width is capped at
    // widthMax_ and then rounded down to widthIncrement_.
    w = w < kWidthMin ? kWidthMin : RoundDown(std::min(w, widthMax_), widthIncrement_);
    width_.applied = w;
    // OffsetX may reach the sensor width minus the applied width, which keeps the image on the
    // sensor.
    offsetXNode_->max = model::kSensorWidth - w;
    rt_->SetWidth(w);
}

void RegisterModel::ApplyHeight() {
    std::uint32_t h = height_.written;
    // Unlike width, a height above the sensor height is capped without rounding; heights within
    // range are rounded down with step 8.
    if (h < model::kHeightMin) {
        h = model::kHeightMin;
    } else if (h > model::kSensorHeight) {
        h = model::kSensorHeight;
    } else {
        h = RoundDown(h, 8);
    }
    height_.applied = h;
    offsetYNode_->max = model::kSensorHeight - h;
    rt_->SetHeight(h);
}

void RegisterModel::ApplyOffsetX() {
    // Only applied is clamped, and written keeps the caller's value, so after a later narrower
    // image the earlier offset can come back.
    offsetX_.applied = RoundDown(std::min(offsetX_.written, offsetXNode_->max), kOffsetIncrement);
    rt_->SetOffsetX(offsetX_.applied);
}

void RegisterModel::ApplyOffsetY() {
    offsetY_.applied = RoundDown(std::min(offsetY_.written, offsetYNode_->max), kOffsetIncrement);
    rt_->SetOffsetY(offsetY_.applied);
}

void RegisterModel::ApplyPixelFormat() {
    const std::uint32_t mask = pixelFormatNode_->availableMask;
    // Position 0 is used when no position matches the chosen entry.
    const std::uint32_t entry = regmodel::LowestAvailable(pixelFormat_.written, mask);
    std::uint32_t position = 0;
    for (std::uint32_t p = 0; p < regmodel::kPixelFormatPositions; ++p) {
        if (regmodel::kPixelFormats[p].entry == entry) {
            position = p;
            break;
        }
    }
    // Enabled: built in and offered by the board's pipeline.
    auto enabled = [mask](std::uint32_t p) {
        return regmodel::kPixelFormats[p].enabled && (mask & (1u << regmodel::kPixelFormats[p].entry)) != 0;
    };
    // If that position is not enabled, the first enabled one is taken; if none is enabled, the
    // position stays as found.
    if (!enabled(position)) {
        for (std::uint32_t p = 0; p < regmodel::kPixelFormatPositions; ++p) {
            if (enabled(p)) {
                position = p;
                break;
            }
        }
    }
    const regmodel::PixelFormatPosition& format = regmodel::kPixelFormats[position];
    pixelFormat_.applied = format.entry;
    // written is replaced as well, so it matches the format actually sent to the module.
    pixelFormat_.written = format.entry;
    pixelPosition_ = position;
    pixelSize_ = format.pixelSize;
    dynamicRangeMax_ = format.dynamicRangeMax;
    rt_->SetPixelFormat(format.pfnc);
}

void RegisterModel::ApplyTestPattern() {
    // Mask 0x39 offers entries 0, 3, 4 and 5.
    testPattern_.applied = regmodel::LowestAvailable(testPattern_.written, 0x39);
    rt_->SetTestPattern(testPattern_.applied);
}

void RegisterModel::ApplyScalingEnable() {
    scalingEnable_.applied = scalingEnable_.written;
    rt_->SetScalingEnable(scalingEnable_.applied);
    // ApplyRules write-locks the offsets and the centring commands while scaling is on.
    ApplyRules();
}

void RegisterModel::ApplyPayloadSize() {
    const std::uint32_t bits = regmodel::kPixelFormats[pixelPosition_].bitsPerPixel;
    // For example, 640 × 480 at 12 bits per pixel is 3686400 bits, which is 460800 bytes.
    payloadSize_ = (width_.applied * height_.applied * bits) >> 3;
    rt_->SetPayloadSize(payloadSize_);
}
